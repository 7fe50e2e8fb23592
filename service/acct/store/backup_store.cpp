/*
 * Copies one ledger's books between the database and JSON, and keeps the list of its backups. Both
 * directions start from bookTables, which reads the tables, their columns and their parent links
 * from the live schema, so dump and restore agree on which rows belong to a ledger. The dump walks
 * that list forward; the restore walks it backward to delete and forward to insert. The remaining
 * functions are plain queries on acct_backups and acct_periods. The restore changes several tables
 * and the attachments' counts, so it relies on the caller's transaction.
 */
#include "service/acct/store/backup_store.h"

#include "service/acct/engine/backup_rules.h"
#include "service/attachment/attachment_api.h"
#include "service/server/database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace accounting::store {

namespace {

const QString kLedgerColumn = QStringLiteral("ledger_id");
const QString kBindings = QStringLiteral("acct_voucher_attachments");
// Tables whose rows carry their parent row's ledger for the books' indexes only: a backup keeps them
// as rows of their parent, without the ledger, as it did before they carried it; they take the
// ledger again on the way back.
const QStringList kParentLedgerTables{QStringLiteral("acct_voucher_entries")};

// One table of the books and how its rows of a ledger are found.
struct BookTable {
    QString name;
    QStringList columns;
    // Empty for a table with a ledger_id column; else the column that names a row of `parent`.
    QString parentColumn;
    // Empty together with parentColumn; the code tests this one to tell a child table from one
    // found by its own ledger_id.
    QString parent;
};

QStringList columnsOf(Database& db, const QString& table) {
    QStringList columns;
    QSqlQuery q = db.run(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) columns.append(q.value(0).toString());
    return columns;
}

// Table names come from sqlite_master, never from a request or a file, before they reach SQL.
std::vector<BookTable> bookTables(Database& db) {
    QStringList names;
    QSqlQuery q =
        db.run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'acct\\_%' "
                              "ESCAPE '\\' ORDER BY name"));
    while (q.next()) names.append(q.value(0).toString());
    const QStringList excluded = backupExcludedTables();
    std::vector<BookTable> ledgerTables;
    std::vector<BookTable> childTables;
    for (const QString& name : names) {
        if (excluded.contains(name)) continue;
        BookTable table{name, columnsOf(db, name), {}, {}};
        // A table listed in kParentLedgerTables has a ledger_id too, yet goes on to the foreign
        // keys below, so that it is treated as a child.
        if (table.columns.contains(kLedgerColumn) && !kParentLedgerTables.contains(name)) {
            ledgerTables.push_back(std::move(table));
            continue;
        }
        QSqlQuery fk =
            db.run(QStringLiteral("SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?)"), {name});
        while (fk.next()) {
            const QString parent = fk.value(0).toString();
            // The parent must carry ledger_id itself, because the WHERE clause climbs only one
            // level. The first foreign key that fits is taken.
            if (names.contains(parent) && !excluded.contains(parent) &&
                columnsOf(db, parent).contains(kLedgerColumn)) {
                table.parent = parent;
                table.parentColumn = fk.value(1).toString();
                break;
            }
        }
        // A table with neither a ledger of its own nor such a parent is left out of both dump and
        // restore.
        if (!table.parent.isEmpty()) childTables.push_back(std::move(table));
    }
    // Parents first: the order rows go back in.
    ledgerTables.insert(ledgerTables.end(), childTables.begin(), childTables.end());
    return ledgerTables;
}

QString quoted(const QString& identifier) {
    return u'"' + identifier + u'"';
}

// Both forms hold exactly one placeholder, so callers bind just the ledger id. For a child linked
// by voucher_id to acct_vouchers the result is WHERE "voucher_id" IN (SELECT id FROM
// "acct_vouchers" WHERE ledger_id = ?).
QString backupStoreWhereOf(const BookTable& table) {
    if (table.parent.isEmpty()) return QStringLiteral(" WHERE ledger_id = ?");
    return QStringLiteral(" WHERE ") + quoted(table.parentColumn) + QStringLiteral(" IN (SELECT id FROM ") +
           quoted(table.parent) + QStringLiteral(" WHERE ledger_id = ?)");
}

// Null is tested first, since a null value can still report a type and would otherwise be written
// as 0 or empty text.
Json jsonOf(const QVariant& value) {
    if (value.isNull()) return nullptr;
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return value.toLongLong();
        case QMetaType::Double:
            return value.toDouble();
        default:
            return json::str(value.toString());
    }
}

// Integers are tested before numbers in general: is_number also accepts them, and a double would
// lose digits of ids or amounts beyond 2^53. Null, arrays and objects become SQL NULL.
QVariant variantOf(const Json& value) {
    if (value.is_number_integer()) return QVariant(value.get<qint64>());
    if (value.is_number()) return QVariant(value.get<double>());
    if (value.is_string()) return QVariant(json::text(value));
    if (value.is_boolean()) return QVariant(value.get<bool>() ? 1 : 0);
    return QVariant();
}

}  // namespace

Json dumpLedgerTables(Database& db, qint64 ledgerId) {
    Json tables = Json::object();
    for (const BookTable& table : bookTables(db)) {
        Json rows = Json::array();
        QSqlQuery q = db.run(
            QStringLiteral("SELECT * FROM ") + quoted(table.name) + backupStoreWhereOf(table), {ledgerId});
        while (q.next()) {
            const QSqlRecord record = q.record();
            Json row = Json::object();
            for (int i = 0; i < record.count(); ++i) {
                // Only child rows drop the column. A row of a ledger table keeps its ledger_id in
                // the JSON, though the restore writes its own value over it.
                if (!table.parent.isEmpty() && record.fieldName(i) == kLedgerColumn) continue;
                row[json::toStd(record.fieldName(i))] = jsonOf(q.value(i));
            }
            rows.push_back(std::move(row));
        }
        // Set even when no row was found, so an empty table appears as an empty array.
        tables[json::toStd(table.name)] = std::move(rows);
    }
    return tables;
}

