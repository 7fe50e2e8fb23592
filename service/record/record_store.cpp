/*
 * Turns calls about records into SQL with bound values, and the rows that come back into structs,
 * sums or JSON. Several writes pair with a question asked before or after them: insertSaved with
 * idOfRequest, insertImported with importKeyHeld, updateRecord with requestIdHeldBy, deleteRecord
 * with deletedValues. A listing goes from a ListFilter through listWhere and listSelect to
 * visitListed, whose rows writeListedRow reads by position, and countListed counts under the same
 * condition. Nothing is kept between calls.
 */
#include "service/record/record_store.h"

#include "service/server/database.h"
#include "service/server/json_text.h"
#include "service/ledger/ledger_api.h"

#include <QSqlError>

namespace records::store {

namespace {

// The list's part from FROM on (which the count shares) with its binds.
struct ListWhere {
    QString where;
    QVariantList binds;
};

// The two owner binds ask that the record is kept under the owner and that its ledger belongs to
// the same user; a record meeting just one of them is left out. BETWEEN takes both ends, so an
// equal start and end select one day. Placeholders are filled by position, so each optional
// condition adds its text and its bind together: ledger 7 with posted = false ends the binds in 7,
// 0.
ListWhere listWhere(const ListFilter& filter) {
    ListWhere list;
    list.where = QStringLiteral(
        "FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? ");
    list.binds = {filter.owner, filter.owner, filter.start, filter.end};
    if (filter.ledgerId) {
        list.where += QStringLiteral("AND r.ledger_id = ? ");
        list.binds.append(*filter.ledgerId);
    }
    // Tests whether a value was given, not whether it is true: posted = false still adds the
    // condition and lists the unposted records, while no value lists both kinds.
    if (filter.posted) {
        list.where += QStringLiteral("AND r.is_posted = ? ");
        list.binds.append(*filter.posted ? 1 : 0);
    }
    return list;
}

// writeListedRow reads these columns by number, with the ledger's name at 7 and the request id at
// 10, so a column put in anywhere but at the end shifts its reads. The closing r.id makes the
// order total: records of the same day and time keep one order, so pages do not overlap while the
// data stays the same.
QString listSelect(const ListWhere& list) {
    return QStringLiteral(
               "SELECT r.id, r.category, r.amount_micros, r.description, r.is_expense, "
               "r.is_posted, r.has_attachment, ") +
           ledger_access::kLedgerNameSql +
           QStringLiteral(", r.record_date, r.record_time, r.client_request_id ") + list.where +
           QStringLiteral("ORDER BY r.record_date, r.record_time, r.id");
}

// storedRow reads these by position, so their order and its indexes 0 to 8 have to change
// together.
const QString kStoredColumns = QStringLiteral(
    "id, ledger_id, category, amount_micros, description, is_expense, is_posted, record_date, record_time");

StoredRecord storedRow(const QSqlQuery& q) {
    StoredRecord r;
    r.id = q.value(0).toLongLong();
    r.ledgerId = q.value(1).toLongLong();
    r.category = q.value(2).toString();
    r.amount = Money::fromMicros(q.value(3).toLongLong());
    r.description = q.value(4).toString();
    r.isExpense = q.value(5).toBool();
    r.isPosted = q.value(6).toBool();
    r.date = q.value(7).toString();
    r.time = q.value(8).toString();
    return r;
}

// Reads three neighbouring columns, `count` being the index of the first. The millionths are not
// carried into the yuan: two records of 1,600,000 micros give wholeYuan 2 and micros 1,200,000,
// together 3.2 yuan, so micros may pass a million.
Sum sumAt(const QSqlQuery& q, int count) {
    return {.count = q.value(count).toLongLong(),
            .wholeYuan = q.value(count + 1).toLongLong(),
            .micros = q.value(count + 2).toLongLong()};
}

}  // namespace

// The conflict clause lets the database decide between concurrent saves within one statement, with
// no gap between a check and the insert. SQLite accepts it only with a unique constraint on
// exactly (user_id, client_request_id). After an empty result, idOfRequest finds the record that
// was there first.
std::optional<qint64> insertSaved(Database& db, qint64 ownerId, qint64 ledgerId, const NewRecord& record,
                                  const QString& createdAt) {
    const QSqlQuery q = db.run(
        QStringLiteral(
            "INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
            "is_posted, record_date, record_time, client_request_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (user_id, client_request_id) DO NOTHING"),
        {ownerId, ledgerId, record.category, record.amount.micros(), record.description, record.isExpense ? 1 : 0,
         record.isPosted ? 1 : 0, record.date, record.time, record.requestId, createdAt});
    // Has to come before lastInsertId: a skipped insert leaves SQLite's last row id as an earlier
    // insert set it, which would name some other record.
    if (q.numRowsAffected() != 1) return std::nullopt;
    return q.lastInsertId().toLongLong();
}

// Request ids are told apart per owner, so the same id under another user does not match.
std::optional<qint64> idOfRequest(Database& db, qint64 ownerId, const QString& requestId) {
    const QVariant id = db.value(
        QStringLiteral("SELECT id FROM records WHERE user_id = ? AND client_request_id = ?"), {ownerId, requestId});
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

// Both ids must match one row, so a record in another ledger answers false just as a missing one
// does.
bool holds(Database& db, qint64 ledgerId, qint64 recordId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM records WHERE id = ? AND ledger_id = ?"), {recordId, ledgerId})
        .isValid();
}

std::optional<StoredRecord> find(Database& db, qint64 ledgerId, qint64 recordId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kStoredColumns +
                             QStringLiteral(" FROM records WHERE id = ? AND ledger_id = ?"),
                         {recordId, ledgerId});
    if (!q.next()) return std::nullopt;
    return storedRow(q);
}

// The row is picked by the ledgerId argument; record.ledgerId is not read. A record outside that
// ledger stays unchanged, and the caller is not told. Owner, ledger and request id keep their
// values.
void changeInLedger(Database& db, qint64 ledgerId, const StoredRecord& record) {
    db.run(
        QStringLiteral("UPDATE records SET category = ?, amount_micros = ?, description = ?, is_expense = ?, "
                       "is_posted = ?, record_date = ?, record_time = ? WHERE id = ? AND ledger_id = ?"),
        {record.category, record.amount.micros(), record.description, record.isExpense ? 1 : 0,
         record.isPosted ? 1 : 0, record.date, record.time, record.id, ledgerId});
}

QList<StoredRecord> ofLedger(Database& db, qint64 ownerId, qint64 ledgerId, const QString& from,
                             const QString& to) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT ") + kStoredColumns +
                   QStringLiteral(" FROM records WHERE user_id = ? AND ledger_id = ? AND record_date "
                                  "BETWEEN ? AND ? ORDER BY record_date, record_time, id"),
               {ownerId, ledgerId, from, to});
    QList<StoredRecord> rows;
    while (q.next()) rows.append(storedRow(q));
    return rows;
}

