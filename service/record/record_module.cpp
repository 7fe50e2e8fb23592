// Income and expense records.

#include "base/money.h"
#include "service/server/database.h"
#include "service/server/json_text.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"
#include "service/record/record_store.h"

#include <QDate>
#include <QSqlError>
#include <QTime>
#include <algorithm>
#include <memory>

namespace {

// The record `id` as the caller may change it: in a ledger of its own or one shared with it for
// writing. Any other record, one of a ledger shared read-only included, answers 4001 as one that
// does not exist.
ledger_access::Access changeableRecord(Database& db, qint64 userId, qint64 id) {
    const std::optional<ledger_access::Access> access = ledger_access::ofRecord(db, userId, id);
    if (!access || !access->canWrite) refuse(codes::kNotFound);
    return *access;
}

// The answer of a save: the record's id and what the save earned in the park ({} for a repeat).
Json savedData(qint64 id, Json gamification) {
    Json data = Json::object();
    data["id"] = id;
    data["gamification"] = std::move(gamification);
    return data;
}

// The ledger a write goes to: "ledger_id" when given (it tells a shared ledger from an own one of
// the same name; a ledger shared read-only is refused with 2310), else "ledger" by the name of an
// own ledger, "私人" when the name is empty or "全部".
ledger_access::Access targetLedger(ServiceContext& ctx, const Request& request,
                                   std::optional<qint64> ledgerId, QString name) {
    const qint64 userId = request.caller().userId;
    if (ledgerId && *ledgerId > 0) return ledger_access::requireWrite(ctx.db, userId, *ledgerId);
    name = name.trimmed();
    if (name.isEmpty() || name == ledgers::kAll) name = ledgers::kPersonal;
    const std::optional<qint64> id = ledgers::ownIdByName(ctx.db, userId, name);
    if (!id) refuse(codes::kLedgerNotFound);
    return ledger_access::requireWrite(ctx.db, userId, *id);
}

// The members a save and an update both write.
struct RecordFields {
    QString category;
    Json amountJson;
    Money amount;
    QString description;
    bool isExpense = true;
    bool isPosted = true;
    QString date;
    QString time;
};

// Reads the members' forms (2003 with HTTP 400 for a missing, null or mistyped one).
RecordFields readRecordFields(const Request& request) {
    RecordFields fields;
    fields.category = validate::string(request, "category");
    fields.amountJson = validate::number(request, "amount");
    fields.description = validate::string(request, "description");
    fields.isExpense = validate::boolean(request, "is_expense");
    fields.isPosted = validate::boolean(request, "is_posted");
    fields.date = validate::string(request, "record_date");
    fields.time = validate::string(request, "record_time");
    return fields;
}

// Checks the members' values once every form was read: 2003 for an empty category, an amount that
// is not above 0, past the bound or outside Money's range (refused, never wrapped or clipped), and
// a day or time that is not one; an empty time is 00:00.
void checkRecordFields(RecordFields& fields) {
    const std::optional<Money> amount = Money::fromJson(fields.amountJson);
    if (!amount) refuse(codes::kInvalidInput);
    fields.amount = *amount;
    if (fields.time.isEmpty()) fields.time = QStringLiteral("00:00");
    if (records::valuesFault(fields.category, fields.amount, fields.date, fields.time))
        refuse(codes::kInvalidInput);
}

// A day of the query as the records keep it ("yyyy-MM-dd"); refuses a day that is missing or not
// a real day with 2003 (HTTP 400).
QString queryDay(const Request& request, const QString& key) {
    const QDate day = QDate::fromString(request.query(key).trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) refuse(codes::kInvalidInput, 400);
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The "is_posted" of a query: "true" or "false" filters by posted state; absent or empty does not.
// Any other text is refused with 2003 (HTTP 400).
std::optional<bool> queryPosted(const Request& request) {
    const QString text = request.query(QStringLiteral("is_posted")).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    refuse(codes::kInvalidInput, 400);
}

// A day's sum from its whole yuan and its millionths; a sum past Money's range stays at its
// largest whole yuan (a value every reader takes back) rather than failing the answer.
Money recordModuleHeldSum(qint64 wholeYuan, qint64 micros) {
    constexpr qint64 kMicrosPerYuan = 1'000'000;
    const Money largest = Money::fromYuan(Money::kMaxMicros / kMicrosPerYuan);
    if (wholeYuan > Money::kMaxMicros / kMicrosPerYuan) return largest;
    return Money::fromMicros(wholeYuan * kMicrosPerYuan).tryAdd(Money::fromMicros(micros)).value_or(largest);
}

}  // namespace

namespace records::routes {

namespace {

// Idempotent on "client_request_id": a repeated save answers the first record's id and stores
// nothing, so a retry whose first outcome was unclear never books twice, even when the retries
// arrive at once.
Reply saveRecord(ServiceContext& ctx, Request& request) {
    // Every member's form first, then its value.
    validate::phoneField(request);
    RecordFields fields = readRecordFields(request);
    const QString requestId = validate::string(request, "client_request_id").trimmed();
    const std::optional<QString> ledgerName = validate::optionalString(request, "ledger");
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");

    checkRecordFields(fields);
    if (requestId.isEmpty()) refuse(codes::kInvalidInput);
    const ledger_access::Access ledger = targetLedger(ctx, request, ledgerId, ledgerName.value_or(QString()));

    // Saves come many at once: handed whole, those waiting together are run by one thread in the
    // writer's turn, so the time is read before it.
    const ServiceMoment at = nowMoment();
    records::SaveOutcome saved = Database::Transaction::run(ctx.db, [&] {
        return records::save(ctx, ledger,
                             {.category = fields.category,
                              .amount = fields.amount,
                              .description = fields.description,
                              .isExpense = fields.isExpense,
                              .isPosted = fields.isPosted,
                              .date = fields.date,
                              .time = fields.time,
                              .requestId = requestId,
                              .at = at});
    });
    return Reply::ok(savedData(saved.id, std::move(saved.gamification)));
}

// Deletes one record with its attachment references. Only a record of a ledger the caller owns
// or may write through a share: any other id (another user's record, one of a ledger shared
// read-only) answers 4001; the record then stays as it is.
Reply deleteRecord(ServiceContext& ctx, Request& request) {
    const std::optional<qint64> id = validate::optionalInteger(request, "id");
    if (!id) validate::malformed();
    Database::Transaction transaction(ctx.db);
    const ledger_access::Access ledger = changeableRecord(ctx.db, request.caller().userId, *id);
    const std::optional<store::DeletedValues> values = store::deletedValues(ctx.db, *id);
    if (!values) refuse(codes::kNotFound);
    const QString text =
        QStringLiteral("删除%1「%2」¥%3（%4 %5）")
            .arg(values->isExpense ? QStringLiteral("支出") : QStringLiteral("收入"), values->category,
                 formatFixed(values->amount, 2), values->date, values->time);
    store::deleteRecord(ctx.db, *id, ledger.ledgerId);
    ledger_access::logWrite(ctx.db, ledger, ledger_access::kRecordsModule, text);
    transaction.commit();
    return Reply::ok();
}

// Changes a saved record: its category, amount, description, direction, posted state, day and
// time, and, with "ledger" (or "ledger_id"), the ledger it lies in. The record keeps its id, its
// "client_request_id" and its attachments. A record that does not exist and one the caller
// cannot change (another user's, or one of a ledger shared read-only) are refused alike with
// 4001, so the answer tells nothing of other users' records. A move checks the target ledger as
// a save does; naming the record's own ledger (or no ledger) is no move.
Reply updateRecord(ServiceContext& ctx, Request& request) {
    const std::optional<qint64> id = validate::optionalInteger(request, "id");
    if (!id) validate::malformed();
    RecordFields fields = readRecordFields(request);
    const std::optional<QString> ledgerName = validate::optionalString(request, "ledger");
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");

    checkRecordFields(fields);
    const qint64 userId = request.caller().userId;
    const ledger_access::Access from = changeableRecord(ctx.db, userId, *id);
    ledger_access::Access to = from;
    const QString name = ledgerName.value_or(QString()).trimmed();
    if (ledgerId && *ledgerId > 0) {
        if (*ledgerId != from.ledgerId) to = ledger_access::requireWrite(ctx.db, userId, *ledgerId);
    } else if (!name.isEmpty() && name != ledgers::kAll && name != from.ledgerName) {
        to = targetLedger(ctx, request, std::nullopt, name);
    }

    Database::Transaction transaction(ctx.db);
    // Request ids are unique per owner: a move to another owner's ledger must not take one that
    // owner already holds (a random id would have to repeat).
    if (to.ownerId != from.ownerId && store::requestIdHeldBy(ctx.db, *id, to.ownerId))
        refuse(codes::kRecordSaveFailed);
    store::updateRecord(ctx.db, *id, to.ownerId, to.ledgerId,
                        {.category = fields.category,
                         .amount = fields.amount,
                         .description = fields.description,
                         .isExpense = fields.isExpense,
                         .isPosted = fields.isPosted,
                         .date = fields.date,
                         .time = fields.time});
    const QString text = records::logText(QStringLiteral("修改"), fields.isExpense, fields.category,
                                          fields.amount, fields.date, fields.time);
    ledger_access::logWrite(ctx.db, from, ledger_access::kRecordsModule, text);
    if (to.ledgerId != from.ledgerId)
        ledger_access::logWrite(ctx.db, to, ledger_access::kRecordsModule, text);
    transaction.commit();
    Json data = Json::object();
    data["id"] = *id;
    return Reply::ok(std::move(data));
}

// One day ("date") or a range ("start" to "end", both included) of the records of one ledger
// (the caller's own or one shared with the caller) or of all of the caller's own ledgers, by
// date, time and id. A shared user's read goes into the owner's share log. "is_posted" "true" or
// "false" keeps only posted or unposted records. With "page" (from 1) and "page_size" (1 to
// 500, default 500) the reply is {list: that page, total: the matching rows}; a page past the
// end is an empty list.
Reply listRecords(ServiceContext& ctx, Request& request) {
    const bool oneDay = !request.query(QStringLiteral("date")).trimmed().isEmpty();
    store::ListFilter filter;
    filter.start = queryDay(request, oneDay ? QStringLiteral("date") : QStringLiteral("start"));
    filter.end = oneDay ? filter.start : queryDay(request, QStringLiteral("end"));
    filter.posted = queryPosted(request);
    // Paging is the export's form: "page" from 1, "page_size" 1 to 500 (500 when paged).
    const std::optional<qint64> page = validate::queryInteger(request, QStringLiteral("page"), 1, 1'000'000);
    const std::optional<qint64> pageSize = validate::queryInteger(
        request, QStringLiteral("page_size"), 1, 500, page ? std::optional<qint64>(500) : std::nullopt);
    const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);
    filter.owner = ledger ? ledger->ownerId : request.caller().userId;
    if (ledger) filter.ledgerId = ledger->ledgerId;

