#pragma once

// Records with descriptions, attachments and ledgers as the service lists and sums them, for the
// tests and screenshots of the statistics tab's day view and category detail view. Wednesday
// 11 March 2026 is today, in week 3 of March (9–15).

#include "base/json_util.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/service_process.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <map>
#include <vector>

namespace stats_views_fixtures {

inline const QString kPhone = QStringLiteral("13800138000");
inline const QString kStatsPath = QStringLiteral("/mosstally/record/stats/13800138000");
inline const QString kListPath = QStringLiteral("/mosstally/record/list/13800138000");
inline const QDateTime kNow(QDate(2026, 3, 11), QTime(10, 0));

struct Rec {
    const char* date;
    const char* time;
    const char* category;
    double amount;
    bool isExpense = true;
    bool isPosted = true;
    const char* description = "";
    bool hasAttachment = false;
    const char* ledger = "私人";
};

inline Json listRow(qint64 id, const Rec& r) {
    Json row = Json::object();
    row["id"] = id;
    row["category"] = r.category;
    row["amount"] = r.amount;
    row["description"] = r.description;
    row["is_expense"] = r.isExpense;
    row["is_posted"] = r.isPosted;
    row["has_attachment"] = r.hasAttachment;
    row["ledger"] = r.ledger;
    row["record_date"] = r.date;
    row["record_time"] = r.time;
    return row;
}

// Answers the record list from `rows` in their order, ids from 1 in that order: for "date" the
// rows of that day, for "start" and "end" those within (or every row, when `honourRange` is false,
// as a service that lists too much would). The stats are summed per day through "is_posted".
inline void answerRecords(FakeService& service, std::vector<Rec> rows, bool honourRange = true) {
    service.on("GET", kListPath, [rows, honourRange](const FakeRequest& r) {
        const QString day = r.queryValue(QStringLiteral("date"));
        const QString start = day.isEmpty() ? r.queryValue(QStringLiteral("start")) : day;
        const QString end = day.isEmpty() ? r.queryValue(QStringLiteral("end")) : day;
        Json list = Json::array();
        qint64 id = 1;
        for (const Rec& row : rows) {
            const QString date = QString::fromLatin1(row.date);
            if (!honourRange || (date >= start && date <= end)) list.push_back(listRow(id, row));
            ++id;
        }
        return FakeReply::envelope(1000, list);
    });
    service.on("GET", kStatsPath, [rows](const FakeRequest& r) {
        const QString start = r.queryValue(QStringLiteral("start"));
        const QString end = r.queryValue(QStringLiteral("end"));
        const QString posted = r.queryValue(QStringLiteral("is_posted"));
        std::map<QString, std::pair<double, double>> days;
        for (const Rec& row : rows) {
            const QString date = QString::fromLatin1(row.date);
            if (date < start || date > end) continue;
            if (!posted.isEmpty() && row.isPosted != (posted == QStringLiteral("true"))) continue;
            auto& [income, expense] = days[date];
            (row.isExpense ? expense : income) += row.amount;
        }
        Json out = Json::array();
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

// Saves `rows` in moss_service as `phone`, each with a request id of `requestPrefix` and its
// number from 1; false at the first save refused.
inline bool saveThroughService(ServiceProcess& service, const QString& phone, const QString& token,
                               const std::vector<Rec>& rows, const QString& requestPrefix) {
    int n = 0;
    for (const Rec& rec : rows) {
        Json body = listRow(0, rec);
        body.erase("id");
        body.erase("has_attachment");
        body["phone"] = json::str(phone);
        body["client_request_id"] = json::str(requestPrefix + QString::number(++n));
        if (awaitTask(service.post(QStringLiteral("/mosstally/record/save"), body, token)).code() != 1000)
            return false;
    }
    return true;
}

}  // namespace stats_views_fixtures
