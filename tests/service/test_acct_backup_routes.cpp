/*
 * Backs up and restores a small set of books through the service and compares the tables before
 * and after. The fixture plants opening balances and one posted voucher by SQL; tests then change
 * rows directly, send the restore request and read the result through table dumps, book sums or
 * the backup list. The clock stands still unless a test advances it, so titles are predictable and
 * a backup can be placed before or after a period's close.
 */
#include "base/result_codes.h"
#include "service/acct/engine/backup_rules.h"
#include "service/acct/store/backup_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

// Backups and restores driven in process: a restore gives every table of the books back as it was,
// keeps the books before it as a snapshot, is refused across a close and for another ledger's
// backup; the titles and sizes as shown.
class TestAcctBackupRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Destroyed before the environment, being declared after it.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // Ledger 0 means the fixture's own ledger; another id goes out with the same user's phone and
    // token, which the refusal test needs.
    ServiceReply post(const char* path, Json body, qint64 ledger = 0) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger ? ledger : ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    // Asks the service anew on each call. The newest backup comes first in the list.
    Json backups() {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        return service_
            ->get(QStringLiteral("/mosstally/api/acct/backup?") + q.toString(QUrl::FullyEncoded), user_.token)
            .data()["list"];
    }
    // Every table of the books as text, table by table.
    QStringList state() {
        // The dump is an object keyed by table, and each table becomes one "name=json" text.
        // Comparing two such lists covers the content of every dumped table, and a failure points
        // to the table that differs.
        QStringList out;
        const Json tables = accounting::store::dumpLedgerTables(db(), ledger_);
        for (auto it = tables.begin(); it != tables.end(); ++it)
            out << QString::fromStdString(it.key()) + u'=' + json::dump(it.value());
        return out;
    }
    // The books' sums per year, subject and month as kept, and as the lines in the books add up.
    QStringList bookSums(bool fromLines) {
        // Both queries give the same six columns in the same order, so their rows can be compared
        // as text. Only POSTED and REVERSED vouchers count; a draft adds nothing. The fixture's
        // debit line reads "2026/504/3/3000000000/0/1", the last figure being the number of lines.
        const QString sql =
            fromLines ? QStringLiteral(
                            "SELECT v.year, e.subject_code, v.month, SUM(e.debit_micros), "
                            "SUM(e.credit_micros), COUNT(*) FROM acct_vouchers v JOIN acct_voucher_entries e "
                            "ON e.voucher_id = v.id WHERE v.ledger_id = ? AND v.status IN ('POSTED', "
                            "'REVERSED') GROUP BY 1, 2, 3 ORDER BY 1, 2, 3")
                      : QStringLiteral(
                            "SELECT year, subject_code, month, debit_micros, credit_micros, lines FROM "
                            "acct_book_sums WHERE ledger_id = ? ORDER BY 1, 2, 3");
        QSqlQuery q = db().run(sql, {ledger_});
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 6; ++i) row << q.value(i).toString();
            out << row.join(u'/');
        }
        return out;
    }
    // Gives 0 when the request fails or the reply has no id.
    qint64 backupNow() { return json::integerOr(post("backup", Json{{"scope", "ALL"}}).data(), "id", 0); }

