/*
 * Runs the park tab against a real local service and compares what its labels and its controller
 * say with what the service should have counted. The service is started once for the class, and
 * each slot signs in with a phone number of its own, so that no slot meets the records, coins or
 * claims of another. A slot that needs records saves them over HTTP first and opens the tab after
 * that, because the tab reads its figures while it loads.
 */
#include "core/foundation/net/http_service.h"
#include "core/park/park_controller.h"
#include "core/park/park_weekly.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/park/ledger_park_page.h"
#include "ui/park/weekly_report_view.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Returns the texts of all labels with this object name. Comparing the result with a list of one
// text therefore also proves that there is exactly one such label.
QStringList parkTabE2eLabelTexts(const QWidget* root, const QString& name) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name)) texts.append(label->text());
    return texts;
}

}  // namespace

// The park tab on the real local service: a new user's tab, the tab after saves with a claim
// (paid once, then refused), and the badge wall; the pictures are saved for a person to look at.
class TestParkTabE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Built anew by every openTab, which drops the bed of the slot before; the last one is reset
    // in cleanupTestCase.
    std::optional<PageTestBed> bed_;
    QString token_;
    // Counts across all slots, so that no two calls of save send the same client_request_id: the
    // first sends "rec-e2e-1", the next "rec-e2e-2".
    int requestId_ = 0;

    // A failed check in here returns from this helper only. The slot is marked as failed, but its
    // body runs on after the call.
    void save(const QString& phone, bool isExpense, const QString& category, double amount,
              const QString& note) {
        const ServiceReply reply = awaitTask(
            service_.post(u"/mosstally/record/save"_s,
                          jsonObject({{"phone", json::str(phone)},
                                      {"category", json::str(category)},
                                      {"amount", amount},
                                      {"description", json::str(note)},
                                      {"is_expense", isExpense},
                                      {"is_posted", true},
                                      {"record_date", "2026-12-14"},
                                      {"record_time", "12:30"},
                                      {"client_request_id", json::str(u"rec-e2e-%1"_s.arg(++requestId_))}}),
                          token_));
        QCOMPARE(reply.code(), 1000);
    }
    // Gives back the page once both of its loads have ended, or nullptr when it could not be
    // opened or the loads outlast qWaitFor's timeout. Callers check the pointer before they use
    // it. The token must be set before this call, as the page loads with it.
    LedgerParkPage* openTab(const QString& phone) {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 900)});
        bed_->pointAt(service_);
        // The provider is static and outlives the slot. It reads token_ at the time of each call,
        // so a later sign-in takes effect without setting it again.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        auto* page = new LedgerParkPage(phone, 0);
        if (!bed_->open(page)) return nullptr;
        if (!QTest::qWaitFor(
                [&] { return !page->controller()->loading() && !page->controller()->achievementsLoading(); }))
            return nullptr;
        return page;
    }

