/*
 * Drives AcctBooksController against a started local service and checks the same change from three
 * sides: the display rows, the wire rows and the change log. initTestCase starts the service,
 * signs in and points the client at it; the test slots share that service, the token and the first
 * ledger. Where a test needs data that it does not enter through the controller, it stops the
 * service, writes to the database and starts the service again. basicRegisters uses the ledger the
 * sign-in provides, while simpleBooks adds a ledger of its own.
 */
#include "base/result_codes.h"
#include "core/acct/acct_book_rows.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "core/acct/archives/acct_book_change_log_wire.h"
#include "core/acct/books/acct_books_wire.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBooksE2eRegistersPhone = u"13600000051"_s;

// The books of these registers: small enough for the third tier.
TestBooks acctBooksE2eRegistersBooks(const QString& type) {
    return {.bookType = type, .registeredCapital = 1000.0, .monthlySales = 100.0};
}

// The parsed amount is dereferenced directly, so amount must be text Money::parse accepts, such as
// "125.5". Direction falls back to EXPENSE, which the simple books' entries leave as it is.
AcctBookEntry acctBooksE2eRegistersEntry(const char* date, const char* amount, const char* summary,
                                         const char* direction = "EXPENSE") {
    AcctBookEntry e;
    e.date = QString::fromUtf8(date);
    e.amount = *Money::parse(QString::fromUtf8(amount));
    e.summary = QString::fromUtf8(summary);
    e.direction = QString::fromUtf8(direction);
    return e;
}

}  // namespace

// Hand-made register rows through the books' controller against the real local service: a row and
// its correction in each third-tier register, both rows with the correction words, totals without
// the superseded row and the change log; a second correction and a closed month refused; the
// simple books' own rows.
class TestAcctBooksRegistersE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Optional members, so that initTestCase decides when they start and cleanupTestCase in which
    // order they end.
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;

