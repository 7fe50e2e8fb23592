#pragma once

#include "base/json_util.h"

#include <QString>
#include <QStringList>

// Reads the fields of an invoice or a tax-payment certificate off the recognised lines of its
// picture, by fixed rules on the printed labels (no model). Pure.

enum class DocumentKind { invoice, taxPayment };

// The fields that the rules found, as a JSON object with members in this order when read:
// "date", "no", "amount", "tax", "direction", "partner", "period", "tax_type", "seller_name",
// "buyer_name", "attachment_name". An empty object when nothing was read.
//
// Invoices: 发票号码 (8 or 20 digits), 开票日期 (yyyy年M月d日 → yyyy-MM-dd), 价税合计（小写） as
// the amount, 合计税额 as the tax, 名称 of the 购买方 and 销售方 blocks; the direction is "开票"
// when the trimmed `entityName` occurs in the seller's name, "收票" when in the buyer's, with the
// other party as partner; attachment name "发票_" + number, else "发票_" + date.
// Tax payments: the tax type that the text names first, 填发日期 or 缴款日期, 实缴金额 or 金额合计,
// 税款所属时期 (yyyy-MM of its start), the number after 票证号码 or 号码.
// Amounts lose "¥", "￥", blanks and commas and are written with two decimals.
Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines);

// The fields of one picture read twice: `lines` with the Chinese and English data, which reads
// figures more surely, and `chineseLines` with the Chinese data alone, which reads Chinese print
// more surely. Each field as the first reading has it, else as the second, in the order above,
// except where the first contradicts the second: a number whose figures the first saw otherwise,
// an amount none of the first's totals or sums confirms (its tax goes with it), a direction the
// first reads the other way (then neither direction nor partner). The attachment name is made
// again from the number or the date.
Json readDocumentPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                         const QStringList& chineseLines);
