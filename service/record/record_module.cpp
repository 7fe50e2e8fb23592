// Income and expense records.

#include "base/money.h"
#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"

#include <QDate>
#include <QSqlError>
#include <QTime>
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

Json recordRow(const QSqlQuery& q) {
    Json row = Json::object();
    row["id"] = q.value(0).toLongLong();
    row["category"] = json::str(q.value(1).toString());
    row["amount"] = Money::fromMicros(q.value(2).toLongLong()).toJson();
    row["description"] = json::str(q.value(3).toString());
    row["is_expense"] = q.value(4).toBool();
    row["is_posted"] = q.value(5).toBool();
    row["has_attachment"] = q.value(6).toBool();
    row["ledger"] = json::str(q.value(7).toString());
    row["record_date"] = json::str(q.value(8).toString());
    row["record_time"] = json::str(q.value(9).toString());
    row["client_request_id"] = q.value(10).isNull() ? Json() : json::str(q.value(10).toString());
    return row;
}

// A list of records: its statement and the part from FROM on (which the count shares), with
// their binds; `owner`'s records from `start` to `end`, of the one ledger when given, posted or not
// when asked.
struct RecordListQuery {
    QString where;
    QVariantList binds;
    QString select;
};

RecordListQuery recordListQuery(qint64 owner, const QString& start, const QString& end,
                                const std::optional<ledger_access::Access>& ledger,
                                std::optional<bool> posted) {
    RecordListQuery query;
    query.where = QStringLiteral(
        "FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? ");
    query.binds = {owner, owner, start, end};
    if (ledger) {
        query.where += QStringLiteral("AND r.ledger_id = ? ");
        query.binds.append(ledger->ledgerId);
    }
    if (posted) {
        query.where += QStringLiteral("AND r.is_posted = ? ");
        query.binds.append(*posted ? 1 : 0);
    }
    query.select = QStringLiteral(
                       "SELECT r.id, r.category, r.amount_micros, r.description, r.is_expense, "
                       "r.is_posted, r.has_attachment, ") +
                   ledger_access::kLedgerNameSql +
                   QStringLiteral(", r.record_date, r.record_time, r.client_request_id ") + query.where +
                   QStringLiteral("ORDER BY r.record_date, r.record_time, r.id");
    return query;
}

}  // namespace