private slots:
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctBooksE2eRegistersPhone);
        QVERIFY(!token_.isEmpty());
        ledger_ = service_.ledgerIdOf(kAcctBooksE2eRegistersPhone, u"个体户"_s);
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // Reads token_ at each call instead of keeping a copy, so the member has to hold the token
        // of the signed-in user for as long as requests are made.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    // Takes the client's side down first, in the reverse order of its set-up, and stops the
    // service last.
    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void basicRegisters() {
        QCOMPARE(service_.enableBooks(kAcctBooksE2eRegistersPhone, ledger_, token_,
                                      acctBooksE2eRegistersBooks(u"BASIC"_s)),
                 QString());
        AcctBooksController books(kAcctBooksE2eRegistersPhone, ledger_, u"BASIC"_s);
        // Each register starts without rows, so the same counts and totals hold for all three
        // tabs.
        for (int tab = 0; tab < 3; ++tab) {
            awaitTask(books.select(tab));
            const AcctBookOutcome made = awaitTask(
                books.save(acctBooksE2eRegistersEntry("2026-03-05 09:30", "120", "房租"), std::nullopt));
            QVERIFY2(made.success, qPrintable(made.message));
            const qint64 id = made.id.value_or(0);
            // The correction turns an expense of 120 into an income of 125.5. Were the superseded
            // row still counted, the totals below would show 支出 120.00 instead of 0.00.
            const AcctBookOutcome corrected = awaitTask(
                books.save(acctBooksE2eRegistersEntry("2026-03-06", "125.5", "房租（更正）", "INCOME"), id));
            QVERIFY2(corrected.success, qPrintable(corrected.message));
            // Read again after each accepted change: both rows, the newer first.
            QCOMPARE(books.rows().size(), 2);
            QCOMPARE(books.wire().rows.size(), size_t(2));
            // Both names refer into the controller's own rows. An accepted save placed before
            // their last use would read the register again and replace what they refer to.
            const Json& fresh = books.wire().rows[0];
            const Json& old = books.wire().rows[1];
            // Display rows and wire rows keep the same order: index 1 is the original in both.
            QCOMPARE(books.rows()[1].id, std::optional<qint64>(id));
            QVERIFY(books.rows()[0].lines.last().startsWith(u"更正自："_s));
            QVERIFY(books.rows()[1].lines.last().startsWith(u"已被更正"_s));
            QVERIFY(!books.rows()[1].correctable);
            QCOMPARE(json::text(old, "id"), QString::number(id));
            QVERIFY(acctBookCorrectionText(fresh, books.wire().rows).startsWith(u"更正自："_s));
            QVERIFY(acctBookCorrectionText(old, books.wire().rows).startsWith(u"已被更正"_s));
            QCOMPARE(books.totalsText(), u"本账册合计：收入 125.50　支出 0.00\n收支差额 125.50"_s);

            // The id is that of the row already superseded; a further correction would have to
            // name the newer row.
            const AcctBookOutcome again =
                awaitTask(books.save(acctBooksE2eRegistersEntry("2026-03-07", "1", "再改"), id));
            QCOMPARE(again.code, qint64(codes::kInvalidInput));
            QCOMPARE(again.message, u"只能更正手工登记且尚未更正的记录"_s);

            const AcctBookChangeLog log = awaitTask(
                acctLoadBookChangeLog(kAcctBooksE2eRegistersPhone, ledger_, acctBookChangeLogTargetOf(old)));
            QVERIFY(log.error.isEmpty());
            // The row's creation and its correction.
            QCOMPARE(log.logs.size(), 2);
            AcctAuditView view;
            // Looks the correction up by its action, so the check does not depend on the order of
            // the log. Without such an entry the view stays empty and the title check fails.
            for (const AcctAuditEntry& entry : log.logs)
                if (entry.action == u"SIMPLE_BOOK_CORRECT"_s) view = entry.view;
            QCOMPARE(log.logs[1].view.title.isEmpty(), false);
            QCOMPARE(view.title, u"账册更正登记"_s);
            QCOMPARE(view.objectText, u"账册「"_s + books.currentBook() + u"」"_s);
            QVERIFY2(view.detailLines.contains(u"金额：120.00 元 → 125.50 元"_s),
                     qPrintable(view.detailText()));
            // The log holds two entries but the row counts one change: its creation is not a
            // change.
            QCOMPARE(acctBookRowChangeCount(old), 1);
        }

        // A closed month refuses a row.
        awaitTask(service_.stop());
        // The period is closed directly in the table. February leaves the March rows above alone
        // and covers the 2026-02-10 row tried below.
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 2, 1)"_s,
            {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The controller is the one from before the restart, still on the last register of the
        // loop.
        QCOMPARE(
            awaitTask(books.save(acctBooksE2eRegistersEntry("2026-02-10", "5", "二月补记"), std::nullopt))
                .code,
            qint64(codes::kPeriodClosed));
    }

    void simpleBooks() {
        // Another business ledger: the first one's books have started.
        awaitTask(service_.stop());
        // The owner is looked up by phone, so the new ledger belongs to the user whose token is in
        // use.
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
            "SELECT id, '简账', 'business', 0, '2026-01-01 00:00:00' FROM users WHERE "
            "phone = ?"_s,
            {kAcctBooksE2eRegistersPhone}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const qint64 shop = service_.ledgerIdOf(kAcctBooksE2eRegistersPhone, u"简账"_s);
        QCOMPARE(service_.enableBooks(kAcctBooksE2eRegistersPhone, shop, token_,
                                      acctBooksE2eRegistersBooks(u"SIMPLE"_s)),
                 QString());
        AcctBooksController books(kAcctBooksE2eRegistersPhone, shop, u"SIMPLE"_s);
        // The title check after each select ties the bare tab number to the register meant.
        awaitTask(books.select(3));
        QCOMPARE(books.currentBook(), u"库存商品（材料）盘点表"_s);
        const AcctBookOutcome made =
            awaitTask(books.save(acctBooksE2eRegistersEntry("2026-04-01", "800", "期初库存"), std::nullopt));
        QVERIFY2(made.success, qPrintable(made.message));
        QVERIFY(awaitTask(books.save(acctBooksE2eRegistersEntry("2026-04-01", "760", "期初库存（复盘）"),
                                     made.id.value_or(0)))
                    .success);
        QCOMPARE(books.rows().size(), 2);
        // The entry carried the default EXPENSE, yet the simple register's rows come back without
        // a direction.
        QVERIFY(!books.wire().rows[0].contains("direction"));
        // 760 and not 1560: the superseded 800 is left out of the total and of the hand part.
        QCOMPARE(books.totalsText(), u"本账册合计：760.00　（凭证汇总 0.00 + 手工登记 760.00）"_s);

        // A month whose hand rows lost money: the profit register takes the hand part away, as a
        // bookkeeper writes it, rather than adding a negative figure.
        awaitTask(books.select(1));
        QCOMPARE(books.currentBook(), u"经营费用账"_s);
        QVERIFY(
            awaitTask(books.save(acctBooksE2eRegistersEntry("2026-04-02", "145.50", "房租"), std::nullopt))
                .success);
        // Nothing is saved in this register. Its −145.50 comes from the expense row just entered,
        // and the 760 of stock does not enter it.
        awaitTask(books.select(4));
        QCOMPARE(books.currentBook(), u"利润表"_s);
        QCOMPARE(books.totalsText(), u"本账册合计：−145.50　（凭证汇总 0.00 − 手工登记 145.50）"_s);
    }
};

MOSS_TEST(TestAcctBooksRegistersE2e, e2e)
#include "test_acct_books_e2e_registers.moc"
