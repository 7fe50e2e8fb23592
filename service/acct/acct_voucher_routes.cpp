/*
 * Serves a ledger's vouchers over HTTP: listing and showing them, finding the one drafted from a
 * record, saving and deleting drafts, binding attachments and reporting closed months. Each
 * handler settles the ledger first, then reads its parameters, then asks requireEnabled, so a
 * request of the wrong form is refused before the state of the books matters. The writing routes
 * then open a transaction, check the voucher and, for save and delete, its month inside it, and
 * commit as their last database step. Bodies pass through readEntries and requireBalanced before
 * writeEntries stores them, with amounts kept as integer micros.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/acct_chart.h"
#include "service/acct/acct_routes.h"
#include "service/acct/acct_scope.h"
#include "service/attachment/attachments.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QSet>
#include <limits>
#include <vector>

namespace {

// With these two bounds the list's offset, (page - 1) * limit, is at most 999,999 * 500 =
// 499,999,500, so the product cannot overflow.
constexpr qint64 kMaxPage = 1'000'000;
constexpr qint64 kMaxLimit = 500;

// An integer of the query within [low, high]; `fallback` when it is missing or blank. Refuses text
// that is no integer, and an integer outside the range, with 2003 (HTTP 400).
std::optional<qint64> queryInteger(const Request& request, const QString& key, qint64 low, qint64 high,
                                   std::optional<qint64> fallback = std::nullopt) {
    // Trimming comes first, so " 5 " reads as 5 and a value of spaces alone counts as missing.
    const QString text = request.query(key).trimmed();
    // The fallback is returned without the range check below, so a caller has to pass one that
    // lies within its own bounds. With no fallback the empty result means "not given", and a route
    // that needs the value refuses it itself.
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong also clears ok for a number that does not fit 64 bits, so such text is refused
    // instead of being cut to some other value.
    if (!ok || value < low || value > high) validate::malformed();
    return value;
}

// The one status this code writes. Save and delete compare against it before they change a
// voucher, so a voucher in any other state is out of their reach.
const QString kDraft = QStringLiteral("DRAFT");
const QString kRecordSource = QStringLiteral("record");
// Bounds on the work one request may ask for.
constexpr size_t kMaxEntries = 200;
// Counts the ids of one request, repeated ones included. It does not limit how many attachments a
// voucher gathers over several requests.
constexpr size_t kMaxBoundAttachments = 100;
// The largest amount one entry takes, as for a record.
const Money kMaxAmount = Money::fromYuan(1'000'000'000'000);

// One line of a voucher as posted. After readEntries both sides may still be set, or neither; only
// requireBalanced establishes that exactly one of them is non-zero.
struct Entry {
    QString summary;
    QString subjectCode;
    Money debit;
    Money credit;
};

// A string member of an entry; refuses with 2003 (HTTP 400) when it is missing or not a string.
QString entryString(const Json& entry, const char* key) {
    const Json& value = json::member(entry, key);
    if (!value.is_string()) validate::malformed();
    return json::text(value);
}

// A side of an entry: a JSON number, exactly; refuses other forms with 2003 (HTTP 400) and an
// amount that is negative or beyond the bound with 2003.
Money entryAmount(const Json& entry, const char* key) {
    const Json& value = json::member(entry, key);
    if (!value.is_number()) validate::malformed();
    const std::optional<Money> amount = Money::fromJson(value);
    // The bound is inclusive, and zero passes here because every entry sends both sides;
    // requireBalanced judges which side may be zero. A number that Money cannot take comes back
    // empty and is refused in the same way as one out of range.
    if (!amount || amount->isNegative() || *amount > kMaxAmount) refuse(codes::kInvalidInput);
    return *amount;
}

// The entries of a voucher in their form: an array of objects with "summary", "subject_code",
// "debit" and "credit".
std::vector<Entry> readEntries(const Request& request) {
    const Json& entries = json::member(request.body(), "entries");
    if (!entries.is_array()) validate::malformed();
    std::vector<Entry> out;
    // The entries are read in two passes so that faults of form in the texts win over faults of
    // value in the amounts. If the first entry has a debit of -1 and the second lacks its summary,
    // the answer is HTTP 400 for the summary.
    for (const Json& entry : entries) {
        if (!entry.is_object()) validate::malformed();
        // The two Money() values hold the place until the second pass. One element is added per
        // entry, which keeps index within out there. The subject code is trimmed for the lookup in
        // the chart, while the summary stays as sent.
        out.push_back(
            {entryString(entry, "summary"), entryString(entry, "subject_code").trimmed(), Money(), Money()});
    }
    size_t index = 0;
    for (const Json& entry : entries) {
        out[index].debit = entryAmount(entry, "debit");
        out[index].credit = entryAmount(entry, "credit");
        ++index;
    }
    return out;
}

// A voucher that balances: at least two entries (and not too many), each with an amount on
// exactly one side and a subject of the ledger's chart, debits equal to credits. Refuses with 2003.
void requireBalanced(Database& db, qint64 ledgerId, const std::vector<Entry>& entries) {
    // An empty list must stop here, since save takes entries.front() afterwards.
    if (entries.size() < 2 || entries.size() > kMaxEntries) refuse(codes::kInvalidInput);
    Money debits;
    Money credits;
    for (const Entry& entry : entries) {
        // The two tests are equal when both sides are zero or both are set. 5 and 0 gives false
        // and true and passes; 0 and 0, or 5 and 5, is refused.
        if (entry.debit.isZero() == entry.credit.isZero()) refuse(codes::kInvalidInput);
        if (entry.subjectCode.isEmpty() || !accounting::hasSubject(db, ledgerId, entry.subjectCode))
            refuse(codes::kInvalidInput);
        // The bound on one entry does not keep the sum in range: at the cap an entry is 10^18
        // micros and a 64-bit integer ends near 9.2 * 10^18, so ten such debits are too many.
        // tryAdd returns nothing then and the voucher is refused.
        const std::optional<Money> debit = debits.tryAdd(entry.debit);
        const std::optional<Money> credit = credits.tryAdd(entry.credit);
        if (!debit || !credit) refuse(codes::kInvalidInput);
        debits = *debit;
        credits = *credit;
    }
    // The comparison is exact, with no tolerance for rounding: a debit of 100 against credits of
    // 60 and 39.99 is refused.
    if (debits != credits) refuse(codes::kInvalidInput);
}

// "记-0001" …: the next number of the ledger's vouchers in that month.
QString nextVoucherNo(Database& db, qint64 ledgerId, int year, int month) {
    // SUBSTR counts from 1, so position 3 is the first digit after "记-". The cast makes MAX
    // compare numbers, as text would rank 9999 above 10000. A month without vouchers gives 0 and
    // so starts at 0001. Gaps are not filled: after 0001 and 0003 comes 0004. Call it inside the
    // transaction that stores the number, so that reading the highest one and using it belong
    // together.
    const qint64 last =
        db.value(QStringLiteral("SELECT COALESCE(MAX(CAST(SUBSTR(voucher_no, 3) AS INTEGER)), 0) "
                                "FROM acct_vouchers WHERE ledger_id = ? AND year = ? AND month = ?"),
                 {ledgerId, year, month})
            .toLongLong();
    // Four is the least width, not a limit: 7 becomes 0007 and 12345 keeps its five digits.
    return QStringLiteral("记-%1").arg(last + 1, 4, 10, QLatin1Char('0'));
}

// Replaces the voucher's whole set of entries; for a voucher just inserted the delete finds
// nothing. It needs the caller's transaction, because between the delete and the last insert the
// voucher is incomplete.
void writeEntries(Database& db, qint64 voucherId, const std::vector<Entry>& entries) {
    db.run(QStringLiteral("DELETE FROM acct_voucher_entries WHERE voucher_id = ?"), {voucherId});
    // Positions run from 0 in the order the entries were posted, and the detail route sorts by
    // them to give that order back.
    int position = 0;
    for (const Entry& entry : entries) {
        db.run(
            QStringLiteral("INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, "
                           "debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?, ?)"),
            {voucherId, position++, entry.summary, entry.subjectCode, entry.debit.micros(),
             entry.credit.micros()});
    }
}

// A JSON integer member that must be present.
qint64 requiredInteger(const Request& request, const char* key) {
    const std::optional<qint64> value = validate::optionalInteger(request, key);
    if (!value) validate::malformed();
    return *value;
}

// What a write has to know before it touches a voucher: the status, and the month whose period
// must be open.
struct VoucherState {
    QString status;
    int year = 0;
    int month = 0;
};

// The voucher of the ledger; refuses with 4001 when the ledger has no voucher of that id.
VoucherState voucherOf(Database& db, qint64 ledgerId, qint64 voucherId) {
    // The ledger is part of the condition, so the id of a voucher in another ledger gets the same
    // answer as an id that does not exist.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT status, year, month FROM acct_vouchers WHERE id = ? AND ledger_id = ?"),
               {voucherId, ledgerId});
    if (!q.next()) refuse(codes::kNotFound);
    return {q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()};
}

}  // namespace

// The handlers keep a reference to ctx and run after this function has returned, so ctx must
// outlive routes.
void registerAcctVoucherRoutes(Routes& routes, ServiceContext& ctx) {
    // One page of the ledger's vouchers by date and number, optionally of one year, month and
    // status; "total" counts every voucher that passes the filters.
    routes.get(QStringLiteral("/mosstally/api/acct/vouchers"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const std::optional<qint64> year = queryInteger(request, QStringLiteral("year"), 1, 9999);
        const std::optional<qint64> month = queryInteger(request, QStringLiteral("month"), 1, 12);
        // Upper-casing lets "draft" match the stored "DRAFT". The word is not checked against a
        // list: one that no voucher carries gives an empty list with a total of 0.
        const QString status = request.query(QStringLiteral("status")).trimmed().toUpper();
        // Page and limit may be dereferenced at once because they pass a fallback, so the result
        // holds a value whenever the call returns. Year and month have none and stay optional.
        const qint64 page = *queryInteger(request, QStringLiteral("page"), 1, kMaxPage, 1);
        const qint64 limit = *queryInteger(request, QStringLiteral("limit"), 1, kMaxLimit, 20);
        accounting::requireEnabled(ctx.db, ledgerId);

        // Only fixed text is appended here; the values travel in binds, in the order of their
        // placeholders. A new filter must add to both at the same point. The count and the page
        // use the same condition, which is what makes total fit the list.
        QString where = QStringLiteral("WHERE ledger_id = ? ");
        QVariantList binds{ledgerId};
        if (year) {
            where += QStringLiteral("AND year = ? ");
            binds.append(*year);
        }
        if (month) {
            where += QStringLiteral("AND month = ? ");
            binds.append(*month);
        }
        if (!status.isEmpty()) {
            where += QStringLiteral("AND status = ? ");
            binds.append(status);
        }
        const qint64 total =
            ctx.db.value(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers ") + where, binds).toLongLong();
        // Limit and offset are bound last, as their placeholders follow those of the filters. Page
        // 3 with a limit of 20 skips (3 - 1) * 20 = 40 rows.
        QVariantList pageBinds = binds;
        pageBinds << limit << (page - 1) * limit;
        // The id ends the sort order so that vouchers with equal date and number keep a fixed
        // sequence and do not move between pages.
        QSqlQuery q = ctx.db.run(
            QStringLiteral("SELECT id, voucher_no, voucher_date, status, source_record_id, summary "
                           "FROM acct_vouchers ") +
                where + QStringLiteral("ORDER BY voucher_date, voucher_no, id LIMIT ? OFFSET ?"),
            pageBinds);
        // Starting from an array makes a page past the end answer [] and not null.
        Json list = Json::array();
        while (q.next()) {
            Json row = Json::object();
            row["id"] = q.value(0).toLongLong();
            row["voucher_no"] = json::str(q.value(1).toString());
            row["voucher_date"] = json::str(q.value(2).toString());
            row["status"] = json::str(q.value(3).toString());
            // A voucher without a source record sends null, which a client can tell from an id;
            // toLongLong on the null column would have sent 0.
            row["source_record_id"] = q.value(4).isNull() ? Json() : Json(q.value(4).toLongLong());
            row["summary"] = json::str(q.value(5).toString());
            list.push_back(std::move(row));
        }
        Json data = Json::object();
        data["list"] = std::move(list);
        data["total"] = total;
        return Reply::ok(std::move(data));
    });

    // The voucher drafted from a record of the ledger: {voucher_id, status}, or {} when none.
    routes.get(
        QStringLiteral("/mosstally/api/acct/voucher/by-source"), Access::owner, [&ctx](Request& request) {
            const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
            const std::optional<qint64> recordId =
                queryInteger(request, QStringLiteral("record_id"), 1, std::numeric_limits<qint64>::max());
            if (!recordId) validate::malformed();
            accounting::requireEnabled(ctx.db, ledgerId);
            // Searches by the same three columns as save does. Save updates the voucher it finds
            // instead of adding a second for the record, so one row is read.
            QSqlQuery q =
                ctx.db.run(QStringLiteral("SELECT id, status FROM acct_vouchers WHERE ledger_id = ? AND "
                                          "source = ? AND source_record_id = ?"),
                           {ledgerId, kRecordSource, *recordId});
            Json data = Json::object();
            // A record without a voucher is an ordinary answer here, not a 4001: data stays an
            // empty object.
            if (q.next()) {
                data["voucher_id"] = q.value(0).toLongLong();
                data["status"] = json::str(q.value(1).toString());
            }
            return Reply::ok(std::move(data));
        });

    // One voucher of the ledger with its entries (debit and credit as numbers) and the attachments
    // bound to it ({id, name}); 4001 when the ledger has no voucher of that id.
    routes.get(QStringLiteral("/mosstally/api/acct/voucher"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const std::optional<qint64> voucherId =
            queryInteger(request, QStringLiteral("voucher_id"), 1, std::numeric_limits<qint64>::max());
        if (!voucherId) validate::malformed();
        accounting::requireEnabled(ctx.db, ledgerId);
        QSqlQuery q = ctx.db.run(
            QStringLiteral("SELECT id, voucher_no, voucher_date, status, source, source_record_id, summary, "
                           "updated_at FROM acct_vouchers WHERE id = ? AND ledger_id = ?"),
            {*voucherId, ledgerId});
        // Refusing here also guards the queries below, which go by voucher_id alone and rely on
        // this row having tied the voucher to the ledger.
        if (!q.next()) refuse(codes::kNotFound);
        Json data = Json::object();
        data["id"] = q.value(0).toLongLong();
        data["voucher_no"] = json::str(q.value(1).toString());
        data["voucher_date"] = json::str(q.value(2).toString());
        data["status"] = json::str(q.value(3).toString());
        data["source"] = json::str(q.value(4).toString());
        data["source_record_id"] = q.value(5).isNull() ? Json() : Json(q.value(5).toLongLong());
        data["summary"] = json::str(q.value(6).toString());
        data["remark"] = "";
        data["posted_at"] = "";

        Json entries = Json::array();
        QSqlQuery lines = ctx.db.run(
            QStringLiteral(
                "SELECT summary, subject_code, debit_micros, credit_micros FROM acct_voucher_entries "
                "WHERE voucher_id = ? ORDER BY position"),
            {*voucherId});
        while (lines.next()) {
            Json entry = Json::object();
            entry["summary"] = json::str(lines.value(0).toString());
            entry["subject_code"] = json::str(lines.value(1).toString());
            entry["debit"] = Money::fromMicros(lines.value(2).toLongLong()).toJson();
            entry["credit"] = Money::fromMicros(lines.value(3).toLongLong()).toJson();
            entries.push_back(std::move(entry));
        }
        data["entries"] = std::move(entries);

        Json bound = Json::array();
        // The join leaves out a binding whose attachment row no longer exists. Files bound at the
        // same moment are ordered by id.
        QSqlQuery files = ctx.db.run(
            QStringLiteral("SELECT a.id, a.name FROM acct_voucher_attachments v JOIN attachments a "
                           "ON a.id = v.attachment_id WHERE v.voucher_id = ? ORDER BY v.bound_at, a.id"),
            {*voucherId});
        while (files.next()) {
            Json file = Json::object();
            file["id"] = files.value(0).toLongLong();
            file["name"] = json::str(files.value(1).toString());
            bound.push_back(std::move(file));
        }
        data["attachments"] = std::move(bound);
        return Reply::ok(std::move(data));
    });

    // The twelve months of a year of the ledger: list [{month, status}], "CLOSED" or "OPEN".
    routes.get(QStringLiteral("/mosstally/api/acct/period"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const std::optional<qint64> year = queryInteger(request, QStringLiteral("year"), 1, 9999);
        if (!year) validate::malformed();
        accounting::requireEnabled(ctx.db, ledgerId);
        QSqlQuery q = ctx.db.run(
            QStringLiteral("SELECT month FROM acct_periods WHERE ledger_id = ? AND year = ? AND closed <> 0"),
            {ledgerId, *year});
        // Only closed months are collected, so a month without a row in the table counts as open.
        // With rows closing 1 and 2, the loop below reports those as CLOSED and 3 to 12 as OPEN.
        QSet<int> closed;
        while (q.next()) closed.insert(q.value(0).toInt());
        Json list = Json::array();
        for (int month = 1; month <= 12; ++month) {
            Json row = Json::object();
            row["year"] = *year;
            row["month"] = month;
            row["status"] = closed.contains(month) ? "CLOSED" : "OPEN";
            list.push_back(std::move(row));
        }
        Json data = Json::object();
        data["list"] = std::move(list);
        return Reply::ok(std::move(data));
    });

    // The draft of a record ("source" "record", "source_record_id" a record of the ledger): made on
    // the first save, replaced (date, entries, summary) on every later one while it is a draft.
    // data {voucher_id, created}.
    routes.post(QStringLiteral("/mosstally/api/acct/voucher/save"), Access::owner, [&ctx](Request& request) {
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const QString source = validate::string(request, "source").trimmed();
        const qint64 recordId = requiredInteger(request, "source_record_id");
        const QDate day = accounting::dayField(request, "voucher_date");
        const std::vector<Entry> entries = readEntries(request);
        const accounting::Profile profile = accounting::requireEnabled(ctx.db, ledgerId);
        // An unknown source is a fault of value, so it is judged only after the whole body has the
        // right form and the books are enabled.
        if (source != kRecordSource) refuse(codes::kInvalidInput);
        if (!accounting::ledgerHasRecord(ctx.db, ledgerId, recordId)) refuse(codes::kNotFound);
        // Has to come before requireBalanced, which looks up every subject code in the ledger's
        // chart.
        accounting::ensureChart(ctx.db, ledgerId, profile.bookType);
        requireBalanced(ctx.db, ledgerId, entries);

        const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
        // The voucher carries the summary of its first entry. front() is valid because
        // requireBalanced has refused lists shorter than two.
        const QString summary = entries.front().summary;
        Database::Transaction transaction(ctx.db);
        // Asked inside the transaction, so the check of the month and the write into it form one
        // unit.
        accounting::requireOpenPeriod(ctx.db, ledgerId, day.year(), day.month());
        QSqlQuery q =
            ctx.db.run(QStringLiteral("SELECT id, status, year, month, voucher_no FROM acct_vouchers "
                                      "WHERE ledger_id = ? AND source = ? AND source_record_id = ?"),
                       {ledgerId, kRecordSource, recordId});
        qint64 voucherId = 0;
        // Calling next() also moves the query onto the existing row, which the else branch then
        // reads.
        const bool created = !q.next();
        if (created) {
            // Year and month are stored beside the date because the numbering, the period checks
            // and the list filters all work on those columns. They must change whenever
            // voucher_date does.
            const QSqlQuery inserted = ctx.db.run(
                QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, "
                               "status, source, source_record_id, summary, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {ledgerId, nextVoucherNo(ctx.db, ledgerId, day.year(), day.month()), date, day.year(),
                 day.month(), kDraft, kRecordSource, recordId, summary, nowText(), nowText()});
            voucherId = inserted.lastInsertId().toLongLong();
        } else {
            voucherId = q.value(0).toLongLong();
            if (q.value(1).toString() != kDraft) {
                refuse(Reply::fail(codes::kVoucherNotDraft, 200,
                                   QStringLiteral("该凭证已不是草稿，不能再由流水更新")));
            }
            const int oldYear = q.value(2).toInt();
            const int oldMonth = q.value(3).toInt();
            // Moving a draft out of a closed month changes that month too.
            accounting::requireOpenPeriod(ctx.db, ledgerId, oldYear, oldMonth);
            // Numbers run per month, so a draft keeps its own while it stays in the month and
            // takes a new one when it leaves. Moved from March to April, where 记-0002 is the
            // highest, 记-0005 becomes 记-0003; moved from 3 March to 20 March it remains 记-0005.
            const QString voucherNo = oldYear == day.year() && oldMonth == day.month()
                                          ? q.value(4).toString()
                                          : nextVoucherNo(ctx.db, ledgerId, day.year(), day.month());
            ctx.db.run(QStringLiteral("UPDATE acct_vouchers SET voucher_no = ?, voucher_date = ?, year = ?, "
                                      "month = ?, summary = ?, updated_at = ? WHERE id = ?"),
                       {voucherNo, date, day.year(), day.month(), summary, nowText(), voucherId});
        }
        // Serves both branches and comes after them, since the entries need the id of the voucher
        // row.
        writeEntries(ctx.db, voucherId, entries);
        transaction.commit();
        Json data = Json::object();
        data["voucher_id"] = voucherId;
        data["created"] = created;
        return Reply::ok(std::move(data));
    });

    // Deletes a draft with its entries; its attachments are let go. Any other status is refused.
    routes.post(
        QStringLiteral("/mosstally/api/acct/voucher/delete"), Access::owner, [&ctx](Request& request) {
            const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
            const qint64 voucherId = requiredInteger(request, "voucher_id");
            // The result is dropped: the reason is neither stored nor sent back.
            validate::optionalString(request, "reason");
            accounting::requireEnabled(ctx.db, ledgerId);

            Database::Transaction transaction(ctx.db);
            // Read inside the transaction, so the status and month that are tested belong to the
            // row about to be deleted.
            const VoucherState voucher = voucherOf(ctx.db, ledgerId, voucherId);
            if (voucher.status != kDraft) {
                refuse(Reply::fail(codes::kVoucherNotDraft, 200, QStringLiteral("只有草稿凭证可以删除")));
            }
            accounting::requireOpenPeriod(ctx.db, ledgerId, voucher.year, voucher.month);
            // Takes back, for each binding, the one reference that the bind route added. It must
            // run before the voucher is deleted, while its bindings can still be listed.
            QSqlQuery bound = ctx.db.run(
                QStringLiteral("SELECT attachment_id FROM acct_voucher_attachments WHERE voucher_id = ?"),
                {voucherId});
            while (bound.next()) attachments::addVoucherReferences(ctx.db, bound.value(0).toLongLong(), -1);
            ctx.db.run(QStringLiteral("DELETE FROM acct_vouchers WHERE id = ?"), {voucherId});
            transaction.commit();
            return Reply::ok();
        });

    // Binds attachments of the caller's library to a voucher of the ledger; those already bound
    // stay as they are. data {bound}: how many were newly bound.
    routes.post(QStringLiteral("/mosstally/api/acct/voucher/attachment/bind"), Access::owner,
                [&ctx](Request& request) {
                    // Attachments belong to a user and not to a ledger, so ownership below is
                    // tested against the caller.
                    const qint64 userId = request.caller().userId;
                    const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
                    const qint64 voucherId = requiredInteger(request, "voucher_id");
                    const QString action = validate::string(request, "action").trimmed();
                    const Json& ids = json::member(request.body(), "attachment_ids");
                    if (!ids.is_array()) validate::malformed();
                    // The form of every id is checked before anything is written; "3" and 3.5 are
                    // both refused.
                    for (const Json& id : ids) {
                        if (!id.is_number_integer()) validate::malformed();
                    }
                    accounting::requireEnabled(ctx.db, ledgerId);
                    // An empty list passes: nothing is inserted and bound is 0.
                    if (action != u"bind" || ids.size() > kMaxBoundAttachments) refuse(codes::kInvalidInput);

                    Database::Transaction transaction(ctx.db);
                    // Called for its refusal alone; the state it returns is not used.
                    voucherOf(ctx.db, ledgerId, voucherId);
                    qint64 bound = 0;
                    for (const Json& id : ids) {
                        const qint64 attachmentId = id.get<qint64>();
                        // One id outside the caller's library refuses the whole request before the
                        // commit, including ids already handled in this loop.
                        if (!attachments::owns(ctx.db, userId, attachmentId))
                            refuse(codes::kAttachmentNotFound);
                        const QSqlQuery q = ctx.db.run(
                            QStringLiteral(
                                "INSERT INTO acct_voucher_attachments (voucher_id, attachment_id, bound_at) "
                                "VALUES (?, ?, ?) ON CONFLICT (voucher_id, attachment_id) DO NOTHING"),
                            {voucherId, attachmentId, nowText()});
                        // A pair that exists already affects no row and must not be counted again,
                        // or the references would exceed the bindings that delete later takes
                        // back. For ids 7, 7 and 9 with 9 bound before, only the first 7 counts
                        // and bound is 1.
                        if (q.numRowsAffected() != 1) continue;
                        attachments::addVoucherReferences(ctx.db, attachmentId, 1);
                        ++bound;
                    }
                    transaction.commit();
                    Json data = Json::object();
                    data["bound"] = bound;
                    return Reply::ok(std::move(data));
                });
}
