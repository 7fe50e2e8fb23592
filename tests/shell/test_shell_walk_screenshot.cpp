/*
 * Walks the profile tab, four of its section pages, the expense threshold page and the ledger
 * settings page at two window widths, saving a picture at every stop and checking the layout drawn
 * there. Canned service replies and a fixed clock feed the pages. Each stop is opened, waited for
 * until it is on screen or loaded, and then handed to shoot. A failed check inside shoot returns
 * from shoot alone, so pages() asks QTest for the test's state before it walks on.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_section_page.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The same number is written out in the service paths of openBed, so the two have to change
// together.
const QString kShellWalkScreenshotPhone = u"13800138000"_s;

// Two system ledgers, one of the user's own and one shared by another owner with a remark and a
// masked phone, so the list draws rows with differing content.
const char* const kLedgers = R"([
    {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
    {"id":2,"name":"个体户","ledger_type":"business","is_system":true},
    {"id":13,"name":"旅行","ledger_type":"personal"},
    {"id":40,"name":"家庭","ledger_type":"personal","is_shared":true,"share_permission":"write",
     "owner_phone_masked":"139****1234","owner_remark":"王老板"}])";

}  // namespace

// The pages the personal centre's placeholder opens, and the placeholder itself, as drawn on a
// real X server in the narrowest and a wide window: nothing cut, and at 1600 px the rows keep the
// readable width, centred.
class TestShellWalkScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Declared before the override that refers to it, so it is destroyed after it. The fixed time
    // keeps the pictures from changing with the day of the run.
    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;

    // The clock is overridden before the bed is built, and the replies are registered before the
    // sign-in, so nothing that starts with either can meet the real time or an unanswered path.
    void openBed(int width) {
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(width, 760)});
        FakeService& service = bed_->service();
        service.on("GET", u"/mosstally/ledger/list/13800138000"_s,
                   FakeReply::envelope(1000, json::parse(QByteArray(kLedgers)).value()));
        service.on("GET", u"/mosstally/threshold/list/13800138000"_s,
                   FakeReply::envelope(1000, Json::parse(R"({"餐饮": 1200, "交通": 300})")));
        service.on("GET", u"/mosstally/category/list/13800138000"_s,
                   FakeReply::envelope(1000, Json::array()));
        // Read together with the thresholds above: 餐饮 has spent 1386.4 of 1200 and is over, 交通 has
        // spent 126 of 300 and is under.
        service.on("GET", u"/mosstally/record/stats/category/13800138000"_s,
                   FakeReply::envelope(1000, Json::parse(R"([
                       {"category": "餐饮", "total": 1386.4},
                       {"category": "交通", "total": 126}])")));
        service.on("GET", u"/mosstally/record/stats/13800138000"_s, FakeReply::envelope(1000, Json::array()));
        service.on("GET", u"/mosstally/record/list/13800138000"_s, FakeReply::envelope(1000, Json::array()));
        // These three values come back in the park label that pages() waits for: level 3, 记账达人 and
        // 120 coins.
        service.on("GET", u"/mosstally/game/overview/13800138000"_s,
                   FakeReply::envelope(1000, {{"level", 3}, {"level_name", "记账达人"}, {"coins", 120}}));
        bed_->signIn(kShellWalkScreenshotPhone, {.ledger = u"私人"_s, .markDirty = true});
    }

    // The window as drawn, saved as `name`; nothing cut; `row` within the readable width, centred.
    void shoot(const QString& name, const QWidget* row) {
        QVERIFY(row);
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        const QStringList cut = clippedLabelTexts(bed_->window());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | ")));
        const int width = bed_->window()->width();
        // The row's position is relative to its parent, so it is mapped to the window before its
        // margins are measured.
        const QRect inWindow(row->mapTo(bed_->window(), QPoint()), row->size());
        QVERIFY2(inWindow.width() <= kPageMaxWidth, qPrintable(QString::number(inWindow.width())));
        // QRect::right() is the last pixel inside, hence the extra 1. A row 600 wide at left 500
        // of a 1600 window ends at 1099, leaving 1600 - 1099 - 1 = 500 on the right and a
        // difference of 0; up to 40 passes.
        QVERIFY2(qAbs(inWindow.left() - (width - inWindow.right() - 1)) <= 40,
                 qPrintable(u"%1..%2 of %3"_s.arg(inWindow.left()).arg(inWindow.right()).arg(width)));
    }

private slots:
    // Runs after a failed row too. The bed goes first, so whatever it does while closing still
    // sees the fake clock.
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void pages_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("360") << 360;
        QTest::newRow("1600") << 1600;
    }
    void pages() {
        QFETCH(int, width);
        openBed(width);
        // The width is part of the file name, so the second row does not overwrite the pictures of
        // the first.
        const QString suffix = u"_%1.png"_s.arg(width);

        // The window first: it fills the page factories the home screen builds its tabs with.
        QVERIFY(bed_->open());
        auto* home = new HomePage(kShellWalkScreenshotPhone, bed_->loginManager());
        bed_->navigator()->replaceAll(home);
        home->handleTabTap(HomePage::kProfileTab);
        auto* profile = qobject_cast<ProfilePage*>(home->tabPage(HomePage::kProfileTab));
        QVERIFY(profile);
        QTRY_VERIFY(profile->isVisible());
        // The text is complete once the overview reply has been filled in, so the picture shows
        // the loaded state.
        QTRY_COMPARE(profile->parkLabel()->text(), u"记账乐园 Lv.3 记账达人 · 金币 120"_s);
        shoot(u"walk_profile_tab"_s + suffix, profile->entryCard());
        if (QTest::currentTestFailed()) return;

        // Each section page.
        for (const auto& [title, name] : {std::pair{u"账户设置"_s, u"account"_s}, std::pair{u"服务"_s, u"service"_s},
                                          std::pair{u"语音设置"_s, u"voice"_s}, std::pair{u"关于"_s, u"about"_s}}) {
            ProfileSectionPage* section = profile->openProfileSection(title, profile->rowsBuilderOf(title));
            QTRY_COMPARE(bed_->navigator()->top(), section);
            shoot(u"walk_profile_section_"_s + name + suffix, section->card());
            if (QTest::currentTestFailed()) return;
            // Back to the home screen before the next section, so that every section is opened
            // over the same page.
            bed_->navigator()->pop();
            QTRY_COMPARE(bed_->navigator()->top(), home);
        }

        // The service section is opened again and stays open this time, because its tiles lead to
        // the last two pages.
        ProfileSectionPage* services = profile->openProfileSection(u"服务"_s, profile->rowsBuilderOf(u"服务"_s));
        QTRY_COMPARE(bed_->navigator()->top(), services);
        QTest::mouseClick(services->tile(u"支出阈值"_s), Qt::LeftButton);
        ExpenseThresholdPage* thresholds = nullptr;
        // The assignment is part of the polled condition: the pointer stays null until the page is
        // on top, and the wait ends only when its data has loaded.
        QTRY_VERIFY((thresholds = bed_->top<ExpenseThresholdPage>()) && !thresholds->isLoading());
        shoot(u"walk_expense_threshold"_s + suffix, thresholds->list());
        if (QTest::currentTestFailed()) return;
        bed_->navigator()->pop();
        QTRY_COMPARE(bed_->navigator()->top(), services);

        QTest::mouseClick(services->tile(u"账本"_s), Qt::LeftButton);
        LedgerSettingsPage* ledgers = nullptr;
        QTRY_VERIFY((ledgers = bed_->top<LedgerSettingsPage>()) && !ledgers->isLoading());
        shoot(u"walk_ledger_settings"_s + suffix, ledgers->listView());
    }
};

MOSS_GUI_TEST(TestShellWalkScreenshot, x11)
#include "test_shell_walk_screenshot.moc"