// Ranks by number of records, then by the latest use, then by the highest id. With food used 5
// times, taxi and rent 3 times each and taxi more recently, a count of 2 gives food, taxi. Date
// and time are joined before MAX so that both come from the same record; separate maxima could
// pair one record's day with another's time.
QStringList mostUsedCategories(Database& db, qint64 ledgerId, bool isExpense, int count) {
    QSqlQuery q = db.run(QStringLiteral("SELECT category FROM records WHERE ledger_id = ? AND is_expense = ? "
                                        "GROUP BY category ORDER BY COUNT(*) DESC, MAX(record_date || ' ' || "
                                        "record_time) DESC, MAX(id) DESC LIMIT ?"),
                         {ledgerId, isExpense ? 1 : 0, count});
    QStringList names;
    while (q.next()) names.append(q.value(0).toString());
    return names;
}

bool usesCategory(Database& db, qint64 ledgerId, const QString& category, bool isExpense) {
    return db
        .value(QStringLiteral("SELECT 1 FROM records WHERE ledger_id = ? AND category = ? AND is_expense = ? "
                              "LIMIT 1"),
               {ledgerId, category, isExpense ? 1 : 0})
        .isValid();
}

// Only ledger_id changes, user_id stays. Both ledgers therefore need the same owner: the lists and
// sums that join ledgers ask for the same user on both sides and would drop the moved records
// otherwise.
void moveToLedger(Database& db, qint64 fromLedgerId, qint64 toLedgerId) {
    db.run(QStringLiteral("UPDATE records SET ledger_id = ? WHERE ledger_id = ?"), {toLedgerId, fromLedgerId});
}

