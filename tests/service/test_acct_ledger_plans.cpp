#include "acct_older_schema.h"
#include "base/result_codes.h"
#include "service/acct/store/backup_store.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <sqlite3.h>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <cstring>
#include <mutex>

// The books of one ledger never walk another's rows: on a file of several ledgers, every statement
// the books, the chart and the vouchers run starts from that ledger's rows (an index that begins with
// the ledger, or the lines of one of its vouchers), as SQLite's own plan of it shows; and a folder of
// the release before gives its lines their ledger once, its replies unchanged.
namespace {

// The statements the service's connections run while a test watches, each once, with its values.
struct Watched {
    std::mutex mutex;
    bool on = false;
    QStringList texts;
    QStringList expanded;
};

Watched& watched() {
    static Watched w;
    return w;
}

int onStatement(unsigned type, void*, void* statement, void* text) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* sql = static_cast<const char*>(text);
    // A trigger's statements come as "-- TRIGGER name"; their plans are looked at by hand.
    if (std::strncmp(sql, "--", 2) == 0) return 0;
    Watched& w = watched();
    const std::lock_guard lock(w.mutex);
    if (!w.on || w.texts.contains(QString::fromUtf8(sql))) return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (!expanded) return 0;
    w.texts.append(QString::fromUtf8(sql));
    w.expanded.append(QString::fromUtf8(expanded));
    sqlite3_free(expanded);
    return 0;
}

// Every connection opened from here on reports its statements.
int watchConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

using AutoExtension = void (*)();

}  // namespace

