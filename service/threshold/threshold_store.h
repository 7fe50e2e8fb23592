#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class Database;

// The threshold module's SQL over "expense_thresholds".
namespace thresholds::store {

struct Threshold {
    QString category;
    double amount = 0;
};

// The user's thresholds in the order they were saved.
QList<Threshold> ofUser(Database& db, qint64 userId);
// Replaces the user's thresholds with `thresholds`, in their order; inside the caller's transaction.
void replace(Database& db, qint64 userId, const QList<Threshold>& thresholds);

}  // namespace thresholds::store