// Posted and unposted records count alike. A category used for both income and expense gives two
// entries, and one without records in the range gives none.
QList<CategorySum> ownCategorySums(Database& db, qint64 userId, const QString& from, const QString& to) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT r.category, r.is_expense, COUNT(*), SUM(r.amount_micros / 1000000), "
                       "SUM(r.amount_micros % 1000000) FROM records r JOIN ledgers l ON l.id = r.ledger_id "
                       "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? "
                       "GROUP BY r.category, r.is_expense"),
        {userId, userId, from, to});
    QList<CategorySum> sums;
    while (q.next()) sums.append({.category = q.value(0).toString(), .isExpense = q.value(1).toBool(), .sum = sumAt(q, 2)});
    return sums;
}

QList<UserSum> sumsByUser(Database& db, const QString& from, const QString& to) {
    // A record is kept under its ledger's owner, so a user's rows are those of their own ledgers;
    // the index records_user_day_sums answers the whole query without the table.
    QSqlQuery q =
        db.run(QStringLiteral("SELECT user_id, is_expense, COUNT(*), SUM(amount_micros / 1000000), "
                              "SUM(amount_micros % 1000000) FROM records WHERE record_date BETWEEN ? AND ? "
                              "GROUP BY user_id, is_expense"),
               {from, to});
    // A user has at most one entry per direction; a direction without records is absent rather
    // than zero.
    QList<UserSum> sums;
    while (q.next())
        sums.append({.userId = q.value(0).toLongLong(), .isExpense = q.value(1).toBool(), .sum = sumAt(q, 2)});
    return sums;
}

// The text goes into the SQL as it stands and is not bound, so it must be a column name written in
// code: "u.id" gives "... WHERE r.user_id = u.id)". An outer table must not be reached as r, since
// the subquery's own r hides it.
QString countOfUserSql(const QString& userId) {
    return QStringLiteral("(SELECT COUNT(*) FROM records r WHERE r.user_id = %1)").arg(userId);
}

// A key counts per ledger, so the same row may be imported into two ledgers. insertImported has no
// conflict clause, which makes this the question to ask before it.
bool importKeyHeld(Database& db, qint64 ledgerId, const QString& key) {
    return db.value(QStringLiteral("SELECT 1 FROM records WHERE ledger_id = ? AND import_key = ?"), {ledgerId, key})
        .isValid();
}

// The NULL request id never collides with another, as SQLite treats NULLs in a unique constraint
// as distinct, so one owner can hold many imported records. Qt binds a null QString as SQL NULL,
// hence the notNull around the description.
qint64 insertImported(Database& db, qint64 ownerId, qint64 ledgerId, const ImportedRecord& record,
                      const QString& createdAt) {
    return db
        .run(QStringLiteral("INSERT INTO records (user_id, ledger_id, category, amount_micros, description, "
                            "is_expense, is_posted, record_date, record_time, client_request_id, created_at, "
                            "import_key) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, NULL, ?, ?)"),
             {ownerId, ledgerId, record.category, record.amount.micros(), notNull(record.description),
              record.isExpense ? 1 : 0, record.date, record.time, createdAt, record.key})
        .lastInsertId()
        .toLongLong();
}