void registerRecordModule(Routes& routes, ServiceContext& ctx) {
    // Idempotent on "client_request_id": a repeated save answers the first record's id and stores
    // nothing, so a retry whose first outcome was unclear never books twice, even when the retries
    // arrive at once.
    routes.post(QStringLiteral("/mosstally/record/save"), Access::owner, [&ctx](Request& request) {
        // Every member's form first, then its value.
        validate::phoneField(request);
        RecordFields fields = readRecordFields(request);
        const QString requestId = validate::string(request, "client_request_id").trimmed();
        const std::optional<QString> ledgerName = validate::optionalString(request, "ledger");
        const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");

        checkRecordFields(fields);
        if (requestId.isEmpty()) refuse(codes::kInvalidInput);
        const ledger_access::Access ledger =
            targetLedger(ctx, request, ledgerId, ledgerName.value_or(QString()));

        // Saves come many at once: queued together, one thread runs them all in the writer's turn,
        // so the time is read before it.
        const ServiceMoment at = nowMoment();
        records::SaveOutcome saved = ctx.db.write([&] {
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
    });

    // Deletes one record with its attachment references. Only a record of a ledger the caller owns
    // or may write through a share: any other id (another user's record, one of a ledger shared
    // read-only) answers 4001; the record then stays as it is.
    routes.post(QStringLiteral("/mosstally/record/delete"), Access::owner, [&ctx](Request& request) {
        const std::optional<qint64> id = validate::optionalInteger(request, "id");
        if (!id) validate::malformed();
        Database::Transaction transaction(ctx.db);
        const ledger_access::Access ledger = changeableRecord(ctx.db, request.caller().userId, *id);
        QSqlQuery q = ctx.db.run(
            QStringLiteral(
                "SELECT category, amount_micros, is_expense, record_date, record_time FROM records "
                "WHERE id = ?"),
            {*id});
        if (!q.next()) refuse(codes::kNotFound);
        const QString text =
            QStringLiteral("删除%1「%2」¥%3（%4 %5）")
                .arg(q.value(2).toBool() ? QStringLiteral("支出") : QStringLiteral("收入"),
                     q.value(0).toString(), formatFixed(Money::fromMicros(q.value(1).toLongLong()), 2),
                     q.value(3).toString(), q.value(4).toString());
        ctx.db.run(QStringLiteral("DELETE FROM records WHERE id = ? AND ledger_id = ?"),
                   {*id, ledger.ledgerId});
        ledger_access::logWrite(ctx.db, ledger, ledger_access::kRecordsModule, text);
        transaction.commit();
        return Reply::ok();
    });

    // Changes a saved record: its category, amount, description, direction, posted state, day and
    // time, and, with "ledger" (or "ledger_id"), the ledger it lies in. The record keeps its id, its
    // "client_request_id" and its attachments. A record that does not exist and one the caller
    // cannot change (another user's, or one of a ledger shared read-only) are refused alike with
    // 4001, so the answer tells nothing of other users' records. A move checks the target ledger as
    // a save does; naming the record's own ledger (or no ledger) is no move.
    routes.post(QStringLiteral("/mosstally/record/update"), Access::owner, [&ctx](Request& request) {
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
        if (to.ownerId != from.ownerId) {
            // Request ids are unique per owner: a move to another owner's ledger must not take one
            // that owner already holds (a random id would have to repeat).
            const QVariant taken =
                ctx.db.value(QStringLiteral("SELECT 1 FROM records r JOIN records o ON o.client_request_id = "
                                            "r.client_request_id WHERE r.id = ? AND o.user_id = ?"),
                             {*id, to.ownerId});
            if (taken.isValid()) refuse(codes::kRecordSaveFailed);
        }
        ctx.db.run(
            QStringLiteral("UPDATE records SET user_id = ?, ledger_id = ?, category = ?, amount_micros = ?, "
                           "description = ?, is_expense = ?, is_posted = ?, record_date = ?, "
                           "record_time = ? WHERE id = ?"),
            {to.ownerId, to.ledgerId, fields.category, fields.amount.micros(), fields.description,
             fields.isExpense ? 1 : 0, fields.isPosted ? 1 : 0, fields.date, fields.time, *id});
        const QString text = records::logText(QStringLiteral("修改"), fields.isExpense, fields.category,
                                              fields.amount, fields.date, fields.time);
        ledger_access::logWrite(ctx.db, from, ledger_access::kRecordsModule, text);
        if (to.ledgerId != from.ledgerId)
            ledger_access::logWrite(ctx.db, to, ledger_access::kRecordsModule, text);
        transaction.commit();
        Json data = Json::object();
        data["id"] = *id;
        return Reply::ok(std::move(data));
    });

    // One day ("date") or a range ("start" to "end", both included) of the records of one ledger
    // (the caller's own or one shared with the caller) or of all of the caller's own ledgers, by
    // date, time and id. A shared user's read goes into the owner's share log. "is_posted" "true" or
    // "false" keeps only posted or unposted records. With "page" (from 1) and "page_size" (1 to
    // 500, default 500) the reply is {list: that page, total: the matching rows}; a page past the
    // end is an empty list.
    routes.get(QStringLiteral("/mosstally/record/list/{phone}"), Access::owner, [&ctx](Request& request) {
        const qint64 userId = request.caller().userId;
        const bool oneDay = !request.query(QStringLiteral("date")).trimmed().isEmpty();
        const QString start = queryDay(request, oneDay ? QStringLiteral("date") : QStringLiteral("start"));
        const QString end = oneDay ? start : queryDay(request, QStringLiteral("end"));
        const std::optional<bool> posted = queryPosted(request);
        // Paging is the export's form: "page" from 1, "page_size" 1 to 500 (500 when paged).
        const std::optional<qint64> page =
            validate::queryInteger(request, QStringLiteral("page"), 1, 1'000'000);
        const std::optional<qint64> pageSize = validate::queryInteger(
            request, QStringLiteral("page_size"), 1, 500, page ? std::optional<qint64>(500) : std::nullopt);
        const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);

        const RecordListQuery query =
            recordListQuery(ledger ? ledger->ownerId : userId, start, end, ledger, posted);
        const QString& where = query.where;
        const QVariantList& binds = query.binds;
        QString sql = query.select;
        const auto logRead = [&] {
            if (!ledger) return;
            ledger_access::logRead(
                ctx.db, *ledger, ledger_access::kRecordsModule,
                QStringLiteral("查看记账记录：") + (oneDay ? start : start + QStringLiteral(" 至 ") + end));
        };
        if (!page) {
            // The whole range is never refused for its size: its rows go out as SQLite steps to
            // them, from one statement, so the list is one moment's and only a row is held at once.
            auto q = std::make_shared<QSqlQuery>(ctx.db.runForwardOnly(sql, binds));
            logRead();
            return Reply::okStream({.rows = [q](const StreamWrite& write) {
                while (q->next()) {
                    if (!write(json::dumpBytes(recordRow(*q)))) return;
                }
                if (q->lastError().isValid()) throw DatabaseError(q->lastError().text().toStdString());
            }});
        }
        QSqlQuery count = ctx.db.run(QStringLiteral("SELECT COUNT(*) ") + where, binds);
        const qint64 total = count.next() ? count.value(0).toLongLong() : 0;
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        QSqlQuery q = ctx.db.run(sql, binds + QVariantList{*pageSize, (*page - 1) * *pageSize});
        Json rows = Json::array();
        while (q.next()) rows.push_back(recordRow(q));
        logRead();
        Json paged = Json::object();
        paged["list"] = std::move(rows);
        paged["total"] = total;
        return Reply::ok(std::move(paged));
    });

    // Income and expense per day of a range ("start" to "end", both included), one row per day
    // that has records, ascending; over one ledger (the caller's own or one shared with the caller,
    // whose read goes into the owner's share log) or all of the caller's own ledgers, of posted or
    // unposted records only when "is_posted" says so. Sums are exact: added as integer micros and
    // sent as numbers.
    routes.get(QStringLiteral("/mosstally/record/stats/{phone}"), Access::owner, [&ctx](Request& request) {
        const qint64 userId = request.caller().userId;
        const QString start = queryDay(request, QStringLiteral("start"));
        const QString end = queryDay(request, QStringLiteral("end"));
        const std::optional<bool> posted = queryPosted(request);
        const std::optional<ledger_access::Access> ledger = ledgers::readScope(ctx.db, request);
        const qint64 owner = ledger ? ledger->ownerId : userId;

        // Whole yuan and the millionths below them are summed apart: a day of many large records
        // would overflow one 64-bit sum, which SQLite reports as an error half-way through.
        QString sql = QStringLiteral(
            "SELECT r.record_date, "
            "SUM(CASE WHEN r.is_expense = 0 THEN r.amount_micros / 1000000 ELSE 0 END), "
            "SUM(CASE WHEN r.is_expense = 0 THEN r.amount_micros % 1000000 ELSE 0 END), "
            "SUM(CASE WHEN r.is_expense = 0 THEN 0 ELSE r.amount_micros / 1000000 END), "
            "SUM(CASE WHEN r.is_expense = 0 THEN 0 ELSE r.amount_micros % 1000000 END) "
            "FROM records r JOIN ledgers l ON l.id = r.ledger_id "
            "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? ");
        QVariantList binds{owner, owner, start, end};
        if (posted) {
            sql += QStringLiteral("AND r.is_posted = ? ");
            binds.append(*posted ? 1 : 0);
        }
        if (ledger) {
            sql += QStringLiteral("AND r.ledger_id = ? ");
            binds.append(ledger->ledgerId);
        }
        sql += QStringLiteral("GROUP BY r.record_date ORDER BY r.record_date");
        QSqlQuery q = ctx.db.run(sql, binds);
        Json rows = Json::array();
        while (q.next()) {
            Json row = Json::object();
            row["date"] = json::str(q.value(0).toString());
            row["income"] = recordModuleHeldSum(q.value(1).toLongLong(), q.value(2).toLongLong()).toJson();
            row["expense"] = recordModuleHeldSum(q.value(3).toLongLong(), q.value(4).toLongLong()).toJson();
            rows.push_back(std::move(row));
        }
        if (q.lastError().isValid()) throw DatabaseError(q.lastError().text().toStdString());
        if (ledger) {
            ledger_access::logRead(ctx.db, *ledger, ledger_access::kRecordsModule,
                                   QStringLiteral("查看收支统计：%1 至 %2").arg(start, end));
        }
        ctx.hooks.afterStatsRead(ctx.db, userId);
        return Reply::ok(std::move(rows));
    });
}
