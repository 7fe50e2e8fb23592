#pragma once

// A week of records as the service lists and sums them, for the statistics tab's tests and
// screenshots: Wednesday 11 March 2026 is today, in week 3 of March (9–15).

#include "base/json_util.h"
#include "stats_views_fixtures.h"
#include "support/fake_service.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <map>
#include <vector>

namespace stats_tab_fixtures {

using stats_views_fixtures::kListPath;
using stats_views_fixtures::kNow;
using stats_views_fixtures::kPhone;
using stats_views_fixtures::kStatsPath;
using stats_views_fixtures::listRow;
// A record of the week: day, time, category, amount, direction, posted state.
using Row = stats_views_fixtures::Rec;

// The records of the week; the unposted one (娱乐 66 on the 11th) is left out by the default filters.
inline const std::vector<Row> kWeek{
    {"2026-03-09", "09:00", "房租", 2000, true},  {"2026-03-10", "12:10", "餐饮", 35.5, true},
    {"2026-03-10", "18:00", "工资", 8000, false}, {"2026-03-11", "08:20", "交通", 12, true},
    {"2026-03-11", "09:40", "购物", 999.5, true}, {"2026-03-11", "09:50", "娱乐", 66, true, false},
    {"2026-03-11", "09:55", "红包", 200, false},
};

// Answers the list and the stats from `rows` (the list of one day for "date", of a range for
// "start" and "end"; the stats summed per day, through "is_posted" when it is sent), and the
// cumulative stats since 2019 with 12000 income and 4500.25 expense.
inline void answerWeek(FakeService& service, std::vector<Row> rows = kWeek) {
    service.on("GET", kListPath, [rows](const FakeRequest& r) {
        const QString day = r.queryValue(QStringLiteral("date"));
        const QString start = day.isEmpty() ? r.queryValue(QStringLiteral("start")) : day;
        const QString end = day.isEmpty() ? r.queryValue(QStringLiteral("end")) : day;
        Json list = Json::array();
        qint64 id = 1;
        for (const Row& row : rows) {
            const QString date = QString::fromLatin1(row.date);
            if (date >= start && date <= end) list.push_back(listRow(id, row));
            ++id;
        }
        return FakeReply::envelope(1000, list);
    });
    service.on("GET", kStatsPath, [rows](const FakeRequest& r) {
        Json out = Json::array();
        const QString start = r.queryValue(QStringLiteral("start"));
        if (start == QStringLiteral("2019-01-01")) {
            Json row = Json::object();
            row["date"] = "2025-06-01";
            row["income"] = 12000;
            row["expense"] = 4500.25;
            out.push_back(row);
            return FakeReply::envelope(1000, out);
        }
        const QString end = r.queryValue(QStringLiteral("end"));
        // One row per day, ascending, as the service sums them.
        const QString posted = r.queryValue(QStringLiteral("is_posted"));
        std::map<QString, std::pair<double, double>> days;
        for (const Row& row : rows) {
            const QString date = QString::fromLatin1(row.date);
            if (date < start || date > end) continue;
            if (!posted.isEmpty() && row.isPosted != (posted == QStringLiteral("true"))) continue;
            auto& [income, expense] = days[date];
            (row.isExpense ? expense : income) += row.amount;
        }
        for (const auto& [date, sums] : days) {
            Json item = Json::object();
            item["date"] = json::str(date);
            item["income"] = sums.first;
            item["expense"] = sums.second;
            out.push_back(item);
        }
        return FakeReply::envelope(1000, out);
    });
}

}  // namespace stats_tab_fixtures
