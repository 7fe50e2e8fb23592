#pragma once

#include "base/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

// Reading the records a bookkeeping message asks for: one per amount ("早餐12，午饭28" is two),
// each with its direction, category, day, time and a description. Pure: the ledger's own category
// names and the service's today come in.

enum class AiDirection { expense, income, unknown };

struct AiBookingContext {
    QDate today;
    bool isBusiness = false;
    QStringList ownExpenseNames;
    QStringList ownIncomeNames;
};

struct AiBookingDraft {
    std::optional<Money> amount;
    AiDirection direction = AiDirection::expense;
    std::optional<QString> category;
    QDate date;
    QTime time;  // 00:00 when the message names none
    QString description;
    bool operator==(const AiBookingDraft&) const = default;
};

// The records of a message, in order; one amountless draft when the message names a category but
// no amount; none when it names neither.
QList<AiBookingDraft> aiReadBookings(const QString& text, const AiBookingContext& context);
