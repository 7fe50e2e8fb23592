#pragma once

#include "base/json_util.h"
#include "service/recognition/document_evidence.h"

#include <QString>
#include <QStringList>
#include <map>
#include <string>

// Reads the fields of an invoice or a tax-payment certificate off the recognised lines of its
// picture, by fixed rules on the printed labels and the layout (no model). Pure but for today's
// date, which the clock gives. A field is given only as printed and read: a value the rules
// cannot reconcile is left out, for a wrong value is worse than none. Each kind of field is shown
// by its own rule of evidence (document_evidence.h): an amount or a tax only where two different
// fields the document prints give it, an invoice's total only from its printed total; a name only
// whole from its own labelled field, ours as the request sent it; a date only under its own label,
// printed whole, checked by a second printed field; a period only as the document's own; a number
// only as figures in the form its kind prints; a sign only as printed (负数, 红字, a total with its
// minus).

enum class DocumentKind { invoice, taxPayment };

// The fields that the rules found, as a JSON object with members in this order when read:
// "date", "no", "amount", "tax", "direction", "partner", "period", "tax_type", "seller_name",
// "buyer_name", "attachment_name" (and "red", "blue_no" for a red invoice). An empty object when
// nothing was read.
//
// Invoices: the number after 发票号码 or "No" (8 or 20 digits; never 发票代码, 机器编号 or 校验码),
// 开票日期 (yyyy年MM月dd日 → yyyy-MM-dd, an electronic invoice's month and day in two figures each,
// no mark of doubt inside; never a day in 备注); the total with tax from 价税合计 in figures and
// capitals, in figures with the total row of a table of two rows or more, or in figures that a
// one-row table's amount and tax make where its printed rate makes its tax, and the tax that makes
// it with its amount; the names of the 购买方 and 销售方 blocks (销货单位, an
// itinerary's 填开单位), their labels across, upright or above their values, the buyer first (above
// the seller or left of it) and a name below the table the seller's, a footer's stamp ("（章）") no
// name, nor a value after another field's label (开户行); a name's value that goes on on the next line
// with no label takes that line. The direction is "开票" when the entity's name shows clearly better in the
// seller's name than in the buyer's, "收票" the other way, with the other party as partner, and none when it
// shows in neither; our own name is the entity's as sent. Attachment name "发票_" + the number,
// else + the date.
// A red invoice (负数 or 红字 printed, or its total printed with its minus; never a discount row)
// reads its amount and tax negative and says "red": true, with the blue invoice it cancels as
// "blue_no" where printed. A page that prints two invoices (two numbers, two days of issue, two
// totals with tax) reads nothing: any field could be either's.
// Tax payments: the number after "No." (16 or 18 figures), 证明编号 or 证明号码, 凭证号码 or 凭证编号 or
// 完税凭证号 (18),
// 凭证字号 (16, the day of the transfer first), 票证号码 or 税票号码 (18, beside its label, under it
// or in its column), else the first row's 原凭证号; the date after 填发日期, 缴款日期, 缴费日期,
// 转账日期, 交易日期, 开具日期 or 缴款时间, never before the end of the period paid; the first row's tax type
// (a tax named as what a surcharge goes with, "增值税附征", is none); the period's first month,
// under its label (税款所属时期, 费款所属期, 所属日期: a range of days or of months read whole, in any
// printed form — "2026.07-2026.09", "202607-202609" —, one month, a quarter: "2026年第三季度") or of
// the rows,
// every one read whole; the amount printed in figures and capitals, checked against the paid
// column summed over the lines that carry a row's other fields, in the block of the tax paid where
// the paper prints more than one total.
// Amounts lose "¥", "￥", blanks and commas and are written with two decimals.
Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines);

// The fields of one picture read twice: `lines` with the Chinese and English data, which reads
// figures more surely, and `chineseLines` in grey with the Chinese data alone, which reads Chinese
// print more surely; and an invoice's capitals read a third time off their own line with nothing
// but capital numerals allowed (`capitalLines`), which the total with tax is checked against, as
// it is against the capitals either reading read. A name either reading marked a character of as doubtful is
// not shown. Each field as the first reading has it, else as the second, each on its own reading's grounds (a
// reading never confirms the other: both are the same pixels), except where the first contradicts the second:
// a number whose figures the first saw otherwise, an amount none of the first's totals or sums shows (its tax
// goes with it), a direction the first reads the other way (then neither direction nor partner), two
// different days (then no date), a red invoice either reading sees (then no amount without its minus). The
// attachment name is made again from the number or the date. An invoice's number printed much larger
// than its label, read again off its own crop (`figureLines`), is shown where neither reading showed
// a number: only where a reading saw the same figures there, but for the year's two, no reading saw
// others, and the day both readings saw has that year (the day is then shown too).
Json readDocumentPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                         const QStringList& chineseLines, const QStringList& capitalLines = {},
                         const QStringList& figureLines = {});

// What each field readDocumentFields shows rests on (for the reader's own tests and the benches).
std::map<std::string, document_reading::Grounds> documentFieldGrounds(DocumentKind kind,
                                                                      const QString& entityName,
                                                                      const QStringList& lines);
