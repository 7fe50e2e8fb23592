// The accounting module's own tables. Every row belongs to one ledger and goes with it.

#include "service/acct/store/in_books_sql.h"
#include "service/server/schema.h"

namespace {

// The sums of the lines in the books per ledger, year, subject and month (acct_book_sums), kept by
// triggers in the transaction that changes a line or a voucher, whatever changes it (posting,
// reversal, carry forward, deletion, restore, a ledger going), so the books read a few hundred sums
// instead of every line. A key whose last line leaves has no row. The sums stay whole numbers: an
// addition that would overflow becomes a real number in SQLite, which the CHECK refuses, and the
// write fails instead of the books going wrong.
const QString kBookSumsKey = QStringLiteral("ledger_id, year, subject_code, month");

// The lines of voucher `row` ("NEW" or "OLD") added to their sums.
QString bookSumsAddVoucher(const QString& row) {
    return QStringLiteral(
               "INSERT INTO acct_book_sums (%2, debit_micros, credit_micros, lines) "
               "SELECT %1.ledger_id, %1.year, e.subject_code, %1.month, SUM(e.debit_micros), "
               "SUM(e.credit_micros), COUNT(*) FROM acct_voucher_entries e WHERE e.voucher_id = %1.id "
               "GROUP BY e.subject_code "
               "ON CONFLICT (%2) DO UPDATE SET debit_micros = debit_micros + excluded.debit_micros, "
               "credit_micros = credit_micros + excluded.credit_micros, lines = lines + excluded.lines;")
        .arg(row, kBookSumsKey);
}

// The lines of voucher `row` taken from their sums.
QString bookSumsTakeVoucher(const QString& row) {
    return QStringLiteral(
               "UPDATE acct_book_sums SET debit_micros = acct_book_sums.debit_micros - m.debit, "
               "credit_micros = acct_book_sums.credit_micros - m.credit, "
               "lines = acct_book_sums.lines - m.lines "
               "FROM (SELECT subject_code, SUM(debit_micros) AS debit, SUM(credit_micros) AS credit, "
               "COUNT(*) AS lines FROM acct_voucher_entries WHERE voucher_id = %1.id GROUP BY subject_code) "
               "AS m WHERE acct_book_sums.ledger_id = %1.ledger_id AND acct_book_sums.year = %1.year "
               "AND acct_book_sums.subject_code = m.subject_code AND acct_book_sums.month = %1.month; "
               "DELETE FROM acct_book_sums WHERE ledger_id = %1.ledger_id AND year = %1.year "
               "AND month = %1.month AND lines = 0 AND subject_code IN "
               "(SELECT subject_code FROM acct_voucher_entries WHERE voucher_id = %1.id);")
        .arg(row);
}

// Line `row` added to its sum when its voucher is in the books.
QString bookSumsAddLine(const QString& row) {
    return QStringLiteral(
               "INSERT INTO acct_book_sums (%2, debit_micros, credit_micros, lines) "
               "SELECT v.ledger_id, v.year, %1.subject_code, v.month, %1.debit_micros, %1.credit_micros, 1 "
               "FROM acct_vouchers v WHERE v.id = %1.voucher_id AND v.status IN (%3) "
               "ON CONFLICT (%2) DO UPDATE SET debit_micros = debit_micros + excluded.debit_micros, "
               "credit_micros = credit_micros + excluded.credit_micros, lines = lines + excluded.lines;")
        .arg(row, kBookSumsKey, accounting::store::inBooksStatusList());
}

// Line `row` taken from its sum when its voucher is in the books.
QString bookSumsTakeLine(const QString& row) {
    return QStringLiteral(
               "UPDATE acct_book_sums SET debit_micros = acct_book_sums.debit_micros - %1.debit_micros, "
               "credit_micros = acct_book_sums.credit_micros - %1.credit_micros, "
               "lines = acct_book_sums.lines - 1 "
               "FROM (SELECT ledger_id, year, month FROM acct_vouchers "
               "WHERE id = %1.voucher_id AND status IN (%2)) AS v "
               "WHERE acct_book_sums.ledger_id = v.ledger_id AND acct_book_sums.year = v.year "
               "AND acct_book_sums.subject_code = %1.subject_code AND acct_book_sums.month = v.month; "
               "DELETE FROM acct_book_sums WHERE lines = 0 AND subject_code = %1.subject_code AND "
               "(ledger_id, year, month) IN (SELECT ledger_id, year, month FROM acct_vouchers WHERE id = "
               "%1.voucher_id);")
        .arg(row, accounting::store::inBooksStatusList());
}

QStringList bookSumsSchema() {
    const QString inBooks = accounting::store::inBooksStatusList();
    // Whether the voucher keeps its lines in the books under the same key across an update.
    const QString stays = QStringLiteral(
                              "(OLD.status IN (%1) AND NEW.status IN (%1) AND OLD.ledger_id = NEW.ledger_id "
                              "AND OLD.year = NEW.year AND OLD.month = NEW.month)")
                              .arg(inBooks);
    return {
        QStringLiteral(R"(CREATE TABLE acct_book_sums (
            ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
            year INTEGER NOT NULL,
            subject_code TEXT NOT NULL,
            month INTEGER NOT NULL,
            debit_micros INTEGER NOT NULL CHECK (typeof(debit_micros) = 'integer'),
            credit_micros INTEGER NOT NULL CHECK (typeof(credit_micros) = 'integer'),
            lines INTEGER NOT NULL,
            PRIMARY KEY (ledger_id, year, subject_code, month)) WITHOUT ROWID)"),
        QStringLiteral("INSERT INTO acct_book_sums (%1, debit_micros, credit_micros, lines) "
                       "SELECT v.ledger_id, v.year, e.subject_code, v.month, SUM(e.debit_micros), "
                       "SUM(e.credit_micros), COUNT(*) FROM acct_vouchers v JOIN acct_voucher_entries e "
                       "ON e.voucher_id = v.id WHERE v.status IN (%2) "
                       "GROUP BY v.ledger_id, v.year, e.subject_code, v.month")
            .arg(kBookSumsKey, inBooks),
        QStringLiteral("CREATE TRIGGER acct_book_sums_line_added AFTER INSERT ON acct_voucher_entries "
                       "BEGIN %1 END")
            .arg(bookSumsAddLine(QStringLiteral("NEW"))),
        QStringLiteral("CREATE TRIGGER acct_book_sums_line_removed AFTER DELETE ON acct_voucher_entries "
                       "BEGIN %1 END")
            .arg(bookSumsTakeLine(QStringLiteral("OLD"))),
        QStringLiteral("CREATE TRIGGER acct_book_sums_line_changed AFTER UPDATE ON acct_voucher_entries "
                       "BEGIN %1 %2 END")
            .arg(bookSumsTakeLine(QStringLiteral("OLD")), bookSumsAddLine(QStringLiteral("NEW"))),
        // Lines already there when their voucher comes (a restore may put rows back in any order).
        QStringLiteral("CREATE TRIGGER acct_book_sums_voucher_added AFTER INSERT ON acct_vouchers "
                       "WHEN NEW.status IN (%1) BEGIN %2 END")
            .arg(inBooks, bookSumsAddVoucher(QStringLiteral("NEW"))),
        // The lines go first, while their voucher still tells their key.
        QStringLiteral("CREATE TRIGGER acct_book_sums_voucher_removed BEFORE DELETE ON acct_vouchers "
                       "BEGIN DELETE FROM acct_voucher_entries WHERE voucher_id = OLD.id; END"),
        QStringLiteral("CREATE TRIGGER acct_book_sums_voucher_left "
                       "AFTER UPDATE OF status, ledger_id, year, month ON acct_vouchers "
                       "WHEN OLD.status IN (%1) AND NOT %2 BEGIN %3 END")
            .arg(inBooks, stays, bookSumsTakeVoucher(QStringLiteral("OLD"))),
        QStringLiteral("CREATE TRIGGER acct_book_sums_voucher_entered "
                       "AFTER UPDATE OF status, ledger_id, year, month ON acct_vouchers "
                       "WHEN NEW.status IN (%1) AND NOT %2 BEGIN %3 END")
            .arg(inBooks, stays, bookSumsAddVoucher(QStringLiteral("NEW"))),
    };
}

