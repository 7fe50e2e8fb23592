/*
 * Reads the general ledger, detail ledger, journal and trial balance through the service's routes
 * and compares figures, row order, raw bytes and refusals. Qt Test runs init() before each test,
 * so each one starts on a fresh service with one user, one ledger and an opening of 1000 on two
 * subjects. Vouchers normally go in through posted(), which chains three calls of post(), and
 * book() reads the result back. Some tests write to the database directly, for bulk rows, profile
 * changes or an older schema. Once restarted_ is filled, book() reads from it, while post() keeps
 * writing to service_.
 */
#include "acct_older_schema.h"
#include "base/result_codes.h"
#include "service/acct/store/chart_store.h"
#include "held_spare_threads.h"
#include "service_harness.h"
#include "service/server/spare_threads.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUrlQuery>

// The four books read through their routes on a ledger whose vouchers went through their real life
// (save, submit, post, reverse): the figures, the wire form of the rows and the refusals.
class TestAcctLedgerRoutes : public QObject {
    Q_OBJECT

private:
    // Declared before both services, so that if cleanup() is not reached the members still go in
    // the order it uses: services first, environment last.
    std::unique_ptr<TestEnvironment> environment_;
    // Optional so that init() can build a new one in place for each test and cleanup() can end it
    // at a chosen moment.
    std::optional<ServiceHarness> service_;
    // The service started again on the folder the first one left.
    std::optional<ServiceHarness> restarted_;
    // Set by init() and read by post() and book(), which add the phone, the token and the ledger
    // to what a test passes in.
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    // Takes the body by value because it adds the caller's phone and ledger to it. It writes to
    // service_ even when restarted_ is filled, so a voucher posted after a restart would not show
    // in what book() reads.
    ServiceReply post(const char* path, Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    // An empty `phone` stands for the user's own. Another phone is still sent with user_'s token,
    // and that mismatch is what refusals() relies on for its 403.
    ServiceReply book(const char* path, QList<std::pair<QString, QString>> query, QString phone = {}) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), phone.isEmpty() ? user_.phone : phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        // The restarted service wins once it exists, so the same call reads the old folder before
        // a restart and the upgraded copy after it.
        return (restarted_ ? *restarted_ : *service_)
            .get(QStringLiteral("/mosstally/api/acct/book/") + QLatin1String(path) + u'?' +
                     q.toString(QUrl::FullyEncoded),
                 user_.token);
    }
    // A posted voucher of two lines ("更正" in the summary spares it the attachment rule).
    qint64 posted(const char* day, const char* debit, const char* credit, double amount) {
        // The period is cut from the day so the two cannot disagree: "2026-03-05" gives year 2026
        // and, as toInt() drops the leading zero, month 3.
        const QStringList parts = QString::fromLatin1(day).split(u'-');
        const ServiceReply saved =
            post("voucher/save", Json{{"voucher_id", nullptr},
                                      {"voucher_date", day},
                                      {"year", parts[0].toInt()},
                                      {"month", parts[1].toInt()},
                                      {"entries", Json::array({Json{{"summary", "更正登记"},
                                                                    {"subject_code", debit},
                                                                    {"debit", amount},
                                                                    {"credit", 0}},
                                                               Json{{"summary", "更正登记"},
                                                                    {"subject_code", credit},
                                                                    {"debit", 0},
                                                                    {"credit", amount}}})}});
        // The save goes out with a null voucher_id and the reply names the new one. Without one
        // the id stays 0, and a refused submit or post returns 0 as well, which is why callers
        // check for an id above 0.
        const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);
        if (post("voucher/submit", Json{{"voucher_id", id}}).code() != codes::kOk) return 0;
        if (post("voucher/post", Json{{"voucher_id", id}}).code() != codes::kOk) return 0;
        return id;
    }
    // Without a month the key is left out altogether, which asks for the whole year. Both values
    // stay text so that refusals() can send ones that are no numbers, such as "abc" or "3.5".
    static QList<std::pair<QString, QString>> period(const char* year, const char* month = nullptr) {
        QList<std::pair<QString, QString>> q{{QStringLiteral("year"), QString::fromLatin1(year)}};
        if (month) q.append({QStringLiteral("month"), QString::fromLatin1(month)});
        return q;
    }
    // "code debit/credit =balance side" of a general ledger reply.
    static QStringList generalTexts(const ServiceReply& reply) {
        QStringList out;
        // A row of subject 101 with nothing on the debit side, 300 on the credit side and 900 left
        // reads "101 0/300 =900 DEBIT". Rows keep the reply's order, so a comparison checks the
        // order too.
        for (const Json& row : reply.data()["list"])
            out.append(QStringLiteral("%1 %2/%3 =%4 %5")
                           .arg(json::text(row, "subject_code"), json::text(row, "debit"),
                                json::text(row, "credit"), json::text(row, "balance"),
                                json::text(row, "balance_direction")));
        return out;
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        // Late March: a red voucher made today falls in March with the voucher it reverses.
        service_->clock().set(QDateTime(QDate(2026, 3, 25), QTime(10, 0)));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        accounting::store::ensureChart(service_->db(), ledger_, accounting::BookType::full);
        // The opening balances itself, 1000 debit on 101 against 1000 credit on 301. The balances
        // expected of these two subjects in the tests below start from it.
        QCOMPARE(
            post("opening/save",
                 Json{{"year", 2026},
                      {"rows",
                       Json::array(
                           {Json{{"subject_code", "101"}, {"debit_balance", 1000}, {"credit_balance", 0}},
                            Json{{"subject_code", "301"}, {"debit_balance", 0}, {"credit_balance", 1000}}})}})
                .code(),
            codes::kOk);
    }
    // Takes things down in the reverse of the order they were made. Emptying restarted_ also turns
    // book() back to service_ for the next test.
    void cleanup() {
        restarted_.reset();
        service_.reset();
        environment_.reset();
    }

    // The detail ledger and the journal are written as text straight from their rows: byte for byte
    // what the envelope holds when written from the tree of the same reply (amounts with and
    // without cents, a reversal's members).
    void longBooksAreTheTreesText() {
        // Four vouchers in the end, counting the one the reversal makes: eight lines in the detail
        // ledger of March and four in the journal of 101, so both pass the check for at least 4
        // rows.
        QVERIFY(posted("2026-03-05", "504", "101", 300.25) > 0);
        const qint64 wrong = posted("2026-03-07", "504", "101", 80);
        QCOMPARE(post("voucher/reverse", Json{{"voucher_id", wrong}, {"reason", "录错"}}).code(), codes::kOk);
        QVERIFY(posted("2026-03-09", "101", "501", 0.5) > 0);
        const ServiceReply detail = book("detail", period("2026", "3"));
        const ServiceReply journal = book(
            "journal", period("2026") << std::pair{QStringLiteral("subject_code"), QStringLiteral("101")});
        for (const ServiceReply* reply : {&detail, &journal}) {
            QCOMPARE(reply->code(), codes::kOk);
            QVERIFY(reply->data()["list"].size() >= 4);
            // Compares bytes and not values: a different order of members, spacing or way of
            // writing 300.25 would fail here even though the parsed replies were equal.
            QCOMPARE(reply->raw, json::dumpBytes(reply->body));
        }
    }

    // A long detail ledger or journal is written a run of rows at a time on the spare threads, and
    // its year's lines are read in parts there: the reply is still the tree's text, byte for byte
    // the one the request's own thread writes alone when every spare thread is busy.
    void longBooksReadTheSameWhoeverWritesThem() {
        // Vouchers of every month, two lines each, cash on one side, with summaries to escape.
        const QStringList others{QStringLiteral("501"), QStringLiteral("102"), QStringLiteral("112")};
        // The quote, the backslash and the tab must be escaped in JSON, while the Chinese text and
        // the lone space exercise the writer with non-ASCII and blank summaries.
        const QStringList summaries{QStringLiteral("买纸"), QStringLiteral(" "), QStringLiteral("引号\"与\\斜杠"),
                                    QStringLiteral("tab\tline")};
        // A fixed seed gives the same vouchers on each run, so a failure can be repeated.
        QRandomGenerator random(20261218);
        const int vouchers = 3000;
        {
            Database::Transaction transaction(service_->db(), Database::Transaction::Grouping::alone);
            for (int n = 0; n < vouchers; ++n) {
                // The upper bound is exclusive: months run from 1 to 12 and days from 1 to 28, so
                // the date exists in February too.
                const QDate day(2026, int(random.bounded(1, 13)), int(random.bounded(1, 29)));
                const QString postedAt = day.toString(Qt::ISODate) + QStringLiteral(" %1:00:00").arg(9 + n % 3);
                // Written straight into the tables, past the routes and their checks, so the loop
                // itself must keep the rows sound. Each voucher whose n divides by 17 is REVERSED,
                // the others POSTED; the row counts expected below include both.
                const qint64 id =
                    service_->db()
                        .run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, "
                                            "month, status, source, summary, posted_at) VALUES (?, ?, ?, 2026, "
                                            "?, ?, 'manual', '凭证摘要', ?)"),
                             {ledger_, QStringLiteral("记-%1").arg(n, 4, 10, QLatin1Char('0')),
                              day.toString(Qt::ISODate), day.month(), n % 17 == 0 ? "REVERSED" : "POSTED",
                              postedAt})
                        .lastInsertId()
                        .toLongLong();
                // From 1 to 99999 times 10000 micros, so amounts are whole cents from 0.01 to
                // 999.99.
                const qint64 micros = qint64(random.bounded(1, 100000)) * 10000;
                // Decides the side of cash, and the other line takes the opposite one. With cashIn
                // true, position 0 is a debit and position 1 a credit; with it false, the two
                // swap. Either way the voucher balances.
                const bool cashIn = random.bounded(2) == 0;
                // No ledger_id is given: a line takes it from its voucher, as
                // linesTakeTheirVouchersLedger checks in TestAcctLedgerPlans. Position 0 is cash
                // on 101, and no other line uses 101, which makes the journal exactly one row per
                // voucher.
                for (int position = 0; position < 2; ++position)
                    service_->db().run(
                        QStringLiteral("INSERT INTO acct_voucher_entries (voucher_id, position, summary, "
                                       "subject_code, debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?, ?)"),
                        {id, position, summaries[int(random.bounded(summaries.size()))],
                         position == 0 ? QStringLiteral("101") : others[int(random.bounded(others.size()))],
                         (position == 0) == cashIn ? micros : 0, (position == 0) == cashIn ? 0 : micros});
            }
            transaction.commit();
        }
        // Every line of the year is in the books; cash is on one line of each voucher.
        const QList<std::tuple<const char*, QList<std::pair<QString, QString>>, std::size_t>> books{
            {"journal", period("2026") << std::pair{QStringLiteral("subject_code"), QStringLiteral("101")},
             std::size_t(vouchers)},
            {"detail", period("2026"), std::size_t(vouchers) * 2},
        };
        for (const auto& [path, query, rows] : books) {
            // Lets earlier work on the spare threads finish first, so that they are free to share
            // in the read that follows.
            SpareThreads::shared().waitUntilIdle();
            const ServiceReply shared = book(path, query);
            ServiceReply alone;
            {
                // Holds the spare threads only until the end of this block, so the second read has
                // to be written by the request's own thread and the next book finds them free
                // again.
                const HeldSpareThreads held;
                alone = book(path, query);
            }
            QCOMPARE(shared.code(), codes::kOk);
            // 3000 rows for the journal and 6000 for the detail ledger. Checked before the bytes,
            // since two replies lacking the same rows would still equal each other.
            QCOMPARE(shared.data()["list"].size(), rows);
            QCOMPARE(shared.raw, json::dumpBytes(shared.body));
            QCOMPARE(shared.raw, alone.raw);
        }
    }

    // The detail ledger and the journal list lines in booking order: day, then posting time, then
    // voucher, then the line's place in it, whatever order the vouchers were made in.
    void linesOfOneDayInBookingOrder() {
        // Moves the service's clock, from which a voucher gets its posting time. The day of the
        // voucher is passed to posted() separately, so the two can be varied apart.
        const auto at = [&](int hour) {
            service_->clock().set(QDateTime(QDate(2026, 3, 25), QTime(hour, 0)));
        };
        at(10);
        const qint64 a = posted("2026-03-05", "504", "101", 10);
        at(11);
        const qint64 b = posted("2026-03-05", "504", "101", 20);
        // The clock goes back, so c, d and e are made after a and b but carry an earlier posting
        // time. Sorting by id alone would put them last.
        at(9);
        const qint64 c = posted("2026-03-05", "504", "101", 30);
        const qint64 d = posted("2026-03-04", "504", "101", 40);
        const qint64 e = posted("2026-03-05", "504", "101", 50);
        for (const qint64 id : {a, b, c, d, e}) QVERIFY(id > 0);
        const auto ids = [](const ServiceReply& reply) {
            QList<qint64> out;
            for (const Json& row : reply.data()["list"]) out.append(row["voucher_id"].get<qint64>());
            return out;
        };
        const auto codes = [](const ServiceReply& reply) {
            QStringList out;
            for (const Json& row : reply.data()["list"]) out.append(json::text(row, "subject_code"));
            return out;
        };
        const ServiceReply detail = book("detail", period("2026", "3"));
        // d comes first by its day. On March 5, c and e share nine o'clock and fall back to the
        // order of the vouchers, then a at ten and b at eleven. Each id stands twice, once for
        // each line of its voucher.
        QCOMPARE(ids(detail), QList<qint64>({d, d, c, c, e, e, a, a, b, b}));
        // Within a voucher 504 precedes 101 because posted() sends the debit line first.
        QCOMPARE(codes(detail),
                 QStringList({"504", "101", "504", "101", "504", "101", "504", "101", "504", "101"}));
        const ServiceReply journal = book(
            "journal", period("2026") << std::pair{QStringLiteral("subject_code"), QStringLiteral("101")});
        QCOMPARE(ids(journal), QList<qint64>({d, c, e, a, b}));
        // The last row has taken in the whole sequence: 1000 - 40 - 30 - 50 - 10 - 20 = 850.
        QCOMPARE(json::text(journal.data()["list"][4], "balance"), QStringLiteral("850"));
    }

    // A data folder from before the long books' indexes gets them at its next start, and the
    // detail ledger and journal read from them the same rows as before.
    void longBooksIndexedOnAnOlderFolder() {
        QVERIFY(posted("2026-02-10", "101", "501", 200) > 0);
        QVERIFY(posted("2026-03-05", "504", "101", 300.25) > 0);
        const qint64 wrong = posted("2026-03-07", "504", "101", 80);
        QCOMPARE(post("voucher/reverse", Json{{"voucher_id", wrong}, {"reason", "录错"}}).code(), codes::kOk);
        QVERIFY(posted("2026-03-09", "102", "501", 0.5) > 0);
        // Goes through book(), so the same lambda asks the first service now and the restarted one
        // later. Raw bytes are kept, which makes the comparison cover the wire form too.
        const auto reads = [&] {
            return QList<QByteArray>{
                book("detail", period("2026", "3")).raw,
                book("journal", period("2026")
                                    << std::pair{QStringLiteral("subject_code"), QStringLiteral("101")})
                    .raw};
        };
        const QList<QByteArray> before = reads();
        const QStringList indexes{QStringLiteral("acct_voucher_entries_ledger"),
                                  QStringLiteral("acct_vouchers_book_order"),
                                  QStringLiteral("acct_voucher_entries_lines")};
        // Lists the names found in the order of `indexes`, so equality with that list means none
        // is lacking.
        const auto present = [&](Database& db) {
            QStringList out;
            for (const QString& name : indexes)
                if (db.value(
                          QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?"),
                          {name})
                        .isValid())
                    out << name;
            return out;
        };
        QCOMPARE(present(service_->db()), indexes);

        // The folder as the release before the long books' indexes left it: its schema four steps
        // behind (the lines' ledger, the queue of closes to remove and the two steps of indexes).
        undoLinesLedgerStep(service_->db());
        service_->db().run(QStringLiteral("DROP TABLE acct_close_removals"));
        // This list differs from `indexes` in one name: acct_voucher_entries_subject belongs to
        // the older schema, and after the upgrade acct_voucher_entries_ledger stands in its place.
        for (const QString& name :
             {QStringLiteral("acct_voucher_entries_subject"), QStringLiteral("acct_vouchers_book_order"),
              QStringLiteral("acct_voucher_entries_lines")})
            service_->db().run(QStringLiteral("DROP INDEX ") + name);
        // The number must match the steps undone above, because the next start goes by it to
        // decide which steps to run again. Undoing another step here means changing both.
        service_->db().run(
            QStringLiteral("UPDATE module_schema SET version = version - 4 WHERE module = 'acct'"));
        // Moves what is still in the write-ahead log into the database file and empties the log,
        // so the copy made next has the older schema in the main file. The first service is still
        // open at that point.
        service_->db().run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        restarted_.emplace(ServiceHarnessOptions{.copyFrom = service_->dataDir()});
        QVERIFY2(restarted_->isOpen(), qPrintable(restarted_->error()));

        QCOMPARE(present(restarted_->db()), indexes);
        const QList<QByteArray> after = reads();
        QCOMPARE(after, before);
        // Shows that the journal held real rows: two equal refusals or two empty lists would have
        // passed the comparison above.
        QVERIFY(before[1].contains("300.25"));
    }

    // Follows one small set of vouchers through all four books, so the figures can be checked
    // against each other. Cash on 101 goes 1000 + 200 = 1200 in February, then 900, 820 and back
    // to 900 in March.
    void booksOfPostedVouchers() {
        // February: income 200 into cash. March: rent 300 from cash; a purchase of 80 reversed.
        QVERIFY(posted("2026-02-10", "101", "501", 200) > 0);
        QVERIFY(posted("2026-03-05", "504", "101", 300) > 0);
        const qint64 wrong = posted("2026-03-07", "504", "101", 80);
        QVERIFY(wrong > 0);
        const ServiceReply reversed =
            post("voucher/reverse", Json{{"voucher_id", wrong}, {"reason", "录错"}});
        QCOMPARE(reversed.code(), codes::kOk);
        // The reply to a reversal names the new red voucher, not the one reversed; the detail rows
        // below are checked against both ids.
        const qint64 red = json::integerOr(reversed.data(), "voucher_id", 0);

        const ServiceReply march = book("general", period("2026", "3"));
        QCOMPARE(march.code(), codes::kOk);
        // The red voucher repeats the wrong one with negative amounts on the same sides, so 504
        // shows 300 + 80 - 80 = 300 on the debit side and nothing on the credit side. 301 and 501
        // did not move in March but are listed for the balances they carry.
        QCOMPARE(generalTexts(march), QStringList({"101 0/300 =900 DEBIT", "301 0/0 =1000 CREDIT",
                                                   "501 0/0 =200 CREDIT", "504 300/0 =300 DEBIT"}));
        QCOMPARE(json::text(march.data()["list"][0], "subject_name"), QStringLiteral("现金"));
        QCOMPARE(generalTexts(book("general", period("2026"))),
                 QStringList({"101 200/300 =900 DEBIT", "301 0/0 =1000 CREDIT", "501 0/200 =200 CREDIT",
                              "504 300/0 =300 DEBIT"}));

        const Json detail = book("detail", period("2026", "3")).data()["list"];
        QCOMPARE(detail.size(), size_t(6));
        QStringList running;
        for (const Json& row : detail)
            running.append(json::text(row, "subject_code") + u'=' + json::text(row, "balance"));
        // Each subject runs its own balance through the mixed rows, starting from what it held
        // before March: 101 begins at 1200 and reads 900 after the rent, while 504 begins at 0 and
        // reads 300.
        QCOMPARE(running, QStringList({"504=300", "101=900", "504=380", "101=820", "504=300", "101=900"}));
        // Rows 2 and 3 belong to the wrong voucher and rows 4 and 5 to its reversal, so this is
        // the 504 line of the red one.
        const Json& redLine = detail[4];
        QCOMPARE(json::text(redLine, "voucher_source"), QStringLiteral("reverse"));
        QCOMPARE(json::text(redLine, "voucher_status"), QStringLiteral("POSTED"));
        QCOMPARE(redLine["reversal_of"].get<qint64>(), wrong);
        QCOMPARE(redLine["voucher_id"].get<qint64>(), red);
        QCOMPARE(redLine["debit"].get<double>(), -80.0);
        QCOMPARE(json::text(detail[2], "voucher_status"), QStringLiteral("REVERSED"));
        // On a voucher that reverses nothing the member is left out, not sent as null.
        QVERIFY(!detail[2].contains("reversal_of"));
        QCOMPARE(json::text(detail[0], "date"), QStringLiteral("2026-03-05"));
        QCOMPARE(json::text(detail[0], "summary"), QStringLiteral("更正登记"));
        QVERIFY(json::text(detail[0], "voucher_no").startsWith(u"记-202603-"));
        QVERIFY(
            QDateTime::fromString(json::text(detail[0], "posted_at"), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                .isValid());

        const Json cash = book("journal", period("2026") << std::pair{QStringLiteral("subject_code"),
                                                                      QStringLiteral("101")})
                              .data()["list"];
        QStringList journal;
        for (const Json& row : cash)
            journal.append(json::text(row, "balance") + json::text(row, "balance_direction"));
        // The opening has no row of its own: the first row already reads 1000 + 200 = 1200.
        QCOMPARE(journal, QStringList({"1200DEBIT", "900DEBIT", "820DEBIT", "900DEBIT"}));

        // The trial balance: March opens at February's close; the totals agree.
        const Json trial = book("trial-balance", period("2026", "3")).data()["list"];
        QStringList rows;
        for (const Json& row : trial)
            rows.append(QStringLiteral("%1 %2%3 %4/%5 %6/%7")
                            .arg(json::text(row, "subject_code"), json::text(row, "opening_balance"),
                                 json::text(row, "opening_direction"), json::text(row, "debit_amount"),
                                 json::text(row, "credit_amount"), json::text(row, "debit_balance"),
                                 json::text(row, "credit_balance")));
        // The closing columns agree, 900 + 300 on the debit side and 1000 + 200 on the credit
        // side. 504 opens at zero and is given the direction DEBIT.
        QCOMPARE(rows, QStringList({"101 1200DEBIT 0/300 900/0", "301 1000CREDIT 0/0 0/1000",
                                    "501 200CREDIT 0/0 0/200", "504 0DEBIT 300/0 300/0"}));
        const Json february = book("trial-balance", period("2026", "2")).data()["list"];
        for (const Json& row : february) {
            for (const Json& next : trial) {
                if (json::text(next, "subject_code") != json::text(row, "subject_code")) continue;
                // Puts the opening on one signed scale, credit as negative, to match debit less
                // credit of February's close: 301 gives -1000 on both sides, 101 gives 1200.
                const double opening = next["opening_balance"].get<double>() *
                                       (json::text(next, "opening_direction") == u"CREDIT" ? -1 : 1);
                QCOMPARE(opening, row["debit_balance"].get<double>() - row["credit_balance"].get<double>());
            }
        }
    }

    void periodsBeforeTheStart() {
        QVERIFY(posted("2026-03-05", "504", "101", 300) > 0);
        // The start is moved straight in the table after the voucher is posted, so February and
        // 2025 fall before it while March is the first month with books.
        service_->db().run(QStringLiteral("UPDATE acct_profiles SET start_year = 2026, start_month = 3"));
        QCOMPARE(book("general", period("2026", "2")).data()["list"].size(), size_t(0));
        QCOMPARE(book("trial-balance", period("2025")).data()["list"].size(), size_t(0));
        // Three rows are 101 and 504 from the voucher and 301, which has only its opening.
        QCOMPARE(book("general", period("2026", "3")).data()["list"].size(), size_t(3));
    }

    void refusals() {
        // In turn: no year at all, a year out of range, a year that is no number, months just
        // below and just above 1 to 12, and a month that is not whole.
        const QList<QList<std::pair<QString, QString>>> malformed{
            {},
            period("1999"),
            period("abc"),
            period("2026", "0"),
            period("2026", "13"),
            period("2026", "3.5"),
        };
        for (const char* path : {"general", "detail", "journal", "trial-balance"}) {
            for (const auto& query : malformed) {
                auto q = query;
                // Gives the journal a valid subject, so that the refusal can only come from the
                // period.
                if (QByteArray(path) == "journal")
                    q.append({QStringLiteral("subject_code"), QStringLiteral("101")});
                QCOMPARE(book(path, q).code(), codes::kInvalidInput);
            }
            const ServiceReply stranger = book(path, period("2026"), QStringLiteral("13900000009"));
            QCOMPARE(stranger.status, 403);
        }
        // A valid period this time, so the refusal comes from the subject: first absent, then only
        // a space, which counts as none.
        QCOMPARE(book("journal", period("2026")).code(), codes::kInvalidInput);
        QCOMPARE(
            book("journal", period("2026") << std::pair{QStringLiteral("subject_code"), QStringLiteral(" ")})
                .code(),
            codes::kInvalidInput);
        // Kept for last because it switches the books off for the rest of the test: a request that
        // is otherwise valid now answers kAcctNotEnabled.
        service_->db().run(QStringLiteral("UPDATE acct_profiles SET enabled = 0"));
        QCOMPARE(book("general", period("2026")).code(), codes::kAcctNotEnabled);
    }
};

MOSS_TEST(TestAcctLedgerRoutes, unit)
#include "test_acct_ledger_routes.moc"
