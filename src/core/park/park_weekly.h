#pragma once

// The park's weekly report ("每周战报") as the client reads and words it. Pure.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The Monday of the park week of `now`, "yyyy-MM-dd", on the calendar of UTC+8 whatever the
// process's time zone.
QString parkThisMondayDate(const QDateTime& now);

struct WeeklyCategory {
    QString category;
    double total = 0;
};

// The "data" of a weekly reply, read once with its defaults.
struct WeeklyReport {
    QString weekStart;
    QString weekEnd;
    qint64 records = 0;
    double expense = 0;
    double income = 0;
    double balance = 0;
    qint64 coinsGained = 0;
    qint64 streakDays = 0;
    std::optional<qint64> levelFrom;
    std::optional<qint64> levelTo;
    // In the service's order; elements that are not objects are left out.
    QList<WeeklyCategory> topCategories;

    // Both levels are there and the level rose.
    bool levelRose() const;
    // "Lv.3 → Lv.4"
    QString levelText() const;
    // The four lines shared with the picture or in its place.
    QString shareText() const;
};

// "¥" + the amount with two decimals (the dialog and the text) or in whole yuan (the card).
QString weeklyAmount(double value);
QString weeklyCardAmount(double value);
// Each category's share of the listed totals, 0 to 1; all 0 when their sum is not above 0.
QList<double> weeklyBarFills(const QList<WeeklyCategory>& categories);
