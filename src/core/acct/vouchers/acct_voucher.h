#pragma once

#include "base/json_util.h"
#include "base/money.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One entry line of a voucher, as the voucher screen shows it.
struct AcctVoucherLine {
    QString summary;
    QString subjectCode;  // trimmed
    // Nothing on a side is zero (an amount the service sent unreadable counts as nothing).
    Money debit;
    Money credit;
};

// A voucher with its lines, read once from the service's reply.
struct AcctVoucher {
    std::optional<qint64> id;
    QString status = QStringLiteral("DRAFT");
    QString voucherNo;
    QString voucherDate;  // "yyyy-MM-dd"
    QString summary;
    QList<AcctVoucherLine> lines;

    // The sums of the lines' sides; an addition that would leave the range is skipped.
    Money debitTotal() const;
    Money creditTotal() const;
};

// The voucher a screen opens with ({"id", "status", "voucher_no"}; anything else is ignored): the
// id when it is a number of at least 1, the status and number as fallbacks until the voucher is read.
// `today` is the date shown until then.
AcctVoucher acctVoucherOpening(const Json& voucher, const QString& today);

// The voucher of a detail reply's data, each field falling back to `opening`'s; lines that are not
// objects are left out.
AcctVoucher acctVoucherFrom(const Json& data, const AcctVoucher& opening);

// Subject code → name, from the rows of AcctService::subjects; the first row of a code wins.
using AcctSubjectNames = QHash<QString, QString>;
AcctSubjectNames acctSubjectNamesFrom(const Json& list);

// The code, then " " and the name when the code has one.
QString acctSubjectText(const QString& code, const AcctSubjectNames& names);

// Reads the ledger's subjects; none when the request failed.
QCoro::Task<AcctSubjectNames> loadAcctSubjectNames(QString phone, qint64 ledgerId);
// Reads one voucher; `opening` stands in for whatever the reply lacks, and for a reply that failed.
QCoro::Task<AcctVoucher> loadAcctVoucher(QString phone, qint64 ledgerId, AcctVoucher opening);
