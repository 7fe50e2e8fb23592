#include "base/acct_books_start_text.h"
#include "base/clock.h"
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/reports/acct_report_page.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCloseStartE2ePhone = u"13600000146"_s;

}  // namespace

// SIMPLE books that start in January of this year, with saved openings locked by a hand row, on the
// real local service: the report screen's close card offers no year and no month before the start
// (a user stepping the year box back stays in the start year), the service refuses the close of
// the December before with the start-month text, and the openings stay as they were saved.
class TestAcctCloseStartE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;
    int startYear_ = 0;

    Json body(Json rest) {
        Json out{{"phone", kAcctCloseStartE2ePhone.toStdString()}, {"ledger_id", ledger_}};
        for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
        return out;
    }
    // The saved openings of the start year, as "code debit credit".
    QStringList openings() {
        const AcctResult read = awaitTask(AcctService::rawGet(
            u"/mosstally/api/acct/opening"_s, {{u"phone"_s, kAcctCloseStartE2ePhone},
                                               {u"ledger_id"_s, QString::number(ledger_)},
                                               {u"year"_s, QString::number(startYear_)}}));
        QStringList out;
        for (const Json& row : read.data()["list"])
            out << json::text(row, "subject_code") + u' ' + json::text(row, "debit_balance") + u' ' +
                       json::text(row, "credit_balance");
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        startYear_ = Clock::instance().now().date().year();
        const TestBooksLedger books = service_.signInWithBooks(
            kAcctCloseStartE2ePhone, {.bookType = u"SIMPLE"_s, .startYear = startYear_, .startMonth = 1});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void noCloseBeforeTheStart() {
        const AcctResult opened = awaitTask(AcctService::saveOpening(body(Json{
            {"year", startYear_},
            {"rows", Json::array({Json{{"subject_code", "01"}, {"debit_balance", 1000}, {"credit_balance", 0}},
                                  Json{{"subject_code", "21"}, {"debit_balance", 0}, {"credit_balance", 1000}}})}})));
        QVERIFY2(opened.success(), qPrintable(opened.message()));
        const QDate today = Clock::instance().now().date();
        const AcctResult row = awaitTask(AcctService::rawPost(
            u"/mosstally/api/acct/simple-books"_s,
            body(Json{{"book", "经营收入账"}, {"date", json::str(today.toString(Qt::ISODate))}, {"summary", "零售"},
                      {"amount", 300}})));
        QVERIFY2(row.success(), qPrintable(row.message()));
        const QStringList saved = openings();
        QCOMPARE(saved.size(), qsizetype(2));

        auto* page = new AcctReportPage(kAcctCloseStartE2ePhone, ledger_, u"SIMPLE"_s);
        QVERIFY(bed_->open(page));
        // Once the profile is read the year box holds the start year and nothing before it.
        QTRY_VERIFY(page->reports().booksStart().has_value());
        QTRY_COMPARE(page->yearBox()->itemData(0).toInt(), startYear_);
        for (int i = 0; i < page->yearBox()->count(); ++i)
            QVERIFY(page->yearBox()->itemData(i).toInt() >= startYear_);
        QCOMPARE(page->monthBox()->itemData(0).toInt(), 1);

        // A user stepping the year back, then to the first month, stays in the books.
        page->yearBox()->setFocus();
        QTest::keyClick(page->yearBox(), Qt::Key_Home);
        QTest::keyClick(page->yearBox(), Qt::Key_Up);
        page->monthBox()->setFocus();
        QTest::keyClick(page->monthBox(), Qt::Key_Home);
        QTRY_VERIFY(page->reports().year() == startYear_ && page->reports().month() == 1);
        QVERIFY(bed_->find<QPushButton>(u"close_card_button"_s));

        // The service keeps the books all the same: the December before is refused and nothing moves.
        const AcctResult refused = awaitTask(AcctService::rawPost(
            u"/mosstally/api/acct/period/close"_s, body(Json{{"year", startYear_ - 1}, {"month", 12}})));
        QVERIFY(!refused.success());
        QCOMPARE(refused.code(), qint64(codes::kPeriodClosed));
        QCOMPARE(refused.message(), acctBeforeBooksStartMessage(startYear_, 1));
        QCOMPARE(openings(), saved);
    }
};

MOSS_GUI_TEST(TestAcctCloseStartE2e, e2e)
#include "test_acct_close_start_e2e.moc"