private slots:
    // Runs before each test function and leaves balanced books: 800 on both sides of the openings
    // and 3000 on both sides of one voucher.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
        // The openings are written through the store, 101 in debit and 301 in credit for 800 each,
        // so a restore has a table besides the vouchers to bring back.
        accounting::store::replaceOpenings(db(), ledger_, 2026,
                                           {{QStringLiteral("101"), Money::fromYuan(800), Money()},
                                            {QStringLiteral("301"), Money(), Money::fromYuan(800)}});
        // Inserted as already posted, so its lines count in the book sums without going through
        // submit and post.
        db().run(QStringLiteral(
                     "INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                     "source, summary) VALUES (?, '记-202603-0001', '2026-03-05', 2026, 3, 'POSTED', "
                     "'manual', '房租')"),
                 {ledger_});
        // The SELECT has no condition and would add a line to every voucher; it works because
        // exactly one exists at this point. 3000000000 micros are 3000 yuan.
        db().run(QStringLiteral(
            "INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros, "
            "credit_micros) SELECT id, 0, '504', 3000000000, 0 FROM acct_vouchers"));
        db().run(QStringLiteral(
            "INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros, "
            "credit_micros) SELECT id, 1, '101', 0, 3000000000 FROM acct_vouchers"));
    }
    // The service goes before the environment it was opened in.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void backupChangeRestore() {
        // Taken before the backup is made, so the final comparison also shows that making a backup
        // leaves the dumped tables as they were.
        const QStringList before = state();
        const qint64 id = backupNow();
        QVERIFY(id > 0);
        const Json list = backups();
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(json::text(list[0], "title"), QStringLiteral("账套备份 2026-12-14 09:30"));
        // The size depends on the content of the backup, so only the unit is checked here; exact
        // texts are covered by sizes().
        QVERIFY(json::text(list[0], "size").endsWith(u" KB") || json::text(list[0], "size").endsWith(u" B"));
        QVERIFY(json::text(list[0], "download_url").startsWith(u"/mosstally/api/acct/download/"));

        // Changes in several tables.
        db().run(QStringLiteral("DELETE FROM acct_vouchers WHERE ledger_id = ?"), {ledger_});
        db().run(QStringLiteral("UPDATE acct_openings SET debit_micros = 1 WHERE ledger_id = ?"), {ledger_});
        db().run(
            QStringLiteral("UPDATE acct_subjects SET name = '改名' WHERE ledger_id = ? AND code = '504'"),
            {ledger_});
        // Proves that the changes reach the dump. Otherwise the comparison after the restore could
        // pass without anything having been restored.
        QVERIFY(state() != before);

        // The argument is in milliseconds, so this is one minute. It takes the snapshot's title
        // from 09:30 to 09:31.
        service_->clock().advance(60 * 1000);
        const ServiceReply restored = post("restore", Json{{"backup_id", id}});
        QCOMPARE(restored.code(), codes::kOk);
        QCOMPARE(state(), before);
        const Json after = backups();
        // The second entry is the snapshot that the restore made of the changed books, listed
        // first because it is newer.
        QCOMPARE(after.size(), size_t(2));
        QCOMPARE(json::text(after[0], "title"), QStringLiteral("恢复前自动快照 2026-12-14 09:31:00"));
        const QString detail = db().value(QStringLiteral("SELECT detail FROM acct_audit_logs WHERE action = "
                                                         "'BACKUP_RESTORE'"))
                                   .toString();
        QVERIFY2(detail.startsWith(u"file=账套备份_") && detail.contains(u";snapshot=账套备份_"),
                 qPrintable(detail));
        // Two backups exist but only the requested one is logged as created; the snapshot is named
        // in the restore's own row instead.
        QCOMPARE(
            db().value(QStringLiteral("SELECT COUNT(*) FROM acct_audit_logs WHERE action = 'BACKUP_CREATE'"))
                .toInt(),
            1);
    }

    // The sums the books read instead of every line stay equal to the lines' own through every kind
    // of change, a restore included.
    void bookSumsFollowTheLines() {
        // Made while the first voucher is the only one, so the restore at the end has to undo
        // every step below.
        const qint64 backup = backupNow();
        const QStringList atBackup = bookSums(false);
        // A subquery that the database evaluates each time a statement runs, so it finds the
        // voucher inserted last. Once that voucher is deleted it would mean the first one, which
        // is why the closing step uses MIN(id).
        const QString second = QStringLiteral("(SELECT MAX(id) FROM acct_vouchers)");
        // The chained arg() calls fill voucher, position, subject, debit and credit in that order.
        const QString entry = QStringLiteral(
            "INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros, "
            "credit_micros) "
            "VALUES (%1, %2, '%3', %4, %5)");
        // The steps build on one another and must stay in order. Posting the draft raises 504 in
        // March from 3000000000 to 3001200000 with two lines; reversing the first voucher changes
        // nothing, as REVERSED still counts; moving the second to April takes its 1200000 out of
        // March. The changed line leaves that voucher unbalanced, which does not matter to the
        // sums.
        const QList<QPair<const char*, QStringList>> steps = {
            {"a draft with lines",
             {QStringLiteral(
                  "INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status) "
                  "VALUES (?, '记-202603-0002', '2026-03-09', 2026, 3, 'DRAFT')"),
              entry.arg(second).arg(0).arg(QStringLiteral("504")).arg(1200000).arg(0),
              entry.arg(second).arg(1).arg(QStringLiteral("101")).arg(0).arg(1200000)}},
            {"the draft posted",
             {QStringLiteral("UPDATE acct_vouchers SET status = 'POSTED' WHERE id = ") + second}},
            {"the first reversed",
             {QStringLiteral("UPDATE acct_vouchers SET status = 'REVERSED' WHERE id = (SELECT MIN(id) FROM "
                             "acct_vouchers)")}},
            {"moved to April", {QStringLiteral("UPDATE acct_vouchers SET month = 4 WHERE id = ") + second}},
            {"a line changed",
             {QStringLiteral(
                  "UPDATE acct_voucher_entries SET subject_code = '102', debit_micros = 1300000 WHERE "
                  "position = 0 AND voucher_id = ") +
              second}},
            {"its lines written again",
             {QStringLiteral("DELETE FROM acct_voucher_entries WHERE voucher_id = ") + second,
              entry.arg(second).arg(0).arg(QStringLiteral("504")).arg(500000).arg(0),
              entry.arg(second).arg(1).arg(QStringLiteral("101")).arg(0).arg(500000)}},
            {"back to a draft",
             {QStringLiteral("UPDATE acct_vouchers SET status = 'DRAFT' WHERE id = ") + second}},
            {"posted and deleted",
             {QStringLiteral("UPDATE acct_vouchers SET status = 'POSTED' WHERE id = ") + second,
              QStringLiteral("DELETE FROM acct_vouchers WHERE id = ") + second}},
            {"the first moved to May",
             {QStringLiteral(
                 "UPDATE acct_vouchers SET month = 5 WHERE id = (SELECT MIN(id) FROM acct_vouchers)")}},
        };
        for (const auto& [name, statements] : steps) {
            // Only the statement that inserts a voucher has a placeholder, so the ledger is bound
            // there and nothing is bound elsewhere.
            for (const QString& sql : statements)
                db().run(sql, sql.contains(u'?') ? QVariantList{ledger_} : QVariantList{});
            const QStringList kept = bookSums(false);
            QVERIFY2(kept == bookSums(true), name);
            // Two empty lists would compare equal. The first voucher counts throughout, so there
            // must be at least one row after every step.
            QVERIFY2(!kept.isEmpty(), name);
        }
        // The last step left the first voucher in May, so the sums differ from the backup's and
        // the restore has something to put right.
        QVERIFY(bookSums(false) != atBackup);
        service_->clock().advance(60 * 1000);
        QCOMPARE(post("restore", Json{{"backup_id", backup}}).code(), codes::kOk);
        // The sums must return to their values at the backup and also agree with the restored
        // lines; either check alone could miss sums and lines that went wrong separately.
        QCOMPARE(bookSums(false), atBackup);
        QCOMPARE(bookSums(false), bookSums(true));
    }

    // What decides is when the backup was made: at 09:30, before the close at 09:31, it is
    // refused, while one made at 09:32 is accepted.
    void restoreAcrossACloseRefused() {
        const qint64 id = backupNow();
        service_->clock().advance(60 * 1000);
        // The period is closed by SQL, with a time equal to the advanced clock.
        db().run(
            QStringLiteral(
                "INSERT INTO acct_periods (ledger_id, year, month, closed, closed_at) VALUES (?, 2026, 11, "
                "1, '2026-12-14 09:31:00')"),
            {ledger_});
        const ServiceReply refused = post("restore", Json{{"backup_id", id}});
        QCOMPARE(refused.code(), codes::kInvalidInput);
        QCOMPARE(refused.message(),
                 QStringLiteral("该备份早于 2026-11 的结账，恢复会改动已结账期间，不能恢复"));
        // The refusal comes before the snapshot, so the list still holds only the first backup.
        QCOMPARE(backups().size(), size_t(1));
        service_->clock().advance(60 * 1000);
        const qint64 later = backupNow();
        QCOMPARE(post("restore", Json{{"backup_id", later}}).code(), codes::kOk);
    }

    void anotherLedgersBackupRefused() {
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        const qint64 theirs = service_->businessLedgerWithFullBooks(other);
        const qint64 id = backupNow();
        // The ledger belongs to the other user, so the request fails on the ledger whatever backup
        // it names.
        QCOMPARE(post("restore", Json{{"backup_id", id}}, theirs).code(), codes::kLedgerNotFound);
        const qint64 mine2 = *ledgers::ownIdByName(db(), user_.id, ledgers::kPersonal);
        // Registers books on the user's second ledger, so that the next refusal concerns the
        // backup and not missing books. The different code, kNotFound, tells the two cases apart.
        db().run(QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type) VALUES (?, 'FULL')"),
                 {mine2});
        QCOMPARE(post("restore", Json{{"backup_id", id}}, mine2).code(), codes::kNotFound);
        QCOMPARE(post("backup", Json{{"scope", "PART"}}).code(), codes::kInvalidInput);
    }

    // Each row falls under another unit, with one decimal from KB upwards: 12595 / 1024 is
    // 12.2998, shown as 12.3 KB, and 4194304 bytes are exactly 4.0 MB.
    void sizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512 B";
        QTest::newRow("kilobytes") << qint64(12595) << "12.3 KB";
        QTest::newRow("megabytes") << qint64(4 * 1024 * 1024) << "4.0 MB";
    }
    void sizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(accounting::backupSizeText(bytes), text);
    }
};

MOSS_TEST(TestAcctBackupRoutes, unit)
#include "test_acct_backup_routes.moc"