// The order matters: attachment counts go down while the old bindings can still be read, then the
// old rows go, then the new ones come in. SQLite drops the deferral of foreign keys at the end of
// a transaction, so all of this has to run inside one.
void replaceLedgerTables(Database& db, qint64 ledgerId, qint64 userId, const Json& tables) {
    const std::vector<BookTable> bookTablesNow = bookTables(db);
    // Rows going back may point at each other in any order; the keys are checked at commit.
    db.run(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    QSqlQuery bound =
        db.run(QStringLiteral("SELECT a.attachment_id FROM acct_voucher_attachments a JOIN acct_vouchers v "
                              "ON v.id = a.voucher_id WHERE v.ledger_id = ?"),
               {ledgerId});
    while (bound.next()) attachments::addVoucherReferences(db, bound.value(0).toLongLong(), -1);
    // Children before their parents.
    for (auto it = bookTablesNow.rbegin(); it != bookTablesNow.rend(); ++it)
        db.run(QStringLiteral("DELETE FROM ") + quoted(it->name) + backupStoreWhereOf(*it), {ledgerId});
    for (const BookTable& table : bookTablesNow) {
        const Json& rows = json::member(tables, json::toStd(table.name).c_str());
        // The old rows are already deleted here, so a table without an array in the JSON ends up
        // empty for this ledger.
        if (!rows.is_array()) continue;
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            QStringList columns;
            QVariantList values;
            // Walks the table's own columns, not the row's keys, so no name from the JSON reaches
            // the SQL. A column the row lacks is left to its default. With columns id, ledger_id
            // and title, the row {id: 7, ledger_id: 3} restored into ledger 5 inserts id 7 and
            // ledger_id 5.
            for (const QString& column : table.columns) {
                if (column == kLedgerColumn) {
                    columns.append(column);
                    values.append(ledgerId);
                } else if (row.contains(json::toStd(column))) {
                    columns.append(column);
                    values.append(variantOf(row.at(json::toStd(column))));
                }
            }
            // Each binding put back adds one to its attachment, balancing the one taken off above:
            // an attachment bound to two vouchers before and after goes down by 2 and up by 2. A
            // binding to an attachment the user does not own is skipped before it is counted.
            if (table.name == kBindings) {
                const qint64 attachment = json::integerOr(row, "attachment_id", 0);
                if (!attachments::owns(db, userId, attachment)) continue;
                attachments::addVoucherReferences(db, attachment, 1);
            }
            QStringList quotedColumns;
            for (const QString& column : columns) quotedColumns.append(quoted(column));
            db.run(QStringLiteral("INSERT INTO ") + quoted(table.name) + QStringLiteral(" (") +
                       quotedColumns.join(u',') + QStringLiteral(") VALUES (") +
                       QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')',
                   values);
        }
    }
}

// Returns the id the database gave the new row; row.id is not read.
qint64 insertBackup(Database& db, qint64 ledgerId, const BackupRow& row) {
    return db
        .run(
            QStringLiteral(
                "INSERT INTO acct_backups (ledger_id, artefact_id, title, file_name, size_bytes, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)"),
            {ledgerId, row.artefactId, notNull(row.title), notNull(row.fileName), row.sizeBytes,
             notNull(row.createdAt)})
        .lastInsertId()
        .toLongLong();
}

namespace {
// Reads by column name from the row the query stands on, so a query passed here must select all
// six columns.
BackupRow backupRowOf(const QSqlQuery& q) {
    BackupRow row;
    row.id = q.value(QStringLiteral("id")).toLongLong();
    row.artefactId = q.value(QStringLiteral("artefact_id")).toLongLong();
    row.title = q.value(QStringLiteral("title")).toString();
    row.fileName = q.value(QStringLiteral("file_name")).toString();
    row.sizeBytes = q.value(QStringLiteral("size_bytes")).toLongLong();
    row.createdAt = q.value(QStringLiteral("created_at")).toString();
    return row;
}
}  // namespace

std::vector<BackupRow> backupsOf(Database& db, qint64 ledgerId) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT id, artefact_id, title, file_name, size_bytes, created_at FROM "
                              "acct_backups WHERE ledger_id = ? ORDER BY id DESC"),
               {ledgerId});
    std::vector<BackupRow> rows;
    while (q.next()) rows.push_back(backupRowOf(q));
    return rows;
}

// The ledger is part of the condition, so the id of another ledger's backup gives nullopt, as an
// unknown id does.
std::optional<BackupRow> backupOf(Database& db, qint64 ledgerId, qint64 id) {
    QSqlQuery q =
        db.run(QStringLiteral("SELECT id, artefact_id, title, file_name, size_bytes, created_at FROM "
                              "acct_backups WHERE ledger_id = ? AND id = ?"),
               {ledgerId, id});
    if (!q.next()) return std::nullopt;
    return backupRowOf(q);
}

// Periods whose closed flag is 0 are passed over. When closes share the same closed_at, the later
// month wins: of 2024-12 and 2025-1 it returns 2025-1.
std::optional<LatestClose> latestCloseOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT closed_at, year, month FROM acct_periods WHERE ledger_id = ? AND closed "
                       "<> 0 ORDER BY closed_at DESC, year DESC, month DESC LIMIT 1"),
        {ledgerId});
    if (!q.next()) return std::nullopt;
    return LatestClose{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()};
}

}  // namespace accounting::store