    const auto logRead = [&] {
        if (!ledger) return;
        ledger_access::logRead(
            ctx.db, *ledger, ledger_access::kRecordsModule,
            QStringLiteral("查看记账记录：") +
                (oneDay ? filter.start : filter.start + QStringLiteral(" 至 ") + filter.end));
    };
    if (!page) {
        // The whole range is never refused for its size: its rows are written as SQLite steps to
        // them, from one statement, so the list is one moment's and never held whole as a tree.
        logRead();
        return Reply::okStream({.rows = [filter, db = &ctx.db](const StreamWrite& write) {
            JsonText row;
            store::visitListed(*db, filter, [&](const RowView& listed) {
                row.clear();
                store::writeListedRow(row, listed);
                write(row.text());
            });
        }});
    }
    JsonText paged;
    paged.beginObject();
    paged.key("list");
    paged.beginArray();
    {
        // The page and its count as one state of the records.
        const Database::ReadSnapshot oneState(ctx.db);
        store::visitListed(
            ctx.db, filter, [&](const RowView& listed) { store::writeListedRow(paged, listed); },
            std::pair{*pageSize, (*page - 1) * *pageSize});
        paged.endArray();
        paged.member("total", store::countListed(ctx.db, filter));
    }
    paged.endObject();
    logRead();
    return Reply::okText(paged.take());
}

// Income and expense per day of a range ("start" to "end", both included), one row per day
// that has records, ascending; over one ledger (the caller's own or one shared with the caller,
// whose read goes into the owner's share log) or all of the caller's own ledgers, of posted or
// unposted records only when "is_posted" says so. Sums are exact: added as integer micros and
// sent as numbers.
Reply dayStats(ServiceContext& ctx, Request& request) {
    const qint64 userId = request.caller().userId;
    store::ListFilter filter;
    filter.start = queryDay(request, QStringLiteral("start"));
    filter.end = queryDay(request, QStringLiteral("end"));
    filter.posted = queryPosted(request);
    const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);
    filter.owner = ledger ? ledger->ownerId : userId;
    if (ledger) filter.ledgerId = ledger->ledgerId;