// Every line carries its voucher's ledger (acct_voucher_entries.ledger_id), so that a ledger's books
// start from its own lines. The writers give it; a line written without it, or with another, takes
// its voucher's, and the lines of a voucher follow it when it comes after them (a restore puts rows
// back in any order) or moves.
QStringList entryLedgerSchema() {
    const QString fromVoucher =
        QStringLiteral("(SELECT v.ledger_id FROM acct_vouchers v WHERE v.id = NEW.voucher_id)");
    const QString lineTakesItsVoucher =
        QStringLiteral(
            "WHEN NEW.ledger_id IS NOT %1 AND EXISTS (SELECT 1 FROM acct_vouchers v WHERE v.id = "
            "NEW.voucher_id) BEGIN UPDATE acct_voucher_entries SET ledger_id = %1 WHERE id = NEW.id; END")
            .arg(fromVoucher);
    return {
        // A line's ledger changing moves nothing in the sums: they follow the voucher's.
        QStringLiteral("DROP TRIGGER IF EXISTS acct_book_sums_line_changed"),
        QStringLiteral("CREATE TRIGGER acct_book_sums_line_changed "
                       "AFTER UPDATE OF voucher_id, subject_code, debit_micros, credit_micros "
                       "ON acct_voucher_entries BEGIN %1 %2 END")
            .arg(bookSumsTakeLine(QStringLiteral("OLD")), bookSumsAddLine(QStringLiteral("NEW"))),
        QStringLiteral("ALTER TABLE acct_voucher_entries ADD COLUMN ledger_id INTEGER"),
        QStringLiteral("UPDATE acct_voucher_entries SET ledger_id = (SELECT v.ledger_id FROM acct_vouchers v "
                       "WHERE v.id = acct_voucher_entries.voucher_id)"),
        // A subject's journal and the chart's counts of lines start from the ledger's lines of that
        // subject, not from the subject's lines of every ledger, and read them from the index alone.
        QStringLiteral("DROP INDEX IF EXISTS acct_voucher_entries_subject"),
        QStringLiteral("CREATE INDEX acct_voucher_entries_ledger ON acct_voucher_entries(ledger_id, "
                       "subject_code, voucher_id, position, debit_micros, credit_micros, summary)"),
        QStringLiteral(
            "CREATE TRIGGER acct_voucher_entries_ledger_added AFTER INSERT ON acct_voucher_entries ") +
            lineTakesItsVoucher,
        QStringLiteral("CREATE TRIGGER acct_voucher_entries_ledger_moved "
                       "AFTER UPDATE OF voucher_id, ledger_id ON acct_voucher_entries ") +
            lineTakesItsVoucher,
        QStringLiteral(
            "CREATE TRIGGER acct_voucher_entries_ledger_of_voucher_added AFTER INSERT ON acct_vouchers "
            "BEGIN UPDATE acct_voucher_entries SET ledger_id = NEW.ledger_id "
            "WHERE voucher_id = NEW.id AND ledger_id IS NOT NEW.ledger_id; END"),
        QStringLiteral("CREATE TRIGGER acct_voucher_entries_ledger_of_voucher_moved "
                       "AFTER UPDATE OF ledger_id ON acct_vouchers "
                       "BEGIN UPDATE acct_voucher_entries SET ledger_id = NEW.ledger_id "
                       "WHERE voucher_id = NEW.id AND ledger_id IS NOT NEW.ledger_id; END"),
    };
}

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
        // 3: the set-up (scale, filing, register forms, start period), subject kinds and texts, the
        // opening balances, the audit log; charts seeded before gain the extension subjects, and
        // voucher numbers take the month ("记-0001" becomes "记-202603-0001").
        {
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN registered_capital_micros INTEGER NOT NULL "
                           "DEFAULT 0"),
            QStringLiteral(
                "ALTER TABLE acct_profiles ADD COLUMN monthly_sales_micros INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN filed INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN filed_at TEXT NOT NULL DEFAULT ''"),
            // A JSON array of the register names, in the order chosen.
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN basic_forms TEXT NOT NULL DEFAULT '[]'"),
            // 0: not given.
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN start_year INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN start_month INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE acct_profiles ADD COLUMN updated_at TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE acct_subjects ADD COLUMN sub_category TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE acct_subjects ADD COLUMN description TEXT NOT NULL DEFAULT ''"),
            QStringLiteral(
                "UPDATE acct_subjects SET sub_category = CASE WHEN code IN ('501', '511', '31') THEN "
                "'PL_INCOME' WHEN code = '503' THEN 'PL_TAX' ELSE 'PL_COST' END WHERE category = 'PL'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'103', '其他货币资金', '', 1, 'DEBIT', 'ASSET', 0, 1, 1, "
                "'本科目核算个体户除现金、银行存款以外的其他货币资金，如微信商户、支付宝商户等第三方收付款账"
                "户的余额增减变动及结存情况。' FROM acct_profiles WHERE chart_seeded = 1 AND book_type = "
                "'FULL'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'10301', '微信商户', '103', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户微信商户账户的收付款与余额增减变动情况。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'FULL'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'10302', '支付宝商户', '103', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户支付宝商户账户的收付款与余额增减变动情况。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'FULL'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'10303', '微信个人账户', '103', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户收进微信个人账户、尚未提现到银行的款项。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'FULL'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'10304', '支付宝个人账户', '103', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户收进支付宝个人账户、尚未提现到银行的款项。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'FULL'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'07', '其他货币资金', '', 1, 'DEBIT', 'ASSET', 0, 1, 1, "
                "'本科目核算个体户除现金、银行存款以外的其他货币资金，如微信商户、支付宝商户等第三方收付款账"
                "户的余额增减变动及结存情况。' FROM acct_profiles WHERE chart_seeded = 1 AND book_type = "
                "'SIMPLE'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'0701', '微信商户', '07', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户微信商户账户的收付款与余额增减变动情况。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'SIMPLE'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'0702', '支付宝商户', '07', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户支付宝商户账户的收付款与余额增减变动情况。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'SIMPLE'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'0703', '微信个人账户', '07', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户收进微信个人账户、尚未提现到银行的款项。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'SIMPLE'"),
            QStringLiteral(
                "INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                "direction, category, is_leaf, is_active, is_system, description) SELECT ledger_id, "
                "'0704', '支付宝个人账户', '07', 2, 'DEBIT', 'ASSET', 1, 1, 1, "
                "'本科目核算个体户收进支付宝个人账户、尚未提现到银行的款项。' FROM acct_profiles WHERE "
                "chart_seeded = 1 AND book_type = 'SIMPLE'"),
            // One row per subject with a balance at the start of the year; amounts in millionths of a
            // yuan, whole cents.
            QStringLiteral(R"(CREATE TABLE acct_openings (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                subject_code TEXT NOT NULL,
                debit_micros INTEGER NOT NULL DEFAULT 0,
                credit_micros INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY (ledger_id, year, subject_code)))"),
            // actor: the acting user's phone, masked when written.
            QStringLiteral(R"(CREATE TABLE acct_audit_logs (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                actor_user_id INTEGER NOT NULL DEFAULT 0,
                actor TEXT NOT NULL DEFAULT '',
                action TEXT NOT NULL,
                target_type TEXT NOT NULL DEFAULT '',
                target_id TEXT NOT NULL DEFAULT '',
                detail TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX acct_audit_logs_ledger ON acct_audit_logs(ledger_id, id)"),
            QStringLiteral(
                "UPDATE acct_vouchers SET voucher_no = '记-' || printf('%04d%02d', year, month) || "
                "substr(voucher_no, 2) WHERE voucher_no GLOB '记-[0-9][0-9][0-9][0-9]'"),
        },
        // 4: the ledger's own subject pairings; the partner lists are JSON arrays of codes in their
        // order.
        {
            QStringLiteral(R"(CREATE TABLE acct_subject_pairings (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                code TEXT NOT NULL,
                debit_partners TEXT NOT NULL DEFAULT '[]',
                credit_partners TEXT NOT NULL DEFAULT '[]',
                reason TEXT NOT NULL DEFAULT '',
                updated_at TEXT NOT NULL,
                PRIMARY KEY (ledger_id, code)))"),
        },
        // 5: the archive packages exported, one row per completely sent whole-year package; the
        // account deletion asks whether each year's books were exported after their last change.
        {
            QStringLiteral(R"(CREATE TABLE acct_archive_exports (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                exported_at TEXT NOT NULL))"),
            QStringLiteral(
                "CREATE INDEX acct_archive_exports_ledger ON acct_archive_exports(ledger_id, year)"),
        },
        // 6: hand-made register rows and their corrections; rows of the simple books carry no
        // direction. A correction is a new row pointing at the one it corrects, which keeps the time
        // it was corrected. SQLite cannot change a CHECK, so the table is rebuilt.
        {
            QStringLiteral(R"(CREATE TABLE acct_register_rows_next (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                book TEXT NOT NULL,
                entry_date TEXT NOT NULL,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                summary TEXT NOT NULL DEFAULT '',
                amount_micros INTEGER NOT NULL,
                direction TEXT NOT NULL CHECK (direction IN ('INCOME', 'EXPENSE', '')),
                source TEXT NOT NULL,
                record_id INTEGER,
                attachment_id INTEGER,
                correct_of INTEGER,
                corrected_at TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL,
                updated_at TEXT NOT NULL))"),
            QStringLiteral(
                "INSERT INTO acct_register_rows_next (id, ledger_id, book, entry_date, year, month, summary, "
                "amount_micros, direction, source, record_id, attachment_id, created_at, updated_at) "
                "SELECT id, ledger_id, book, entry_date, year, month, summary, amount_micros, direction, "
                "source, record_id, attachment_id, created_at, updated_at FROM acct_register_rows"),
            QStringLiteral("DROP TABLE acct_register_rows"),
            QStringLiteral("ALTER TABLE acct_register_rows_next RENAME TO acct_register_rows"),
            QStringLiteral("CREATE INDEX acct_register_rows_ledger ON acct_register_rows(ledger_id, book, "
                           "entry_date)"),
            QStringLiteral("CREATE UNIQUE INDEX acct_register_rows_record ON acct_register_rows(ledger_id, "
                           "record_id) WHERE source = 'record' AND record_id IS NOT NULL"),
            QStringLiteral(
                "CREATE UNIQUE INDEX acct_register_rows_correction ON acct_register_rows(correct_of) "
                "WHERE correct_of IS NOT NULL"),
        },
        // 7: what a voucher carries through its life (the voucher it reverses, when it was posted, the
        // service's remark) and who bound each attachment ("record": the record's draft).
        {
            QStringLiteral("ALTER TABLE acct_vouchers ADD COLUMN reversal_of INTEGER"),
            QStringLiteral("ALTER TABLE acct_vouchers ADD COLUMN posted_at TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE acct_vouchers ADD COLUMN remark TEXT NOT NULL DEFAULT ''"),
            QStringLiteral(
                "ALTER TABLE acct_voucher_attachments ADD COLUMN source TEXT NOT NULL DEFAULT 'voucher'"),
        },
        // 8: the judge's marks on a row of the category map: whether it is AI work, its source, reason,
        // confidence (NULL when none) and legal basis (a JSON array of texts).
        {
            QStringLiteral("ALTER TABLE acct_category_maps ADD COLUMN is_ai INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE acct_category_maps ADD COLUMN ai_source TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE acct_category_maps ADD COLUMN ai_reason TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE acct_category_maps ADD COLUMN ai_confidence REAL"),
            QStringLiteral("ALTER TABLE acct_category_maps ADD COLUMN ai_basis TEXT NOT NULL DEFAULT '[]'"),
            // A third-tier ledger whose category-to-register map was seeded once.
            QStringLiteral(R"(CREATE TABLE acct_category_book_seeds (
                ledger_id INTEGER PRIMARY KEY REFERENCES ledgers(id) ON DELETE CASCADE))"),
        },
        // 9: the reports a month's close kept, the years carried forward and the two figures of the
        // reports entered per year (amounts in millionths of a yuan, whole cents). Rows as JSON arrays.
        {
            QStringLiteral(R"(CREATE TABLE acct_report_snapshots (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                report_type TEXT NOT NULL,
                rows_json TEXT NOT NULL DEFAULT '[]',
                unclassified_json TEXT NOT NULL DEFAULT '[]',
                created_at TEXT NOT NULL DEFAULT '',
                PRIMARY KEY (ledger_id, year, month, report_type)))"),
            QStringLiteral(R"(CREATE TABLE acct_year_closings (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                voucher_id INTEGER NOT NULL DEFAULT 0,
                closed_at TEXT NOT NULL DEFAULT '',
                PRIMARY KEY (ledger_id, year)))"),
            QStringLiteral(R"(CREATE TABLE acct_report_inputs (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                loss_compensation_micros INTEGER NOT NULL DEFAULT 0,
                overdue_loss_micros INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY (ledger_id, year)))"),
        },
        // 10: the invoice register and the register of tax-payment certificates. Amounts in millionths
        // of a yuan, whole cents; an entry is voided, never deleted; attachment_id names a row of the
        // attachment module, whose voucher_ref_count counts it.
        {
            QStringLiteral(R"(CREATE TABLE acct_invoices (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                entry_date TEXT NOT NULL,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                no TEXT NOT NULL,
                amount_micros INTEGER NOT NULL,
                tax_micros INTEGER NOT NULL DEFAULT 0,
                direction TEXT NOT NULL CHECK (direction IN ('开票', '收票')),
                partner TEXT NOT NULL DEFAULT '',
                tax_type TEXT NOT NULL DEFAULT '',
                period TEXT NOT NULL DEFAULT '',
                attachment_id INTEGER,
                voided INTEGER NOT NULL DEFAULT 0,
                void_reason TEXT NOT NULL DEFAULT '',
                voided_at TEXT NOT NULL DEFAULT '',
                source TEXT NOT NULL CHECK (source IN ('manual', 'import')),
                created_at TEXT NOT NULL))"),
            QStringLiteral(
                "CREATE INDEX acct_invoices_ledger ON acct_invoices(ledger_id, year, month, entry_date)"),
            QStringLiteral(R"(CREATE TABLE acct_tax_payments (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                entry_date TEXT NOT NULL,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                no TEXT NOT NULL DEFAULT '',
                amount_micros INTEGER NOT NULL,
                tax_micros INTEGER NOT NULL DEFAULT 0,
                direction TEXT NOT NULL DEFAULT '',
                partner TEXT NOT NULL DEFAULT '',
                tax_type TEXT NOT NULL,
                period TEXT NOT NULL DEFAULT '',
                attachment_id INTEGER,
                voided INTEGER NOT NULL DEFAULT 0,
                void_reason TEXT NOT NULL DEFAULT '',
                voided_at TEXT NOT NULL DEFAULT '',
                source TEXT NOT NULL CHECK (source IN ('manual', 'import')),
                created_at TEXT NOT NULL))"),
            QStringLiteral(
                "CREATE INDEX acct_tax_payments_ledger ON acct_tax_payments(ledger_id, year, entry_date)"),
        },
        // 11: fixed-asset cards and their monthly depreciation. A disposal and a month of depreciation
        // name the voucher that carries them, so deleting or reversing it undoes them. Amounts are
        // whole cents in millionths; the residual rate in ten-thousandths.
        {
            QStringLiteral(R"(CREATE TABLE acct_fixed_assets (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                original_micros INTEGER NOT NULL,
                start_date TEXT NOT NULL,
                useful_life INTEGER NOT NULL,
                residual_rate_e4 INTEGER NOT NULL,
                method TEXT NOT NULL DEFAULT 'straight_line',
                opening_accumulated_micros INTEGER NOT NULL DEFAULT 0,
                opening_months INTEGER NOT NULL DEFAULT 0,
                disposed INTEGER NOT NULL DEFAULT 0,
                dispose_type TEXT NOT NULL DEFAULT '',
                dispose_date TEXT NOT NULL DEFAULT '',
                dispose_income_micros INTEGER NOT NULL DEFAULT 0,
                dispose_expense_micros INTEGER NOT NULL DEFAULT 0,
                dispose_voucher_id INTEGER,
                created_at TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral("CREATE INDEX acct_fixed_assets_ledger ON acct_fixed_assets(ledger_id, id)"),
            QStringLiteral(R"(CREATE TABLE acct_fixed_asset_periods (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                asset_id INTEGER NOT NULL REFERENCES acct_fixed_assets(id) ON DELETE CASCADE,
                period TEXT NOT NULL,
                amount_micros INTEGER NOT NULL,
                accumulated_micros INTEGER NOT NULL,
                net_value_micros INTEGER NOT NULL,
                voucher_id INTEGER,
                UNIQUE (asset_id, period)))"),
            QStringLiteral(
                "CREATE INDEX acct_fixed_asset_periods_voucher ON acct_fixed_asset_periods(voucher_id)"),
        },
        // 12: the tax adjustment's item amounts of a year (whole cents in millionths; the deduction
        // negative). A year without rows has every amount 0.
        {
            QStringLiteral(R"(CREATE TABLE acct_tax_adjustments (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                code TEXT NOT NULL,
                amount_micros INTEGER NOT NULL,
                PRIMARY KEY (ledger_id, year, code)))"),
        },
        // 13: the voucher list of a month, or of a whole year, read a page at a time in its order
        // without sorting the year's vouchers.
        {
            QStringLiteral("CREATE INDEX acct_vouchers_month_order ON acct_vouchers(ledger_id, year, month, "
                           "voucher_date, voucher_no, id)"),
            QStringLiteral(
                "CREATE INDEX acct_vouchers_year_order ON acct_vouchers(ledger_id, year, voucher_date, "
                "voucher_no, id)"),
        },
        // 14: the books read a year's vouchers that are in the books in one indexed query.
        {
            QStringLiteral(
                "CREATE INDEX acct_vouchers_ledger_year_status ON acct_vouchers(ledger_id, year, status)"),
        },
        // 15: the bank reconciliation statements, one per ledger and month (items: a JSON array of
        // {type, amount} with the amounts as sent; balances in millionths of a yuan, whole cents), and
        // the archive ledger, one record per ledger, year, kind and month (0 unless monthly); records
        // are never deleted, a destruction request only marks them.
        {
            QStringLiteral(R"(CREATE TABLE acct_bank_reconciliations (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
                book_balance_micros INTEGER NOT NULL DEFAULT 0,
                bank_balance_micros INTEGER NOT NULL DEFAULT 0,
                items TEXT NOT NULL DEFAULT '[]',
                saved_at TEXT NOT NULL,
                PRIMARY KEY (ledger_id, year, month)))"),
            QStringLiteral(R"(CREATE TABLE acct_archive_records (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                kind TEXT NOT NULL,
                month INTEGER NOT NULL DEFAULT 0,
                title TEXT NOT NULL,
                scope TEXT NOT NULL DEFAULT '',
                keep_until TEXT NOT NULL,
                status TEXT NOT NULL DEFAULT 'KEPT',
                attachment_count INTEGER NOT NULL DEFAULT 0,
                missing_attachments INTEGER NOT NULL DEFAULT 0,
                destroy_reason TEXT NOT NULL DEFAULT '',
                appraisal_conclusion TEXT NOT NULL DEFAULT '',
                appraiser TEXT NOT NULL DEFAULT '',
                appraisal_date TEXT NOT NULL DEFAULT '',
                destroy_requested_at TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL,
                updated_at TEXT NOT NULL,
                UNIQUE (ledger_id, year, kind, month)))"),
        },
        // 16: the compliance reminders marked done, one row per ledger and code; the first marking
        // stays.
        {
            QStringLiteral(R"(CREATE TABLE acct_reminders_done (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                code TEXT NOT NULL,
                done_at TEXT NOT NULL,
                PRIMARY KEY (ledger_id, code)))"),
        },
        // 17: the archive handovers with the records each handed over, in the order they were picked.
        {
            QStringLiteral(R"(CREATE TABLE acct_handovers (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                receipt_no TEXT NOT NULL,
                handover_date TEXT NOT NULL,
                handover_person TEXT NOT NULL,
                receiver TEXT NOT NULL,
                supervisor TEXT NOT NULL,
                handover_unit TEXT NOT NULL DEFAULT '',
                receiver_unit TEXT NOT NULL DEFAULT '',
                remark TEXT NOT NULL DEFAULT '',
                created_at TEXT NOT NULL,
                UNIQUE (ledger_id, receipt_no)))"),
            QStringLiteral(R"(CREATE TABLE acct_handover_archives (
                handover_id INTEGER NOT NULL REFERENCES acct_handovers(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                archive_id INTEGER NOT NULL,
                PRIMARY KEY (handover_id, position)))"),
        },
        // 18: the backups of a ledger's books; the file is an artefact that lives until deleted.
        {
            QStringLiteral(R"(CREATE TABLE acct_backups (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                artefact_id INTEGER NOT NULL,
                title TEXT NOT NULL,
                file_name TEXT NOT NULL,
                size_bytes INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX acct_backups_ledger ON acct_backups(ledger_id, id)"),
        },
        // 19: the library counts the register entries that hold each attachment when it lists them.
        {
            QStringLiteral("CREATE INDEX acct_invoices_attachment ON acct_invoices(attachment_id) "
                           "WHERE attachment_id IS NOT NULL"),
            QStringLiteral("CREATE INDEX acct_tax_payments_attachment ON acct_tax_payments(attachment_id) "
                           "WHERE attachment_id IS NOT NULL"),
        },
        // 20: the sums the books read, per ledger, year, subject and month.
        bookSumsSchema(),
        // 21: the taxable-income snapshots of simple books' closed months, kept before their hand
        // rows counted, are checked once against the books at the next start (then the queue is
        // empty for good).
        {
            QStringLiteral(R"(CREATE TABLE acct_snapshot_rechecks (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL,
                PRIMARY KEY (ledger_id, year, month)))"),
            QStringLiteral("INSERT INTO acct_snapshot_rechecks (ledger_id, year, month) "
                           "SELECT s.ledger_id, s.year, s.month FROM acct_report_snapshots s "
                           "JOIN acct_profiles p ON p.ledger_id = s.ledger_id "
                           "WHERE p.book_type = 'SIMPLE' AND s.report_type = 'TAXABLE_INCOME'"),
        },
        // 22: the long books start from what they show. A subject's journal reads that subject's
        // lines (then each line's voucher by its id) instead of every line of the year; a month's
        // detail reads its vouchers' heads from the index alone, its month's entries side by side,
        // instead of a row of the table for each voucher scattered over the year's.
        {
            QStringLiteral("CREATE INDEX acct_voucher_entries_subject ON acct_voucher_entries(subject_code, "
                           "voucher_id)"),
            QStringLiteral("CREATE INDEX acct_vouchers_month_heads ON acct_vouchers(ledger_id, year, month, "
                           "status, voucher_no, voucher_date, source, reversal_of, posted_at, summary)"),
        },
        // 23: a month's detail reads its vouchers' heads in booking order (date, posting time, id),
        // so its lines come sorted, and each voucher's lines from the index alone (the index by
        // voucher made whole), not a row of the table for each line; the two take the place of the
        // heads index of step 22 and the plain index by voucher.
        {
            QStringLiteral("DROP INDEX IF EXISTS acct_vouchers_month_heads"),
            QStringLiteral("DROP INDEX IF EXISTS acct_voucher_entries_voucher"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS acct_voucher_entries_lines ON acct_voucher_entries("
                           "voucher_id, position, subject_code, debit_micros, credit_micros, summary)"),
            QStringLiteral(
                "CREATE INDEX IF NOT EXISTS acct_vouchers_book_order ON acct_vouchers(ledger_id, "
                "year, month, voucher_date, posted_at, id, status, voucher_no, source, reversal_of, "
                "summary)"),
        },
        // 24: the audit rows an older release wrote of a voucher without its subjects get them from the
        // voucher they name (by id for a voucher's own rows, by its number for the rows of a disposal
        // or a carry forward), so the subject filter finds them; a deleted voucher names none. The
        // months an older release closed before the books' start are queued: the service removes
        // them, with a line in its log, before its first request.
        {
            QStringLiteral(
                "WITH rows AS (SELECT id, ledger_id, target_type, target_id, detail, "
                "CASE WHEN instr(detail, 'voucher_no=') > 0 THEN substr(detail, instr(detail, 'voucher_no=') + 11) "
                "END AS rest FROM acct_audit_logs WHERE instr(detail, 'subjects=') = 0 "
                "AND action <> 'VOUCHER_DELETE'), "
                "numbered AS (SELECT id, ledger_id, target_type, target_id, CASE WHEN rest IS NULL THEN NULL "
                "WHEN instr(rest, ';') > 0 THEN substr(rest, 1, instr(rest, ';') - 1) ELSE rest END AS voucher_no "
                "FROM rows), "
                "named AS (SELECT n.id AS audit_id, COALESCE("
                "(SELECT v.id FROM acct_vouchers v WHERE n.target_type = 'voucher' AND v.ledger_id = n.ledger_id "
                "AND v.id = CAST(n.target_id AS INTEGER) AND (n.voucher_no IS NULL OR v.voucher_no = n.voucher_no)), "
                "(SELECT v.id FROM acct_vouchers v WHERE n.voucher_no IS NOT NULL AND v.ledger_id = n.ledger_id "
                "AND v.voucher_no = n.voucher_no ORDER BY v.id LIMIT 1)) AS voucher_id FROM numbered n), "
                "codes AS (SELECT audit_id, (SELECT group_concat(DISTINCT trim(e.subject_code)) "
                "FROM acct_voucher_entries e WHERE e.voucher_id = named.voucher_id AND trim(e.subject_code) <> '') "
                "AS subjects FROM named WHERE voucher_id IS NOT NULL) "
                "UPDATE acct_audit_logs SET detail = detail || CASE WHEN detail = '' THEN '' ELSE ';' END "
                "|| 'subjects=' || codes.subjects FROM codes "
                "WHERE acct_audit_logs.id = codes.audit_id AND codes.subjects IS NOT NULL"),
            QStringLiteral(R"(CREATE TABLE acct_close_removals (
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                year INTEGER NOT NULL,
                month INTEGER NOT NULL,
                PRIMARY KEY (ledger_id, year, month)))"),
            QStringLiteral("INSERT INTO acct_close_removals (ledger_id, year, month) "
                           "SELECT c.ledger_id, c.year, c.month FROM acct_periods c "
                           "JOIN acct_profiles p ON p.ledger_id = c.ledger_id "
                           "WHERE c.closed <> 0 AND p.start_year > 0 AND (c.year < p.start_year OR "
                           "(c.year = p.start_year AND c.month < p.start_month))"),
        },
        // 25: the voucher lines carry their ledger, filled once from their vouchers; the journal and
        // the counts of lines read a ledger's lines from the index that starts with it.
        entryLedgerSchema(),
    };
}

}  // namespace

MOSS_MODULE_SCHEMA("acct", acctSchema)
