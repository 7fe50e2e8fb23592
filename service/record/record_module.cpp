// Income and expense records.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "base/money.h"
#include "service/ledger/ledgers.h"

#include <QDate>
#include <QTime>

namespace {

Json idData(qint64 id) {
    Json data = Json::object();
    data["id"] = id;
    return data;
}

// A boolean member: its value, `fallback` when absent or null, refused when of another type.
bool flag(const Request& request, const char* key, bool fallback) {
    const Json& value = json::member(request.body(), key);
    if (value.is_null()) return fallback;
    if (!value.is_boolean()) refuse(codes::kInvalidInput);
    return value.get<bool>();
}

// The ledger a write goes to: "ledger_id" when given (it tells a shared ledger from an own one of
// the same name), else "ledger" by name, "私人" when the name is empty or "全部".
qint64 targetLedger(ServiceContext& ctx, const Request& request) {
    const qint64 userId = request.caller().userId;
    if (const std::optional<qint64> id = json::integer(request.body(), "ledger_id"); id && *id > 0) {
        if (!ledgers::ownsLedger(ctx.db, userId, *id)) refuse(codes::kLedgerNotFound);
        return *id;
    }
    QString name = request.text("ledger").trimmed();
    if (name.isEmpty() || name == ledgers::kAll) name = ledgers::kPersonal;
    const std::optional<qint64> id = ledgers::ownIdByName(ctx.db, userId, name);
    if (!id) refuse(codes::kLedgerNotFound);
    return *id;
}

}  // namespace

void registerRecordModule(Routes& routes, ServiceContext& ctx) {
    // Idempotent on "client_request_id": a repeated save answers the first record's id and stores
    // nothing, so a retry whose first outcome was unclear never books twice.
    routes.post(QStringLiteral("/mosstally/record/save"), Access::owner, [&ctx](Request& request) {
        const qint64 userId = request.caller().userId;
        const QString requestId = request.text("client_request_id").trimmed();
        if (!requestId.isEmpty()) {
            const QVariant existing = ctx.db.value(
                QStringLiteral("SELECT id FROM records WHERE user_id = ? AND client_request_id = ?"),
                {userId, requestId});
            if (existing.isValid()) return Reply::ok(idData(existing.toLongLong()));
        }

        const Json& category = json::member(request.body(), "category");
        if (!category.is_string() || json::text(category).trimmed().isEmpty()) refuse(codes::kInvalidInput);
        const Json& amountJson = json::member(request.body(), "amount");
        const std::optional<Money> amount =
            amountJson.is_number() ? Money::fromJson(amountJson) : std::nullopt;
        if (!amount || *amount <= Money()) refuse(codes::kInvalidInput);
        const QString date = request.text("record_date");
        if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) refuse(codes::kInvalidInput);
        QString time = request.text("record_time");
        if (time.isEmpty()) time = QStringLiteral("00:00");
        if (!QTime::fromString(time, QStringLiteral("HH:mm")).isValid()) refuse(codes::kInvalidInput);
        const bool isExpense = flag(request, "is_expense", true);
        const bool isPosted = flag(request, "is_posted", true);
        const qint64 ledgerId = targetLedger(ctx, request);

        QSqlQuery q = ctx.db.run(
            QStringLiteral(
                "INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
                "is_posted, record_date, record_time, client_request_id, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {userId, ledgerId, json::text(category), amount->micros(), request.text("description"),
             isExpense ? 1 : 0, isPosted ? 1 : 0, date, time,
             requestId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(requestId),
             nowText()});
        return Reply::ok(idData(q.lastInsertId().toLongLong()));
    });
}
