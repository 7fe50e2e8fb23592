#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// The handover of accounting archives to another keeper as plain values: the form's rules (the
// same the client applies) and the receipt numbers. No SQL.
namespace accounting {

struct HandoverForm {
    QString handoverDate;
    QString handoverPerson;
    QString receiver;
    QString supervisor;
    QString handoverUnit;
    QString receiverUnit;
    QString remark;
    QList<qint64> archiveIds;
};

inline constexpr qsizetype kMaxHandoverArchives = 200;

// The first rule the form breaks, as the user reads it, or nothing: a real "yyyy-MM-dd" date not
// after `today`; the three names 1–50 (UTF-16 code units, trimmed); units at most 100; the remark at
// most 200; 1–200 archive ids.
std::optional<QString> handoverFormProblem(const HandoverForm& form, QDate today);

// The kind of an archive record as a receipt names it ("会计凭证（原始凭证、记账凭证）", …).
QString archiveKindText(const QString& kind);

// "YJ" + yyyyMMdd + "-" + the day's sequence of the ledger in three digits ("YJ20261215-001").
QString handoverReceiptNumber(QDate day, int sequence);

}  // namespace accounting
