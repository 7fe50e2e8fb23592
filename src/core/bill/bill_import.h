#pragma once

#include "core/foundation/net/service_status.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

// The service work of the bill import screen: the ledgers it offers, the import request and what
// its reply says, and the voucher drafts of the records the import wrote. Never throws.

// One failed or skipped row of an import, as the reply gives it ("null" for a missing member).
struct BillImportFailure {
    QString row;
    QString reason;
    bool operator==(const BillImportFailure&) const = default;
};

// What an import reply's "data" says, read once.
struct BillImportSummary {
    bool isAi = false;
    // Whole numbers; 0 when missing.
    qint64 total = 0;
    qint64 successCount = 0;
    qint64 failCount = 0;
    // Rows that were no transaction to store (totals, notes, duplicates, …).
    qint64 skipCount = 0;
    // The failures that are objects, in reply order; the skipped rows alike.
    QList<BillImportFailure> failures;
    QList<BillImportFailure> skipped;
    bool operator==(const BillImportSummary&) const = default;
};

// The ledgers the screen offers: "私人", "个体户", then the other names of the ledger list, each
// once; none when the list could not be read (refused: `refused` set, the names left as they were).
// `ids` gives the id of each name the list had (its first row of that name), `shared` the ids of
// ledgers shared with the user.
struct BillImportLedgers {
    std::optional<QStringList> names;
    QHash<QString, qint64> ids;
    QSet<qint64> shared;
    bool refused = false;
};
QCoro::Task<BillImportLedgers> loadBillImportLedgers(QString phone);

// "business" when the accounting's entry ledger of `ledger` is a business ledger, else "personal",
// from the ledger kinds as cached now.
QString billImportLedgerType(const QString& ledger, const QString& phone);

struct BillImportRequest {
    QString phone;
    QString ledger;
    // The picked ledger's id from the ledger list (sent as "ledger_id"; a shared ledger is reached
    // only by it); none before the list came.
    std::optional<qint64> ledgerId;
    QString fileName;
    QString fileFormat;
    // UTF-8 text, or base64 (contentEncoding "base64").
    std::string content;
    QString contentEncoding;
};

// The records an import wrote, kept for their voucher drafts.
struct BillImportTouched;

struct BillImportReply {
    ServiceStatus status;
    BillImportSummary summary;
    std::shared_ptr<const BillImportTouched> touched;
};

// POSTs the file to "/mosstally/bill/import" (300 s; the service's AI reads it) with the ledger's
// kind; success is code 1000 only, a reply without code is 5999.
QCoro::Task<BillImportReply> postBillImport(BillImportRequest request);

// How the drafts of the written records went.
struct BillImportDrafts {
    // Drafts saved or removed.
    int made = 0;
    // Drafts refused for a closed month.
    int periodClosed = 0;
    // Records dated before the books start: left out of the books (the records stay).
    int beforeStart = 0;
};
// The voucher drafts of the records the import wrote into `ledger` (nothing for a personal
// ledger); a failure is logged and counts as none made.
QCoro::Task<BillImportDrafts> draftBillImportRecords(BillImportReply reply, QString ledger,
                                                     std::optional<qint64> sharedLedgerId, QString phone);