private slots:
    // On a failure the service's own output becomes the message, which tells why it did not start.
    void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
    void cleanupTestCase() {
        // The bed goes while the service still answers, so that nothing on its page is left
        // pointing at a stopped one.
        bed_.reset();
        awaitTask(service_.stop());
    }

    void aNewUsersParkIsNotEnabled() {
        const QString phone = u"13600000201"_s;
        token_ = service_.signIn(phone);
        LedgerParkPage* page = openTab(phone);
        QVERIFY(page);
        QVERIFY(!page->controller()->parkEnabled());
        QVERIFY(page->findChild<QWidget*>(u"parkDisabledBanner"_s));
        QCOMPARE(parkTabE2eLabelTexts(page, u"parkLevelPill"_s), QStringList{u"Lv.1 记账小白"_s});
        QCOMPARE(page->controller()->tasks().size(), 6);
        QCOMPARE(page->controller()->achievements().size(), 17);
        QCOMPARE(parkTabE2eLabelTexts(page, u"parkUnlockedCount"_s), QStringList{u"已解锁 0/17"_s});
        grabAndSave(bed_->window(), u"park_tab_disabled.png"_s);
    }

    void savesShowAndATaskIsClaimedOnce() {
        const QString phone = u"13600000202"_s;
        token_ = service_.signIn(phone);
        save(phone, true, u"餐饮"_s, 128, u"和同事聚餐"_s);
        save(phone, false, u"工资"_s, 8000, QString());
        LedgerParkPage* page = openTab(phone);
        QVERIFY(page);
        ParkController& park = *page->controller();
        QVERIFY(park.parkEnabled());
        // The start values for the claim below: its reward takes coins from 100 to 120 and xp from
        // 25 to 35.
        QCOMPARE(park.xp(), 25);
        QCOMPARE(park.coins(), 100);
        QCOMPARE(parkTabE2eLabelTexts(page, u"parkUnlockedCount"_s), QStringList{u"已解锁 2/17"_s});
        QCOMPARE(parkTabE2eLabelTexts(page, u"parkXpCaption"_s), QStringList{u"经验 25 / 100"_s});

        // "record_1" stands first and is claimable.
        auto* claim = page->findChild<QPushButton*>(u"parkTaskClaim"_s);
        QVERIFY(claim && claim->isEnabled());
        // Counted before the click, because a claimed task loses its button; exactly one fewer
        // must be left afterwards.
        const int claimable = int(page->findChildren<QPushButton*>(u"parkTaskClaim"_s).size());
        claim->click();
        // The click only starts the claim. The answer and the reloads arrive through the event
        // loop, so each effect is waited for.
        QTRY_COMPARE(bed_->toastText(), u"领取成功，+20 金币已到账！"_s);
        QTRY_COMPARE(park.coins(), 120);
        QTRY_COMPARE(park.claimedTaskCount(), 1);
        QTRY_COMPARE(int(page->findChildren<QPushButton*>(u"parkTaskClaim"_s).size()), claimable - 1);
        QTRY_COMPARE(park.xp(), 35);

        // A second claim of it is refused, and the tasks reload.
        awaitTask(park.claimTask(park.tasks().first().key));
        // awaitTask has run the second claim to its end, so a plain compare is enough. The coins
        // staying at 120 shows that nothing was paid twice.
        QCOMPARE(bed_->toastText(), u"该任务奖励已领取"_s);
        QCOMPARE(park.coins(), 120);
        grabAndSave(bed_->window(), u"park_tab_enabled.png"_s);

        QToolButton* all = page->findChild<QToolButton*>(u"parkAllAchievements"_s);
        all->click();
        QTRY_VERIFY(bed_->find<AppDialog>(u"parkAchievementWall"_s));
        grabAndSave(bed_->window(), u"park_badge_wall.png"_s);
        bed_->find<AppDialog>(u"parkAchievementWall"_s)->reject();
    }

    void feedingThePetOnTheService() {
        const QString phone = u"13600000203"_s;
        token_ = service_.signIn(phone);
        save(phone, true, u"餐饮"_s, 20, QString());
        save(phone, false, u"工资"_s, 100, QString());
        LedgerParkPage* page = openTab(phone);
        QVERIFY(page);
        ParkController& park = *page->controller();
        QCOMPARE(park.coins(), 100);
        page->findChild<QPushButton*>(u"parkPetFeed"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"喂养成功，精灵吃饱饱啦！"_s);
        // Feeding costs 20 coins: 100 before, 80 after. That also leaves too little for the
        // renaming at the end.
        QTRY_COMPARE(park.coins(), 80);
        QTRY_COMPARE(parkTabE2eLabelTexts(page, u"parkSatietyBarValue"_s), QStringList{u"30"_s});
        // The feed counts for "喂食精灵" once the tasks have reloaded.
        const auto feedStatus = [&park] {
            for (const ParkTaskRow& task : park.taskRows())
                if (task.title == u"喂食精灵"_s) return task.status;
            // An empty status matches nothing expected, so the wait below simply goes on while the
            // rows lack this task.
            return QString();
        };
        QTRY_COMPARE(feedStatus(), u"claimable"_s);
        // Renaming costs 200: refused here, nothing sent.
        awaitTask(park.petAction(u"rename"_s, u"小绿"_s));
        QCOMPARE(bed_->toastText(), u"金币不足，无法改名"_s);
    }

    void theWeeklyReportOfThisWeek() {
        const QString phone = u"13600000204"_s;
        token_ = service_.signIn(phone);
        // Records dated in this week on the park's calendar.
        const QString monday = parkThisMondayDate(QDateTime::currentDateTime());
        // Sent directly and not through save, which has a fixed record date; this record must fall
        // in the week the report covers.
        const ServiceReply reply =
            awaitTask(service_.post(u"/mosstally/record/save"_s,
                                    jsonObject({{"phone", json::str(phone)},
                                                {"category", "餐饮"},
                                                {"amount", 88.6},
                                                {"description", ""},
                                                {"is_expense", true},
                                                {"is_posted", true},
                                                {"record_date", json::str(monday)},
                                                {"record_time", "12:30"},
                                                {"client_request_id", "rec-e2e-weekly-1"}}),
                                    token_));
        QCOMPARE(reply.code(), 1000);
        LedgerParkPage* page = openTab(phone);
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QWidget*>(u"parkWeeklyCard"_s), Qt::LeftButton, {}, QPoint(20, 20));
        WeeklyReportDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<WeeklyReportDialog>()));
        QStringList values;
        for (const QLabel* label : dialog->findChildren<QLabel*>(u"weeklyRowValue"_s))
            values << label->text();
        // Only the first two rows are compared: the count of records and the expense, here one
        // record of 88.6 shown with two decimals.
        QCOMPARE(values.mid(0, 2), (QStringList{u"1 笔"_s, u"¥88.60"_s}));
        dialog->closeButton()->click();
        // Its first reading paid "阅读首份周报".
        QTRY_COMPARE(awaitTask(service_.get(u"/mosstally/game/overview/"_s + phone, token_)).data()["coins"],
                     Json(100));
    }
};

MOSS_GUI_TEST(TestParkTabE2e, e2e)
#include "test_park_tab_e2e.moc"
