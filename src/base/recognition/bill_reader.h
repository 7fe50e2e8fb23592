#pragma once

// Reads bills off the recognised text lines of a payment or bill page: the amounts, their
// direction, description, date, time and suggested categories. Pure; shared by the local service's
// picture recognition and anything else that reads such pages.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct BillItem {
    // In cents, above 0 and at most 10^8 yuan.
    qint64 cents = 0;
    bool isExpense = true;
    // At most 50 characters; "" when none.
    QString description;
    // "yyyy-MM-dd" or "".
    QString recordDate;
    // "HH:mm" or "".
    QString recordTime;
    // The personal and the business category (never empty).
    QString categoryPrivate;
    QString categoryBusiness;

    bool operator==(const BillItem&) const = default;
};

// The bills on the page, top to bottom: one for a single payment, one per line of a transaction
// list (at most 12); none when no amount is found. `today` decides the year of a date written
// without one.
QList<BillItem> readBills(const QStringList& lines, const QDate& today);

// The line with its digits and signs folded as every reader of figures folds them
// (base/figure_fold.h), full-width colons and slashes as their ASCII forms, trimmed.
QString foldBillLine(const QString& line);
