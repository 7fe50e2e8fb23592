#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What a user reads of one audit-log row of "/mosstally/api/acct/audit-logs": a Chinese title
// for the action, a phrase for the object acted on, readable detail lines, a group (the screens
// pick an icon by it), a short time and a masked actor. Pure; none throws on odd input. Row
// values are read by their text form, absent as "", trimmed. The view of a reply's row is built in
// acct_audit_view_wire.h (core only).

struct AcctAuditView {
    QString title;
    QString objectText;
    QStringList detailLines;
    // voucher, setting, asset, period, bank, tax, report, archive, backup, book, reminder, other.
    QString group;
    QString timeText;
    QString actorText;

    bool hasActor() const { return !actorText.isEmpty(); }
    QString detailText() const { return detailLines.join(QStringLiteral("；")); }
};

// The key → value fields of a detail text, in the order of their first appearance.
using AcctAuditFields = QList<QPair<QString, QString>>;

// "其他合规操作" for a code without a title of its own.
QString acctAuditActionTitle(const QString& action);
QString acctAuditGroupOf(const QString& action);
// May be empty (an unknown target type).
QString acctAuditObjectText(const QString& action, const AcctAuditFields& fields, const QString& targetId,
                            const QString& targetType);
// Segments split at ";" or "；"; a segment with "=" after its first character is a field (a blank
// key drops it; a later equal key replaces the value in place).
AcctAuditFields acctAuditDetailFields(const QString& detail);
// The segments without "=", trimmed, empty ones dropped.
QStringList acctAuditDetailTexts(const QString& detail);
QStringList acctAuditDetailLines(const QString& action, const QString& detail);
// A key without a label of its own: the key itself when it holds a CJK ideograph, else "其他信息".
QString acctAuditFieldLabel(const QString& key);
// The label the key has in rows of `action` (a reminder's "title" reads "提醒事项").
QString acctAuditFieldLabel(const QString& action, const QString& key);
// May be empty, in which case the field shows no line. Codes read as words (a disposal's
// "SCRAP" as "报废", a voucher's "DRAFT" as "草稿").
QString acctAuditFieldValueText(const QString& key, const QString& value);
QString acctAuditFieldValueText(const QString& action, const QString& key, const QString& value);
QString acctAuditBoolText(const QString& value, const QString& yes, const QString& no);
QString acctAuditSourceText(const QString& value);
// "2024-5" → "2024 年 5 月"; anything else trimmed and unchanged.
QString acctFormatPeriodText(const QString& text);
// "yyyy-MM-dd HH:mm" of a text that begins with a date and time; else the trimmed text.
QString acctFormatAuditTime(const QString& text);
// More than 10 digits: first 3 + "****" + last 4; a text with "*" or fewer digits as it is.
QString acctMaskAuditActor(const QString& text);
// Two decimals + " 元".
QString acctFormatAmountText(double value);
// "1023 字节", "2.0 KB", "1.0 MB".
QString acctFormatFileSize(double bytes);
