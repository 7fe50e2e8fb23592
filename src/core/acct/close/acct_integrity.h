#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

// The integrity check of a year's vouchers: missing attachments, unfinished vouchers and gaps in
// the numbering. The check itself is pure; the loader reads the year page by page.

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

// "voucher_no" trimmed; else "未编号（" + trimmed date + "）"; else "未编号凭证".
QString acctVoucherLabel(const Json& row);

// The check over the rows, in their order. Numbers are read as "记-" + six digits + "-" + four
// digits exactly (untrimmed); other rows are left out of the numbering. Per period the numbers
// are sorted and the first index k whose number is not k + 1 is the period's one gap, so a repeat
// also shows as a gap and numbering must start at 1.
AcctIntegrityReport acctCheckIntegrity(int year, const QList<Json>& rows);

// The year's vouchers, read 200 a page until the reply's "total" is reached (or a page comes back
// empty); the first failed page is the answer instead. Never throws.
QCoro::Task<std::variant<QList<Json>, AcctResult>> acctLoadYearVouchers(QString phone, qint64 ledgerId, int year);
