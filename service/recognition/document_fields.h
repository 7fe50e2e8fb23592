#pragma once

#include "base/json_util.h"

#include <QString>
#include <QStringList>

// Reads the fields of an invoice or a tax-payment certificate off the recognised lines of its
// picture, by fixed rules on the printed labels and the layout (no model). Pure but for today's
// date, which the clock gives. A field is given only as printed and read: a value the rules
// cannot reconcile is left out, for a wrong value is worse than none. Nothing unconfirmed is read:
// an amount only where a second source on the page agrees (figure and capitals, the rows' sum,
// amount + tax = total), a date only where it is a real day not after today that fits the other
// dates and numbers printed (a twenty-figure number's year, the year an invoice code was printed
// in, the period paid for, the day printed or due); a number only as figures.

enum class DocumentKind { invoice, taxPayment };

// The fields that the rules found, as a JSON object with members in this order when read:
// "date", "no", "amount", "tax", "direction", "partner", "period", "tax_type", "seller_name",
// "buyer_name", "attachment_name". An empty object when nothing was read.
//
// Invoices: the number after 发票号码 or "No" (8 or 20 digits; never 发票代码, 机器编号 or 校验码),
// 开票日期 (yyyy年M月d日 → yyyy-MM-dd); the total with tax from 价税合计 in figures and capitals,
// checked against each other and against the total row and the item rows, and the tax that makes
// it with its amount; the names of the 购买方 and 销售方 blocks, their labels across or upright,
// the buyer first (above the seller or left of it) and a name below the table the seller's, a
// footer's stamp ("（章）") no name. The direction is "开票" when the entity's name shows clearly
// better in the seller's name than in the buyer's, "收票" the other way, with the other party as
// partner, and none when it shows in neither. Attachment name "发票_" + the number, else + the
// date.
// A red invoice (负数, or its amounts printed with a minus) reads its amount and tax negative.
// Tax payments: the number after "No.", 凭证字号, 票证号码 or 税票号码, else (no label printed)
// the first row's 原凭证号; the date after 填发日期, 缴款日期, 转账日期 or 交易日期; the first row's
// tax type (a tax named as what a surcharge goes with, "增值税附征", is none); the period's first
// month (税款所属时期, 所属日期); the amount printed in figures and capitals, checked against the
// paid column summed over the lines that carry a row's other fields.
// Amounts lose "¥", "￥", blanks and commas and are written with two decimals.
Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines);

// The fields of one picture read twice: `lines` with the Chinese and English data, which reads
// figures more surely, and `chineseLines` with the Chinese data alone, which reads Chinese print
// more surely. Each field as the first reading has it, else as the second, in the order above,
// except where the first contradicts the second: a number whose figures the first saw otherwise,
// an amount none of the first's totals or sums confirms (its tax goes with it), a direction the
// first reads the other way (then neither direction nor partner), two different days (then no
// date). A total neither reading confirmed is read where each saw that one amount and no other.
// The attachment name is made again from the number or the date.
Json readDocumentPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                         const QStringList& chineseLines);
