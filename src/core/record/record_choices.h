#pragma once

// What the edit dialog of a record offers, read from the service: the category names of the
// current ledger and the ledger names, and the update the dialog sends. Rows are read here once;
// the screen merges them with the preset names and logs what it is told.

#include "core/foundation/net/service_status.h"
#include "core/ledger/ledger_record_query.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// One read of a list of names.
struct RecordChoiceRows {
    // The rows with a name, in list order, up to the first that could not be read: the name and,
    // for categories, the type ("expense", "income" or anything else the row says).
    QList<std::pair<QString, QString>> rows;
    // A list or row of the wrong shape: why; the rows before it stand.
    QString unreadable;
    // No list came (no reply, an unreadable reply, a code other than a refusal): what to log.
    QString failed;
};

// The custom categories of the ledger the query names (GET category list, "success" not read).
QCoro::Task<RecordChoiceRows> fetchCategoryChoiceRows(QString phone, QueryParams query);
// The names of the phone's ledgers, through the ledger directory (a fresh read).
QCoro::Task<RecordChoiceRows> fetchLedgerChoiceRows(QString phone);
// Sends the changed record ("success" not read); how the reply was read.
QCoro::Task<ServiceStatus> postRecordUpdate(RecordEntry record, std::optional<qint64> sharedLedgerId);
