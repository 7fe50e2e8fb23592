/*
 * Fetches a user's earliest record date and turns the reply's text into a calendar day. Fetching
 * and joining go through one SharedReads table keyed by phone and hand it the same reader, so both
 * give the same kind of answer. A mark taken from that table is meant to be passed to a later join
 * as `since`.
 */
#include "core/record/earliest_record_date.h"

#include "base/json_util.h"
#include "base/shared_read.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

#include <QRegularExpression>
#include <QTime>

std::optional<QDate> parseEarliestRecordDate(const QString& text) {
    // Date, then optionally the time of day (hours, minutes, seconds, fractions) and a zone.
    static const QRegularExpression iso(
        QStringLiteral(
            R"(^(\d{4})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,]\d+)?)?)?\s?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = iso.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // The pattern checks digit counts only: "2024-02-30" matches it and is turned away by isValid.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    // The time is checked but not returned: "2024-03-05T25:00" gives none, while a missing minute
    // or second counts as 0.
    if (match.hasCaptured(4)) {
        const int hour = match.captured(4).toInt();
        const int minute = match.hasCaptured(5) ? match.captured(5).toInt() : 0;
        const int second = match.hasCaptured(6) ? match.captured(6).toInt() : 0;
        if (!QTime::isValid(hour, minute, second)) return std::nullopt;
    }
    return date;
}

namespace {

SharedReads<std::optional<QDate>>& earliestReads() {
    static SharedReads<std::optional<QDate>> reads;
    return reads;
}

// Takes the phone by value so that the coroutine owns it while suspended, even after the lambda
// that started the read is gone.
QCoro::Task<std::optional<QDate>> readEarliestRecordDate(QString phone) {
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::recordEarliestPath(phone),
                                                     nullptr, {.reading = {.successFlagCounts = false}});
    if (!reply.isOk()) co_return std::nullopt;
    co_return parseEarliestRecordDate(json::text(json::member(reply.data, "earliest_record_date")));
}

}  // namespace

QCoro::Task<std::optional<QDate>> fetchEarliestRecordDate(QString phone) {
    if (phone.isEmpty()) co_return std::nullopt;
    co_return co_await earliestReads().run(phone, [phone] { return readEarliestRecordDate(phone); });
}

QCoro::Task<std::optional<QDate>> joinEarliestRecordDate(QString phone, ReadMark since) {
    if (phone.isEmpty()) co_return std::nullopt;
    co_return co_await earliestReads().join(
        phone, [phone] { return readEarliestRecordDate(phone); }, since);
}

ReadMark markEarliestRecordDate(const QString& phone) {
    return earliestReads().mark(phone);
}

// The table is a static that outlives a single test, so its reads must be dropped in between.
MOSS_TEST_RESET([] { earliestReads().reset(); })