    Json rows = Json::array();
    for (const store::DaySums& day : store::daySums(ctx.db, filter)) {
        Json row = Json::object();
        row["date"] = json::str(day.date);
        row["income"] = recordModuleHeldSum(day.incomeYuan, day.incomeMicros).toJson();
        row["expense"] = recordModuleHeldSum(day.expenseYuan, day.expenseMicros).toJson();
        rows.push_back(std::move(row));
    }
    if (ledger) {
        ledger_access::logRead(ctx.db, *ledger, ledger_access::kRecordsModule,
                               QStringLiteral("查看收支统计：%1 至 %2").arg(filter.start, filter.end));
    }
    ctx.hooks.afterStatsRead(ctx.db, userId);
    return Reply::ok(std::move(rows));
}

// The spending (or income) of "start" to "end" (both included) per category, "type" "expense" or
// "income", posted or not, over one ledger ("ledger" or "ledger_id"; neither, or "全部", is all of
// the caller's own ledgers). Largest total first; equal totals by category. A shared user's read
// goes into the owner's share log.
Reply categoryStats(ServiceContext& ctx, Request& request) {
    store::ListFilter filter;
    filter.start = queryDay(request, QStringLiteral("start"));
    filter.end = queryDay(request, QStringLiteral("end"));
    const QString type = request.query(QStringLiteral("type")).trimmed();
    if (type != u"expense" && type != u"income") refuse(codes::kInvalidInput, 400);
    const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);
    filter.owner = ledger ? ledger->ownerId : request.caller().userId;
    if (ledger) filter.ledgerId = ledger->ledgerId;

