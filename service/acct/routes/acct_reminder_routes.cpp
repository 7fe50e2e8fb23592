// The compliance reminders: computed from the profile and the service's clock on every read; a
// marking as done is stored once and audited.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/reminder_rules.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/reminder_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

// Counted in UTF-16 units, as QString counts; a longer title is cut, not refused.
constexpr qsizetype kMaxTitle = 100;

// Finds the day the reminders count from, trying three sources in turn. A profile start of 2024
// and 3 gives 2024-03-01; with month 0 and a creation text beginning "2024-05-17" it gives that
// day; failing both, it gives today.
QDate startOf(Database& db, qint64 ledgerId, const store::ProfileRow& profile) {
    if (profile.startYear > 0 && profile.startMonth >= 1 && profile.startMonth <= 12)
        return QDate(profile.startYear, profile.startMonth, 1);
    const QString created = store::profileCreatedAt(db, ledgerId);
    // Only the date part is parsed, so a time after the first ten characters does no harm. Text
    // that is no date gives an invalid QDate, which the next line replaces.
    const QDate day = QDate::fromString(created.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? day : Clock::instance().now().date();
}

}  // namespace

// data {list}: {code, title, detail, due, basis, status ("DONE" or "TODO"), done_at}.
Reply getReminders(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // Read once for the whole list, so each reminder's status is a lookup in memory and not
    // another query.
    const QHash<QString, QString> done = store::remindersDoneOf(ctx.db, ledgerId);
    Json list = Json::array();
    for (const Reminder& reminder :
         remindersFor(profile.bookType, startOf(ctx.db, ledgerId, profile), Clock::instance().now().date())) {
        Json item = Json::object();
        item["code"] = json::str(reminder.code);
        item["title"] = json::str(reminder.title);
        item["detail"] = json::str(reminder.detail);
        item["due"] = json::str(reminder.due);
        item["basis"] = json::str(reminder.basis);
        item["status"] = done.contains(reminder.code) ? "DONE" : "TODO";
        // For a code not marked yet, value() gives a default QString, so the key is present in
        // every item, done or not.
        item["done_at"] = json::str(done.value(reminder.code));
        list.push_back(std::move(item));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// Marks a reminder of the list done; a second marking keeps the first time.
Reply markReminderDone(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const Json& codeValue = json::member(request.body(), "code");
    const Json& titleValue = json::member(request.body(), "title");
    if (!codeValue.is_string() || !isReminderCode(json::text(codeValue)))
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("提醒事项不存在")));
    // The title may be null because it goes only into the audit detail; the reminder itself is
    // identified by its code.
    if (!(titleValue.is_string() || titleValue.is_null())) validate::malformed();
    if (validate::optionalString(request, "action").value_or(QString()) != u"done")
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("不支持的操作")));
    const QString code = json::text(codeValue);
    // Trimmed before it is cut, so leading spaces do not use up the allowed length.
    const QString title = json::text(titleValue).trimmed().left(kMaxTitle);
    // The enabled check, the mark and its audit entry share one transaction, so a mark is not
    // committed without its entry.
    Database::Transaction transaction(ctx.db);
    requireEnabled(ctx.db, ledgerId);
    // The reply uses the time the store returns, not the one passed in, because on a repeated
    // marking the two differ. The audit entry below is written on each call, repeated ones
    // included.
    const QString doneAt = store::markReminderDone(ctx.db, ledgerId, code, nowText());
    audit(ctx.db, request, ledgerId, QStringLiteral("REMINDER_DONE"), QStringLiteral("reminder"), code,
          AuditDetail().add(QStringLiteral("code"), code).add(QStringLiteral("title"), title));
    transaction.commit();
    Json data = Json::object();
    data["done_at"] = json::str(doneAt);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
