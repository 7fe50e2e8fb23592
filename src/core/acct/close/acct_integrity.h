#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

// The integrity check of a year's vouchers: missing attachments, unfinished vouchers and gaps in
// the numbering. The check itself is pure (acct_integrity_check.h, core only, over the rows as
// sent); the loader reads the year page by page.

// One voucher as the check's lists show it.
struct AcctVoucherPair {
    QString label;
    QString summary;
    friend bool operator==(const AcctVoucherPair&, const AcctVoucherPair&) = default;
};

struct AcctIntegrityReport {
    int year = 0;
    // Every row examined.
    int total = 0;
    // Posted vouchers without an attachment ("attachments_count" absent, 0, or no number).
    QList<AcctVoucherPair> missingAttachments;
    QList<AcctVoucherPair> drafts;
    QList<AcctVoucherPair> audited;
    // One text per period with a gap: period + " 期缺号（期望 " + k + "，实际 " + n + "）".
    QStringList gaps;
};

// The check of the year's vouchers as the service holds them; the text of the first failed read
// instead. Never throws.
QCoro::Task<std::variant<AcctIntegrityReport, QString>> acctRunIntegrityCheck(QString phone, qint64 ledgerId,
                                                                              int year);
