#pragma once

#include "core/ledger/ledger_record_query.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

// Whether records use a category, before the category is deleted.

// Some record of `entries` has exactly this category.
bool categoryUsedBy(const QList<RecordEntry>& entries, const QString& name);

// Asks "/mosstally/record/stats/category/" + phone whether any record of the direction
// ("expense" or "income") from 1970-01-01 to `today` in the ledger of `ledgerQuery` (the
// current ledger's ledgerRecordQueryParams) has this category. A reply with a code other than the
// number 1000 answers false. Throws AppError when no reply came or it cannot be read (a body that
// is not an envelope, "data" that is no list, a row that is no object).
QCoro::Task<bool> categoryUsedOnServer(QString phone, QString name, QString type, QueryParams ledgerQuery,
                                       QDate today);