// Has to be read before deleteRecord, since the values go with the row.
std::optional<DeletedValues> deletedValues(Database& db, qint64 id) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT category, amount_micros, is_expense, record_date, record_time FROM records "
                       "WHERE id = ?"),
        {id});
    if (!q.next()) return std::nullopt;
    return DeletedValues{.category = q.value(0).toString(),
                         .amount = Money::fromMicros(q.value(1).toLongLong()),
                         .isExpense = q.value(2).toBool(),
                         .date = q.value(3).toString(),
                         .time = q.value(4).toString()};
}

void deleteRecord(Database& db, qint64 id, qint64 ledgerId) {
    db.run(QStringLiteral("DELETE FROM records WHERE id = ? AND ledger_id = ?"), {id, ledgerId});
}

// Meant for a change of owner: updateRecord writes user_id but keeps the request id, and the pair
// must stay unique. A record without a request id answers false, because NULL equals nothing in
// SQL. The join may also meet the record itself, so asking about its present owner answers true
// whenever it has a request id.
bool requestIdHeldBy(Database& db, qint64 id, qint64 ownerId) {
    return db
        .value(QStringLiteral("SELECT 1 FROM records r JOIN records o ON o.client_request_id = "
                              "r.client_request_id WHERE r.id = ? AND o.user_id = ?"),
               {id, ownerId})
        .isValid();
}

// Finds the row by id alone, because the ledger may be the very thing that changes;
// values.requestId is not written.
void updateRecord(Database& db, qint64 id, qint64 ownerId, qint64 ledgerId, const NewRecord& values) {
    db.run(QStringLiteral("UPDATE records SET user_id = ?, ledger_id = ?, category = ?, amount_micros = ?, "
                          "description = ?, is_expense = ?, is_posted = ?, record_date = ?, "
                          "record_time = ? WHERE id = ?"),
           {ownerId, ledgerId, values.category, values.amount.micros(), values.description,
            values.isExpense ? 1 : 0, values.isPosted ? 1 : 0, values.date, values.time, id});
}

void visitListed(Database& db, const ListFilter& filter, const std::function<void(const RowView&)>& visit,
                 std::optional<std::pair<qint64, qint64>> page) {
    const ListWhere list = listWhere(filter);
    if (!page) {
        db.visitRows(listSelect(list), list.binds, visit);
        return;
    }
    // The page's binds go last because its placeholders end the statement. A page of {20, 40}
    // skips 40 rows and visits the 41st to the 60th.
    db.visitRows(listSelect(list) + QStringLiteral(" LIMIT ? OFFSET ?"),
                 list.binds + QVariantList{page->first, page->second}, visit);
}

// Uses the condition of visitListed without its order or page, so it gives the total over all
// pages.
qint64 countListed(Database& db, const ListFilter& filter) {
    const ListWhere list = listWhere(filter);
    QSqlQuery count = db.run(QStringLiteral("SELECT COUNT(*) ") + list.where, list.binds);
    return count.next() ? count.value(0).toLongLong() : 0;
}

void writeListedRow(JsonText& out, const RowView& row) {
    out.beginObject();
    out.member("id", row.integer(0));
    out.member("category", row.text(1));
    out.member("amount", Money::fromMicros(row.integer(2)));
    out.member("description", row.text(3));
    out.member("is_expense", row.integer(4) != 0);
    out.member("is_posted", row.integer(5) != 0);
    out.member("has_attachment", row.integer(6) != 0);
    out.member("ledger", row.text(7));
    out.member("record_date", row.text(8));
    out.member("record_time", row.text(9));
    // Imported records have no request id; they send null, which stays distinct from an empty
    // string.
    out.key("client_request_id");
    if (row.isNull(10))
        out.null();
    else
        out.string(row.text(10));
    out.endObject();
}

