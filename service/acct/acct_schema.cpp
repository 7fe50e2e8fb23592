// The accounting module's own tables. Every row belongs to one ledger and goes with it.

#include "service/core/schema.h"

namespace {

QList<QStringList> acctSchema() {
    return {
        // 1: profiles, charts of subjects, the two category maps, vouchers and periods.
        {
            // A ledger that has registered compliant books. The chart is seeded once, on first use.
            QStringLiteral(R"(CREATE TABLE acct_profiles (
                ledger_id INTEGER PRIMARY KEY REFERENCES ledgers(id) ON DELETE CASCADE,
                book_type TEXT NOT NULL CHECK (book_type IN ('FULL', 'SIMPLE', 'BASIC')),
                enabled INTEGER NOT NULL DEFAULT 1,
                chart_seeded INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral(R"(CREATE TABLE acct_subjects (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                code TEXT NOT NULL,
                name TEXT NOT NULL,
                parent_code TEXT NOT NULL DEFAULT '',
                level INTEGER NOT NULL,
                direction TEXT NOT NULL CHECK (direction IN ('DEBIT', 'CREDIT')),
                category TEXT NOT NULL,
                is_leaf INTEGER NOT NULL DEFAULT 1,
                is_active INTEGER NOT NULL DEFAULT 1,
                is_system INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY (ledger_id, code)))"),
            // Category → subjects; the map is replaced whole on every save and keeps its order.
            QStringLiteral(R"(CREATE TABLE acct_category_maps (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                category TEXT NOT NULL,
                is_expense INTEGER NOT NULL CHECK (is_expense IN (0, 1)),
                subject_code TEXT NOT NULL,
                counter_subject_code TEXT NOT NULL,
                auto_post INTEGER NOT NULL DEFAULT 0,
                tax_deductibility TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral(
                "CREATE INDEX acct_category_maps_ledger ON acct_category_maps(ledger_id, position)"),
            // Category → plain register of third-tier books; "" is no register.
            QStringLiteral(R"(CREATE TABLE acct_category_books (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                category TEXT NOT NULL,
                is_expense INTEGER NOT NULL CHECK (is_expense IN (0, 1)),
                is_system INTEGER NOT NULL DEFAULT 0,
                book TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral(
                "CREATE INDEX acct_category_books_ledger ON acct_category_books(ledger_id, position)"),
            QStringLiteral(R"(CREATE TABLE acct_vouchers (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                voucher_no TEXT NOT NULL,
                voucher_date TEXT NOT NULL,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                status TEXT NOT NULL DEFAULT 'DRAFT',
                source TEXT NOT NULL DEFAULT '',
                source_record_id INTEGER,
                summary TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL DEFAULT '',
                updated_at TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral(
                "CREATE INDEX acct_vouchers_ledger_date ON acct_vouchers(ledger_id, voucher_date)"),
            // Amounts in millionths of a yuan, exact.
            QStringLiteral(R"(CREATE TABLE acct_voucher_entries (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                voucher_id INTEGER NOT NULL REFERENCES acct_vouchers(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                summary TEXT NOT NULL DEFAULT '',
                subject_code TEXT NOT NULL,
                debit_micros INTEGER NOT NULL DEFAULT 0,
                credit_micros INTEGER NOT NULL DEFAULT 0))"),
            QStringLiteral(
                "CREATE INDEX acct_voucher_entries_voucher ON acct_voucher_entries(voucher_id, position)"),
            // A month without a row is open.
            QStringLiteral(R"(CREATE TABLE acct_periods (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                closed INTEGER NOT NULL DEFAULT 0,
                closed_at TEXT NOT NULL DEFAULT '',
                PRIMARY KEY (ledger_id, year, month)))"),
        },
        // 2: one draft per source record, the attachments bound to vouchers, the rows of the plain
        // registers.
        {
            QStringLiteral("CREATE UNIQUE INDEX acct_vouchers_source_record ON acct_vouchers(ledger_id, "
                           "source_record_id) WHERE source = 'record' AND source_record_id IS NOT NULL"),
            // attachment_id names a row of the attachment module, whose voucher_ref_count counts
            // these rows.
            QStringLiteral(R"(CREATE TABLE acct_voucher_attachments (
                voucher_id INTEGER NOT NULL REFERENCES acct_vouchers(id) ON DELETE CASCADE,
                attachment_id INTEGER NOT NULL,
                bound_at TEXT NOT NULL,
                PRIMARY KEY (voucher_id, attachment_id)))"),
            // A row entered from a record follows that record: one row per record, replaced on
            // every entry. Amounts in millionths of a yuan, exact.
            QStringLiteral(R"(CREATE TABLE acct_register_rows (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                book TEXT NOT NULL,
                entry_date TEXT NOT NULL,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                summary TEXT NOT NULL DEFAULT '',
                amount_micros INTEGER NOT NULL,
                direction TEXT NOT NULL CHECK (direction IN ('INCOME', 'EXPENSE')),
                source TEXT NOT NULL,
                record_id INTEGER,
                attachment_id INTEGER,
                created_at TEXT NOT NULL,
                updated_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX acct_register_rows_ledger ON acct_register_rows(ledger_id, book, "
                           "entry_date)"),
            QStringLiteral("CREATE UNIQUE INDEX acct_register_rows_record ON acct_register_rows(ledger_id, "
                           "record_id) WHERE source = 'record' AND record_id IS NOT NULL"),
        },
        // 2: the archive packages exported, one row per completely sent whole-year package; the
        // account deletion asks whether each year's books were exported after their last change.
        {
            QStringLiteral(R"(CREATE TABLE acct_archive_exports (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                exported_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX acct_archive_exports_ledger ON acct_archive_exports(ledger_id, year)"),
        },
    };
}

}  // namespace

MOSS_MODULE_SCHEMA("acct", acctSchema)