    const QHash<QString, Money> totals = store::categoryTotals(ctx.db, filter, type == u"expense");
    QList<std::pair<QString, Money>> ordered(totals.keyValueBegin(), totals.keyValueEnd());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (ledger) {
        ledger_access::logRead(ctx.db, *ledger, ledger_access::kRecordsModule,
                               QStringLiteral("查看分类统计：%1 至 %2").arg(filter.start, filter.end));
    }
    Json rows = Json::array();
    for (const auto& [category, total] : ordered) {
        Json row = Json::object();
        row["category"] = json::str(category);
        row["total"] = total.toJson();
        rows.push_back(std::move(row));
    }
    return Reply::ok(std::move(rows));
}

// The day of the caller's earliest record over the caller's own ledgers, the lower bound of the
// statistics' whole history; "" when there are none.
Reply earliestRecord(ServiceContext& ctx, Request& request) {
    const QVariant earliest = store::earliestDay(ctx.db, request.caller().userId);
    Json data = Json::object();
    data["earliest_record_date"] = json::str(earliest.isNull() ? QString() : earliest.toString());
    return Reply::ok(std::move(data));
}

constexpr RouteRow<> kRoutes[] = {
    postRoute("/mosstally/record/save", Access::owner, &saveRecord),
    postRoute("/mosstally/record/delete", Access::owner, &deleteRecord),
    postRoute("/mosstally/record/update", Access::owner, &updateRecord),
    getRoute("/mosstally/record/list/{phone}", Access::owner, &listRecords),
    getRoute("/mosstally/record/stats/{phone}", Access::owner, &dayStats),
    getRoute("/mosstally/record/stats/category/{phone}", Access::owner, &categoryStats),
    getRoute("/mosstally/record/earliest/{phone}", Access::owner, &earliestRecord),
};

}  // namespace

}  // namespace records::routes

void registerRecordModule(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes, ctx, records::routes::kRoutes);
    // A deleted ledger's records stay, in the row kept for it.
    ctx.hooks.onMoveLedgerRecords(&records::store::moveToLedger);
}