class TestAcctLedgerPlans : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    std::optional<ServiceHarness> restarted_;
    struct Books {
        ServiceHarness::User user;
        qint64 ledger = 0;
    };
    std::vector<Books> books_;

    ServiceHarness& service() { return restarted_ ? *restarted_ : *service_; }
    ServiceReply post(const Books& books, const QString& path, Json body) {
        body["phone"] = books.user.phone.toStdString();
        body["ledger_id"] = books.ledger;
        return service().post(QStringLiteral("/mosstally/api/acct/") + path, body, books.user.token);
    }
    ServiceReply get(const Books& books, const QString& path, QList<std::pair<QString, QString>> query = {}) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), books.user.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(books.ledger));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service().get(
            QStringLiteral("/mosstally/api/acct/") + path + u'?' + q.toString(QUrl::FullyEncoded),
            books.user.token);
    }
    // A posted voucher of two lines ("更正" in the summary spares it the attachment rule).
    qint64 posted(const Books& books, const char* day, const char* debit, const char* credit, double amount) {
        const QStringList parts = QString::fromLatin1(day).split(u'-');
        const auto line = [](const char* code, double debitAmount, double creditAmount) {
            return Json{{"summary", "更正登记"},
                        {"subject_code", code},
                        {"debit", debitAmount},
                        {"credit", creditAmount}};
        };
        const ServiceReply saved =
            post(books, QStringLiteral("voucher/save"),
                 Json{{"voucher_id", nullptr},
                      {"voucher_date", day},
                      {"year", parts[0].toInt()},
                      {"month", parts[1].toInt()},
                      {"entries", Json::array({line(debit, amount, 0), line(credit, 0, amount)})}});
        const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);
        if (post(books, QStringLiteral("voucher/submit"), Json{{"voucher_id", id}}).code() != codes::kOk)
            return 0;
        if (post(books, QStringLiteral("voucher/post"), Json{{"voucher_id", id}}).code() != codes::kOk)
            return 0;
        return id;
    }
    static QList<std::pair<QString, QString>> period(const char* year, const char* month = nullptr) {
        QList<std::pair<QString, QString>> q{{QStringLiteral("year"), QString::fromLatin1(year)}};
        if (month) q.append({QStringLiteral("month"), QString::fromLatin1(month)});
        return q;
    }
    static QList<std::pair<QString, QString>> journal(const char* code) {
        return period("2026") << std::pair{QStringLiteral("subject_code"), QString::fromLatin1(code)};
    }

    // What the books of `books` answer: each book of the year and of March, the journals of a leaf
    // and of a parent, and the chart with its counts of lines, as bytes.
    QList<QByteArray> readBooks(const Books& books) {
        QList<QByteArray> out;
        for (const char* book : {"general", "trial-balance", "detail"}) {
            out << get(books, QStringLiteral("book/") + QLatin1String(book), period("2026")).raw;
            out << get(books, QStringLiteral("book/") + QLatin1String(book), period("2026", "3")).raw;
        }
        out << get(books, QStringLiteral("book/journal"), journal("101")).raw;
        out << get(books, QStringLiteral("book/journal"), journal("103")).raw;
        out << get(books, QStringLiteral("subjects")).raw;
        return out;
    }

    // The lines whose ledger is not their voucher's.
    int linesOffTheirLedger(Database& db) {
        return db
            .value(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_entries e LEFT JOIN acct_vouchers v ON "
                                  "v.id = e.voucher_id WHERE e.ledger_id IS NOT v.ledger_id"))
            .toInt();
    }

    // Why the plan of `sql` walks rows of other ledgers, or "" when every table it reads is reached
    // by the ledger (an index or key that begins with ledger_id), by a voucher (voucher_id) or by a
    // row's own id.
    QString planProblem(const QString& sql) {
        // Aliases to their tables, so a loop of the plan names its table.
        QHash<QString, QString> tables;
        static const QRegularExpression named(
            QStringLiteral(R"((?:FROM|JOIN|UPDATE|INTO)\s+(acct_\w+)(?:\s+(?:AS\s+)?(\w+))?)"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto it = named.globalMatch(sql); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            tables.insert(m.captured(1), m.captured(1));
            if (!m.captured(2).isEmpty()) tables.insert(m.captured(2), m.captured(1));
        }
        static const QRegularExpression loop(QStringLiteral(
            R"(^(SCAN|SEARCH) (\w+)(?: USING (?:COVERING )?(?:INDEX (\w+)|INTEGER PRIMARY KEY|PRIMARY KEY))?(?: \((\w+)[=<>])?)"));
        QSqlQuery plan = service().db().run(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList lines;
        QString problem;
        while (plan.next()) {
            const QString detail = plan.value(3).toString();
            lines << detail;
            const QRegularExpressionMatch m = loop.match(detail);
            if (!m.hasMatch() || !problem.isEmpty()) continue;
            const QString table = tables.value(m.captured(2));
            if (!table.startsWith(u"acct_")) continue;
            const QString first = m.captured(4);
            if (m.captured(1) == u"SCAN" ||
                !(first == u"ledger_id" || first == u"voucher_id" || first == u"rowid"))
                problem = QStringLiteral("reads %1 by %2")
                              .arg(table, first.isEmpty() ? QStringLiteral("a scan") : first);
        }
        return problem.isEmpty() ? QString() : problem + u'\n' + sql + u'\n' + lines.join(u'\n');
    }

private slots:
    void initTestCase() {
        QCOMPARE(sqlite3_auto_extension(reinterpret_cast<AutoExtension>(watchConnection)), SQLITE_OK);
    }
    void cleanupTestCase() {
        sqlite3_cancel_auto_extension(reinterpret_cast<AutoExtension>(watchConnection));
    }

    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        service_->clock().set(QDateTime(QDate(2026, 3, 25), QTime(10, 0)));
        // Three ledgers of the same books, the one looked at in the middle.
        books_.clear();
        for (int n = 0; n < 3; ++n) {
            Books books;
            books.user = service_->addUser(QStringLiteral("1380000000%1").arg(n + 1));
            books.ledger = service_->businessLedgerWithFullBooks(books.user);
            accounting::store::ensureChart(service_->db(), books.ledger, accounting::BookType::full);
            QVERIFY(posted(books, "2026-02-10", "101", "501", 200 + n) > 0);
            QVERIFY(posted(books, "2026-03-05", "504", "101", 30.5) > 0);
            QVERIFY(posted(books, "2026-03-06", "10301", "501", 12) > 0);
            const qint64 wrong = posted(books, "2026-03-07", "504", "10302", 8);
            QCOMPARE(post(books, QStringLiteral("voucher/reverse"),
                          Json{{"voucher_id", wrong}, {"reason", "录错"}})
                         .code(),
                     codes::kOk);
            books_.push_back(books);
        }
    }
    void cleanup() {
        restarted_.reset();
        service_.reset();
        environment_.reset();
        const std::lock_guard lock(watched().mutex);
        watched().on = false;
        watched().texts.clear();
        watched().expanded.clear();
    }

    void everyStatementStartsFromItsLedger() {
        const Books& books = books_[1];
        {
            const std::lock_guard lock(watched().mutex);
            watched().on = true;
        }
        readBooks(books);
        // The in-use counts: disabling a subject with lines, a child under one, a child made and
        // deleted under one without.
        QCOMPARE(post(books, QStringLiteral("subject/save"),
                      Json{{"code", "101"}, {"name", "现金"}, {"is_active", false}})
                     .code(),
                 codes::kSubjectInUse);
        QCOMPARE(post(books, QStringLiteral("subject/save"),
                      Json{{"code", "50401"}, {"name", "房租"}, {"parent_code", "504"}})
                     .code(),
                 codes::kSubjectInUse);
        QCOMPARE(post(books, QStringLiteral("subject/save"),
                      Json{{"code", "10201"}, {"name", "基本户"}, {"parent_code", "102"}})
                     .code(),
                 codes::kOk);
        QCOMPARE(post(books, QStringLiteral("subject/delete"), Json{{"code", "10201"}}).code(), codes::kOk);
        // A voucher's life: saved, changed, submitted, posted, reversed; a draft deleted.
        const qint64 id = posted(books, "2026-03-20", "102", "101", 5);
        QVERIFY(id > 0);
        QCOMPARE(post(books, QStringLiteral("voucher/reverse"), Json{{"voucher_id", id}, {"reason", "录错"}})
                     .code(),
                 codes::kOk);
        QCOMPARE(get(books, QStringLiteral("voucher"), {{QStringLiteral("voucher_id"), QString::number(id)}})
                     .code(),
                 codes::kOk);
        QCOMPARE(get(books, QStringLiteral("vouchers"), period("2026", "3")).code(), codes::kOk);
        QStringList statements;
        {
            const std::lock_guard lock(watched().mutex);
            watched().on = false;
            statements = watched().expanded;
        }

        QStringList problems;
        int entryStatements = 0;
        for (const QString& sql : statements) {
            if (!sql.contains(u"acct_")) continue;
            if (sql.contains(u"acct_voucher_entries")) ++entryStatements;
            if (const QString problem = planProblem(sql); !problem.isEmpty()) problems << problem;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n\n"))));
        // The journal, the counts and the voucher's lines were among them.
        QVERIFY2(entryStatements >= 5, qPrintable(statements.join(u'\n')));
        QVERIFY(std::any_of(statements.begin(), statements.end(), [](const QString& sql) {
            return sql.contains(u"INDEXED BY acct_voucher_entries_ledger");
        }));
    }

    // The plan looked at above fails a read that starts from a subject's lines of every ledger, or
    // that walks every voucher of the file.
    void plansThatWalkOtherLedgersAreCaught() {
        // The journal as it read before: a subject's lines of every ledger first, by an index that
        // begins with the subject.
        service_->db().run(
            QStringLiteral("CREATE INDEX acct_voucher_entries_by_subject ON "
                           "acct_voucher_entries(subject_code, voucher_id)"));
        const QStringList walking{
            QStringLiteral("SELECT e.position FROM acct_vouchers v JOIN acct_voucher_entries e INDEXED BY "
                           "acct_voucher_entries_by_subject ON e.voucher_id = v.id WHERE v.ledger_id = 2 AND "
                           "v.year = 2026 AND e.subject_code IN ('101', '102')"),
            QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE year = 2026"),
            QStringLiteral(
                "SELECT COUNT(*) FROM acct_voucher_entries e INDEXED BY acct_voucher_entries_ledger "
                "WHERE e.subject_code = '101'"),
        };
        for (const QString& sql : walking) QVERIFY2(!planProblem(sql).isEmpty(), qPrintable(sql));
        QCOMPARE(
            planProblem(QStringLiteral(
                "SELECT COUNT(*) FROM acct_voucher_entries WHERE ledger_id = 2 AND subject_code = '101'")),
            QString());
    }

    // Every line carries its voucher's ledger, however it was written: by the routes, straight into
    // the table without it, or before its voucher (as a restore may).
    void linesTakeTheirVouchersLedger() {
        Database& db = service_->db();
        QCOMPARE(linesOffTheirLedger(db), 0);
        const qint64 voucher =
            db.run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, "
                                  "year, month, status) VALUES (?, 'x', '2026-03-01', 2026, 3, "
                                  "'POSTED')"),
                   {books_[0].ledger})
                .lastInsertId()
                .toLongLong();
        db.run(QStringLiteral(
                   "INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros) "
                   "VALUES (?, 0, '101', 1)"),
               {voucher});
        db.run(
            QStringLiteral("INSERT INTO acct_voucher_entries (ledger_id, voucher_id, position, subject_code, "
                           "credit_micros) VALUES (?, ?, 1, '501', 1)"),
            {books_[2].ledger, voucher});
        QCOMPARE(linesOffTheirLedger(db), 0);
        {
            // As a restore puts rows back: the line before its voucher, the keys checked at commit.
            Database::Transaction transaction(db, Database::Transaction::Grouping::alone);
            db.run(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
            db.run(QStringLiteral("INSERT INTO acct_voucher_entries (ledger_id, voucher_id, position, "
                                  "subject_code, debit_micros) VALUES (?, ?, 0, '101', 1)"),
                   {books_[2].ledger, voucher + 100});
            db.run(QStringLiteral("INSERT INTO acct_vouchers (id, ledger_id, voucher_no, voucher_date, year, "
                                  "month, status) VALUES (?, ?, 'y', '2026-03-01', 2026, 3, 'POSTED')"),
                   {voucher + 100, books_[1].ledger});
            transaction.commit();
        }
        QCOMPARE(linesOffTheirLedger(db), 0);
        db.run(QStringLiteral("UPDATE acct_vouchers SET ledger_id = ? WHERE id = ?"),
               {books_[0].ledger, voucher + 100});
        QCOMPARE(linesOffTheirLedger(db), 0);
    }

    // A backup keeps the lines as it did before they carried their ledger (as rows of their
    // vouchers); a restore gives them the ledger again, and the books answer as at the backup.
    void backupAndRestoreKeepTheLinesLedger() {
        const Books& books = books_[1];
        const Json tables = accounting::store::dumpLedgerTables(service_->db(), books.ledger);
        const Json& lines = tables["acct_voucher_entries"];
        QCOMPARE(lines.size(), size_t(10));
        for (const Json& line : lines) {
            QVERIFY(!line.contains("ledger_id"));
            QVERIFY(line.contains("voucher_id"));
        }
        const qint64 backup =
            json::integerOr(post(books, QStringLiteral("backup"), Json{{"scope", "ALL"}}).data(), "id", 0);
        QVERIFY(backup > 0);
        const QList<QByteArray> before = readBooks(books);
        QVERIFY(posted(books, "2026-03-21", "102", "101", 3) > 0);
        service_->clock().advance(60 * 1000);
        QCOMPARE(post(books, QStringLiteral("restore"), Json{{"backup_id", backup}}).code(), codes::kOk);
        QCOMPARE(linesOffTheirLedger(service_->db()), 0);
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_entries WHERE ledger_id = ?"),
                            {books.ledger})
                     .toInt(),
                 10);
        QCOMPARE(readBooks(books), before);
    }

    // A folder of the release before, without the lines' ledger: the next start gives each line its
    // voucher's ledger, once, and the books answer byte for byte as before.
    void olderFolderGivesItsLinesTheirLedger() {
        QList<QList<QByteArray>> before;
        for (const Books& books : books_) before << readBooks(books);
        Database& db = service_->db();
        QVERIFY(db.value(QStringLiteral(
                             "SELECT sql FROM sqlite_master WHERE name = 'acct_book_sums_line_changed'"))
                    .toString()
                    .contains(u"AFTER UPDATE OF voucher_id, subject_code, debit_micros, credit_micros ON"));
        // The folder as the release before left it: its schema one step behind.
        undoLinesLedgerStep(db);
        db.run(QStringLiteral("UPDATE module_schema SET version = version - 1 WHERE module = 'acct'"));
        db.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        restarted_.emplace(ServiceHarnessOptions{.copyFrom = service_->dataDir()});
        QVERIFY2(restarted_->isOpen(), qPrintable(restarted_->error()));

        Database& upgraded = restarted_->db();
        QCOMPARE(
            upgraded
                .value(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_entries WHERE ledger_id IS NULL"))
                .toInt(),
            0);
        QCOMPARE(linesOffTheirLedger(upgraded), 0);
        QVERIFY(!upgraded
                     .value(QStringLiteral(
                         "SELECT 1 FROM sqlite_master WHERE name = 'acct_voucher_entries_subject'"))
                     .isValid());
        QVERIFY(upgraded
                    .value(QStringLiteral(
                        "SELECT 1 FROM sqlite_master WHERE name = 'acct_voucher_entries_ledger'"))
                    .isValid());
        // The sums were left as they were: the fill moved no line.
        QCOMPARE(
            upgraded
                .value(QStringLiteral(
                    "SELECT COUNT(*) FROM (SELECT v.ledger_id, v.year, e.subject_code, v.month, "
                    "SUM(e.debit_micros) AS d, SUM(e.credit_micros) AS c, COUNT(*) AS n FROM acct_vouchers v "
                    "JOIN acct_voucher_entries e ON e.voucher_id = v.id WHERE v.status IN ('POSTED', "
                    "'REVERSED') "
                    "GROUP BY 1, 2, 3, 4 EXCEPT SELECT ledger_id, year, subject_code, month, debit_micros, "
                    "credit_micros, lines FROM acct_book_sums)"))
                .toInt(),
            0);
        for (int n = 0; n < int(books_.size()); ++n) QCOMPARE(readBooks(books_[n]), before[n]);
        // A voucher saved after the upgrade carries its ledger too.
        QVERIFY(posted(books_[0], "2026-03-21", "102", "101", 3) > 0);
        QCOMPARE(linesOffTheirLedger(upgraded), 0);
    }
};

MOSS_TEST(TestAcctLedgerPlans, unit)
#include "test_acct_ledger_plans.moc"
