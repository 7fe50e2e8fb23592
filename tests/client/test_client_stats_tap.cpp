#include "base/seam.h"
#include "base/spawn.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "support/await_task.h"
#include "support/client_session.h"
#include "support/fakes.h"
#include "support/qtry_wait.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/shell/main_window.h"

#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kStatsTapOwner = u"13600000163"_s;
const QString kStatsTapFriend = u"13600000164"_s;
// The moment the client and the service stand at: noon on a Wednesday, so that a record of that day
// lies inside the week shown, whenever the test runs.
const QDateTime kStatsTapNow(QDate(2026, 6, 17), QTime(12, 0));

}  // namespace

// Two accounts on the local service and the client started as a user starts it (its own main(),
// the login page, the password typed). The friend's current ledger is "共享账", which the owner
// shares for writing. Records the owner writes, and records the friend's other device writes over
// the API, show on the statistics tab at its next tap, and its totals cards never go empty
// meanwhile: they keep the last figures until the new ones come.
class TestClientStatsTap : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    FakeClock clock_{kStatsTapNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<ServiceProcessSettings> settings_;
    QString ownerToken_;
    QString friendToken_;
    qint64 shared_ = 0;
    QPointer<HomePage> home_;
    int sequence_ = 0;

    // A posted expense of the pinned day in the shared ledger, saved over the API by `phone`.
    bool save(const QString& phone, const QString& token, double amount) {
        Json body = jsonObject({{"phone", json::str(phone)},
                                {"category", "餐饮"},
                                {"amount", amount},
                                {"description", ""},
                                {"is_expense", true},
                                {"is_posted", true},
                                {"record_date", json::str(kStatsTapNow.date().toString(Qt::ISODate))},
                                {"record_time", "12:30"},
                                {"client_request_id", json::str(u"stats-tap-%1"_s.arg(++sequence_))},
                                {"ledger", "共享账"}});
        // The friend names the shared ledger by its id; for the owner it is an own ledger.
        if (phone == kStatsTapFriend) body["ledger_id"] = shared_;
        return awaitTask(service_.post(u"/mosstally/record/save"_s, body, token)).code() == 1000;
    }
    // The statistics live in a library of their own, loaded with their tab: the card is read as
    // assistive technology reads it, its label and the figure it shows.
    QWidget* expenseCard() const {
        return home_ ? home_->statsTab()->findChild<QWidget*>(u"stats_expense_card"_s) : nullptr;
    }
    QString expenseShown() const {
        QWidget* card = expenseCard();
        return card ? card->accessibleName().section(u' ', -1) : QString();
    }
    // Taps the tab as a user does, with a click on the bar.
    void tap(int tab) { QTest::mouseClick(home_->tabBar()->button(tab), Qt::LeftButton); }

    // Every value the expense card shows from now on, each time the statistics change.
    struct CardWatch {
        QStringList shown;
        QMetaObject::Connection connection;
        ~CardWatch() { QObject::disconnect(connection); }
    };
    void watch(CardWatch& card) {
        // After the tab's own connection, so the card has taken the change already.
        card.connection = connect(&home_->stats(), &HomeStats::changed, this,
                                  [&card, this] { card.shown << expenseShown(); });
    }

private slots:
    void initTestCase() {
        useClock_.emplace(clock_);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        service_.advanceClock(QDateTime::currentDateTime().msecsTo(kStatsTapNow));
        // The client's start waits at its login page, which sends nothing until the user acts.
        settings_.emplace(service_);
        ownerToken_ = service_.signIn(kStatsTapOwner);
        friendToken_ = service_.signIn(kStatsTapFriend);
        QVERIFY(!ownerToken_.isEmpty() && !friendToken_.isEmpty());
        shared_ = service_.addLedger(kStatsTapOwner, ownerToken_, u"共享账"_s);
        QVERIFY(shared_ > 0);
        QVERIFY(service_.shareLedger(kStatsTapOwner, ownerToken_, shared_, kStatsTapFriend, u"write"_s) > 0);
        QVERIFY(save(kStatsTapOwner, ownerToken_, 100));
        QVERIFY(save(kStatsTapOwner, ownerToken_, 80));

        home_ = signInOnLoginPage(kStatsTapFriend, ServiceTestBed::kPassword);
        QVERIFY(home_);
        QCOMPARE(home_->currentTab(), int(HomePage::kChartTab));
        // The friend makes the shared ledger current with the quick switch.
        spawn(home_->showLedgerQuickSwitch(HomePage::kChartTab), u"测试"_s);
        QPushButton* item = nullptr;
        QTRY_VERIFY((item = startedClientWindow()->findChild<QPushButton*>(u"home_ledger_switch_共享账"_s)));
        QTest::mouseClick(item, Qt::LeftButton);
        QTRY_COMPARE(AppContext::instance().loginManager().session()->currentLedger, u"共享账"_s);
        QVERIFY(expenseCard());
        QTRY_COMPARE(expenseShown(), u"180.00"_s);
    }
    void cleanupTestCase() {
        settings_.reset();
        awaitTask(service_.stop());
        useClock_.reset();
    }

    // The owner books 45 more while the friend looks at the records tab: back on the statistics,
    // the week shows 225, and the card went from 180 straight to it.
    void aTapShowsWhatTheSharePartnerWrote() {
        tap(HomePage::kRecordTab);
        QCOMPARE(home_->currentTab(), int(HomePage::kRecordTab));
        QVERIFY(save(kStatsTapOwner, ownerToken_, 45));
        CardWatch card;
        watch(card);
        tap(HomePage::kChartTab);
        QCOMPARE(home_->currentTab(), int(HomePage::kChartTab));
        QTRY_COMPARE(expenseShown(), u"225.00"_s);
        QVERIFY(!card.shown.isEmpty());
        for (const QString& shown : std::as_const(card.shown))
            QVERIFY2(shown == u"180.00" || shown == u"225.00", qPrintable(card.shown.join(u' ')));
    }

    // Ten records saved over the API by the friend's other device: a tap on the statistics tab,
    // already shown, reads them.
    void tenRecordsSavedOverTheApiShowAtTheNextTap() {
        QCOMPARE(home_->currentTab(), int(HomePage::kChartTab));
        QCOMPARE(expenseShown(), u"225.00"_s);
        for (int i = 0; i < 10; ++i) QVERIFY(save(kStatsTapFriend, friendToken_, 10));
        // Nothing told the client: the card still shows what it read.
        QCoreApplication::processEvents();
        QCOMPARE(expenseShown(), u"225.00"_s);
        CardWatch card;
        watch(card);
        tap(HomePage::kChartTab);
        QTRY_COMPARE(expenseShown(), u"325.00"_s);
        for (const QString& shown : std::as_const(card.shown))
            QVERIFY2(shown == u"225.00" || shown == u"325.00", qPrintable(card.shown.join(u' ')));
    }
};

MOSS_GUI_TEST(TestClientStatsTap, e2e)
#include "test_client_stats_tap.moc"