// Each record adds to one direction and zero to the other, so one pass gives both. An income of
// 12,345,678 micros adds 12 to incomeYuan and 345,678 to incomeMicros. As in sumAt, the millionths
// are not carried over.
QList<DaySums> daySums(Database& db, const ListFilter& filter) {
    QString sql = QStringLiteral(
        "SELECT r.record_date, "
        "SUM(CASE WHEN r.is_expense = 0 THEN r.amount_micros / 1000000 ELSE 0 END), "
        "SUM(CASE WHEN r.is_expense = 0 THEN r.amount_micros % 1000000 ELSE 0 END), "
        "SUM(CASE WHEN r.is_expense = 0 THEN 0 ELSE r.amount_micros / 1000000 END), "
        "SUM(CASE WHEN r.is_expense = 0 THEN 0 ELSE r.amount_micros % 1000000 END) "
        "FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.record_date BETWEEN ? AND ? ");
    QVariantList binds{filter.owner, filter.owner, filter.start, filter.end};
    if (filter.posted) {
        sql += QStringLiteral("AND r.is_posted = ? ");
        binds.append(*filter.posted ? 1 : 0);
    }
    if (filter.ledgerId) {
        sql += QStringLiteral("AND r.ledger_id = ? ");
        binds.append(*filter.ledgerId);
    }
    sql += QStringLiteral("GROUP BY r.record_date ORDER BY r.record_date");
    QSqlQuery q = db.run(sql, binds);
    QList<DaySums> days;
    while (q.next()) {
        days.append({.date = q.value(0).toString(),
                     .incomeYuan = q.value(1).toLongLong(),
                     .incomeMicros = q.value(2).toLongLong(),
                     .expenseYuan = q.value(3).toLongLong(),
                     .expenseMicros = q.value(4).toLongLong()});
    }
    // next() returns false at the end and on an error alike; without this check a read that broke
    // off would pass for a complete, shorter list of days.
    if (q.lastError().isValid()) throw DatabaseError(q.lastError().text().toStdString());
    return days;
}

// Adds record by record in Money instead of using SUM, so that leaving the range is noticed at the
// addition where it happens. filter.posted is not read.
QHash<QString, Money> categoryTotals(Database& db, const ListFilter& filter, bool isExpense) {
    QString sql = QStringLiteral(
        "SELECT r.category, r.amount_micros FROM records r JOIN ledgers l ON l.id = r.ledger_id "
        "WHERE r.user_id = ? AND l.user_id = ? AND r.is_expense = ? AND r.record_date BETWEEN ? AND "
        "? ");
    QVariantList binds{filter.owner, filter.owner, isExpense ? 1 : 0, filter.start, filter.end};
    if (filter.ledgerId) {
        sql += QStringLiteral("AND r.ledger_id = ? ");
        binds.append(*filter.ledgerId);
    }
    QSqlQuery q = db.run(sql, binds);
    QHash<QString, Money> totals;
    while (q.next()) {
        // The first record of a category creates its entry. When tryAdd has no result, the total
        // becomes the largest whole yuan: the division drops the fraction, so a maximum of
        // 12,500,000 micros would give 12 yuan.
        Money& total = totals[q.value(0).toString()];
        total = total.tryAdd(Money::fromMicros(q.value(1).toLongLong()))
                    .value_or(Money::fromYuan(Money::kMaxMicros / 1'000'000));
    }
    return totals;
}

// MIN over no rows still returns one row holding NULL, which is how a user without records gets a
// null value.
QVariant earliestDay(Database& db, qint64 userId) {
    return db.value(
        QStringLiteral("SELECT MIN(r.record_date) FROM records r JOIN ledgers l ON l.id = r.ledger_id "
                       "WHERE r.user_id = ? AND l.user_id = ?"),
        {userId, userId});
}

}  // namespace records::store
