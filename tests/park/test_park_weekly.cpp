/*
 * Checks the weekly report from the Monday that names its week to the picture that is shared. Some
 * slots call the pure functions with fixed input. The others open the park page on a fake service,
 * tap the weekly card or share, and look at the toasts, the requests sent and what reached the
 * clipboard. A fake clipboard stands in for the real one during each slot, and its flags make a
 * copy fail on demand.
 */
#include "base/seam.h"
#include "base/spawn.h"
#include "core/ai/content/share_out.h"
#include "core/park/park_controller.h"
#include "core/park/park_weekly.h"
#include "core/park/park_weekly_wire.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/park/ledger_park_page.h"
#include "ui/park/weekly_report_view.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The four paths below end in this number, so a change here has to be made in each of them too.
const QString kParkWeeklyPhone = u"13800138000"_s;
const QString kParkWeeklyOverview = u"/mosstally/game/overview/13800138000"_s;
const QString kParkWeeklyTasks = u"/mosstally/game/tasks/13800138000"_s;
const QString kParkWeeklyAchievements = u"/mosstally/game/achievements/13800138000"_s;
const QString kWeekly = u"/mosstally/game/weekly/13800138000"_s;

// Has six entries in its categories, one of them a bare string and two with a total of 0. The
// reader drops the string and keeps the zeros, which leaves five.
const char* kReport = R"({"week_start":"2026-12-14","week_end":"2026-12-20","records":12,"expense":88.6,
    "income":3000,"balance":2911.4,"coins_gained":120,"streak_days":5,"level_from":3,"level_to":4,
    "top_categories":[{"category":"餐饮","total":50.2},"x",{"category":"交通出行和其他很长的分类名字","total":20.4},
    {"category":"购物","total":18},{"category":"娱乐","total":0},{"category":"医疗","total":0}]})";

}  // namespace

// The weekly report: the week's Monday on the park's calendar, its words and figures, the load
// with its refusals, the dialog, and sharing the card as a picture or its text.
class TestParkWeekly : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Becomes null by itself when the page is destroyed, so it cannot dangle once the bed is gone.
    QPointer<LedgerParkPage> page_;
    FakeClipboard clipboard_;
    std::optional<ScopedOverride<Clipboard>> useClipboard_;

    // This needs init to have run, and park() needs open(), since it goes through the page.
    FakeService& service() { return bed_->service(); }
    ParkController& park() { return *page_->controller(); }

    // Takes the overview's "config" object as JSON text, by default an empty one. The replies are
    // set before the page opens, because its loads ask for them.
    void open(const char* config = "{}") {
        Json overview = Json::parse(R"({"enabled":true,"coins":10,"pet":{"stage":2,"skin":"ocean"}})");
        overview["config"] = Json::parse(config);
        service().on("GET", kParkWeeklyOverview, FakeReply::envelope(1000, overview));
        service().on("GET", kParkWeeklyTasks, FakeReply::envelope(1000, Json::parse(R"({"tasks":[]})")));
        service().on("GET", kParkWeeklyAchievements,
                     FakeReply::envelope(1000, Json::parse(R"({"items":[]})")));
        page_ = new LedgerParkPage(kParkWeeklyPhone, 0);
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!park().loading());
        QTRY_VERIFY(!park().achievementsLoading());
        // One request each for the overview, the tasks and the achievements. A fourth would mean
        // that opening the tab already asks for something else, such as the weekly report.
        QTRY_COMPARE(service().receivedCount(), 3);
    }
    void tapWeekly() {
        QWidget* card = page_->findChild<QWidget*>(u"parkWeeklyCard"_s);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 900)});
        bed_->signIn(kParkWeeklyPhone);
        // A fresh fake clears the copied texts and images and the accepts flags that an earlier
        // slot may have changed.
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        NativeHost::install();
    }
    void cleanup() {
        // The order matters: the page goes with the bed while the fake clipboard is still in
        // force, and only then is the override lifted.
        page_.clear();
        bed_.reset();
        useClipboard_.reset();
    }

    void mondayIsOnTheParksCalendar_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("monday");
        const QTimeZone utc = QTimeZone::utc();
        // 20:00 UTC on Sunday the 13th is already 04:00 on Monday the 14th in UTC+8, so the new
        // week has begun.
        QTest::newRow("Monday 04:00 in UTC+8")
            << QDateTime(QDate(2026, 12, 13), QTime(20, 0), utc) << "2026-12-14";
        QTest::newRow("Sunday 23:59 in UTC+8")
            << QDateTime(QDate(2026, 12, 20), QTime(15, 59), utc) << "2026-12-14";
        QTest::newRow("Monday 00:00 in UTC+8")
            << QDateTime(QDate(2026, 12, 20), QTime(16, 0), utc) << "2026-12-21";
        // 11:00 in New York in December is 16:00 UTC, which is midnight at the start of Monday the
        // 21st in UTC+8. The zone the time is given in must not matter.
        QTest::newRow("given in New York")
            << QDateTime(QDate(2026, 12, 20), QTime(11, 0), QTimeZone("America/New_York")) << "2026-12-21";
    }
    void mondayIsOnTheParksCalendar() {
        QFETCH(QDateTime, now);
        QFETCH(QString, monday);
        // A null value means that TZ was not set at all, which is restored by unsetting it and not
        // by setting it empty.
        const QByteArray zone = qgetenv("TZ");
        // A local zone far from UTC+8 brings out any use of the machine's own calendar.
        qputenv("TZ", "America/Los_Angeles");
        const QString got = parkThisMondayDate(now);
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        // Compared only after TZ is back, because a failing QCOMPARE returns at once and would
        // leave the changed zone to later tests.
        QCOMPARE(got, monday);
    }

    void theReportsWordsAndFigures() {
        const WeeklyReport report = readWeeklyReport(Json::parse(kReport));
        QCOMPARE(report.shareText(),
                 u"我的青禾簿周报（2026-12-14 ~ 2026-12-20）\n记账 12 笔 · 支出 ¥88.60 · 收入 ¥3000.00 · "
                 u"结余 ¥2911.40\n本周记账乐园金币 +120\n来和我一起记账吧！"_s);
        QCOMPARE(report.shareText().count(u'\n'), 3);
        QCOMPARE(report.topCategories.size(), 5);
        QCOMPARE(weeklyAmount(88.6), u"¥88.60"_s);
        // The card rounds to whole yuan where the dialog keeps two decimals.
        QCOMPARE(weeklyCardAmount(88.6), u"¥89"_s);
        QVERIFY(report.levelRose());
        QCOMPARE(report.levelText(), u"Lv.3 → Lv.4"_s);
        QVERIFY(!readWeeklyReport(Json::parse(R"({"level_from":3,"level_to":3})")).levelRose());
        // A missing level_from is no rise, although the level reached is known.
        QVERIFY(!readWeeklyReport(Json::parse(R"({"level_to":3})")).levelRose());
        const WeeklyReport empty = readWeeklyReport(Json::object());
        QCOMPARE(
            empty.shareText(),
            u"我的青禾簿周报（ ~ ）\n记账 0 笔 · 支出 ¥0.00 · 收入 ¥0.00 · 结余 ¥0.00\n本周记账乐园金币 +0\n"
            u"来和我一起记账吧！"_s);
        // Each bar is the category's share of the sum of all totals: 3 and 1 give 3/4 and 1/4. A
        // sum of 0 gives empty bars and no division by zero.
        QCOMPARE(weeklyBarFills({{u"a"_s, 0}, {u"b"_s, 0}}), (QList<double>{0, 0}));
        QCOMPARE(weeklyBarFills({{u"a"_s, 3}, {u"b"_s, 1}}), (QList<double>{0.75, 0.25}));
    }

    void theDialogAndTheCard() {
        open();
        const WeeklyReport report = readWeeklyReport(Json::parse(kReport));
        auto* dialog = new WeeklyReportDialog(page_, report, {});
        spawn(openDialog(dialog), page_, [](int) {});
        QTRY_VERIFY(dialog->isVisible());
        QStringList values;
        for (const QLabel* label : dialog->findChildren<QLabel*>(u"weeklyRowValue"_s))
            values << label->text();
        QCOMPARE(values, (QStringList{u"12 笔"_s, u"¥88.60"_s, u"¥3000.00"_s, u"¥2911.40"_s, u"5 天"_s,
                                      u"+120"_s, u"Lv.3 → Lv.4"_s}));
        QCOMPARE(dialog->findChild<QLabel*>(u"weeklyTopHeading"_s)->text(), u"支出分类 Top3"_s);
        // The report has five categories, but the dialog lists three at most.
        QCOMPARE(dialog->findChildren<QLabel*>(u"weeklyTopLine"_s).size(), 3);
        grabAndSave(bed_->window(), u"park_weekly_dialog.png"_s);
        dialog->closeButton()->click();

        // With fewer than three categories the heading names the number there really is.
        WeeklyReport two = report;
        two.topCategories = report.topCategories.mid(0, 2);
        WeeklyReportShareCard card(two, 2, u"ocean"_s);
        QCOMPARE(card.findChild<QLabel*>(u"weeklyCardHeading"_s)->text(), u"支出分类 Top2"_s);
        QStringList tiles;
        for (const QLabel* label : card.findChildren<QLabel*>(u"weeklyTileValue"_s)) tiles << label->text();
        // Tiles hold whole amounts: 88.6 becomes 89 and 2911.4 becomes 2911.
        QCOMPARE(tiles, (QStringList{u"12 笔"_s, u"¥89"_s, u"¥3000"_s, u"¥2911"_s}));
        const QImage picture = renderWeeklyShareCard(report, 2, u"ocean"_s);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.width(), 900);
        QVERIFY(picture.save(u"/tmp/park_weekly_card.png"_s));
        // The corner stays transparent; the middle is the card.
        QCOMPARE(picture.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(picture.pixelColor(picture.width() / 2, 30).alpha(), 255);
    }

    void aSwitchedOffReportSendsNothing() {
        open(R"({"weekly_report_enabled":false})");
        tapWeekly();
        // No waiting here: the refusal is decided from the loaded config, within the tap itself.
        QCOMPARE(bed_->toastText(), u"每周战报暂未开启"_s);
        QCOMPARE(service().countOf("GET", kWeekly), 0);
    }

    void emptyRefusedAndFailedReportsSayTheSame_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("logged");
        // All four replies lead to the same toast and no dialog. Only the dropped one is a failed
        // request, and it alone is logged.
        QTest::newRow("empty") << FakeReply::envelope(1000, Json::object()) << false;
        QTest::newRow("no data") << FakeReply::envelope(1000) << false;
        QTest::newRow("refused") << FakeReply::envelope(2003) << false;
        QTest::newRow("dropped") << FakeReply::dropped() << true;
    }
    void emptyRefusedAndFailedReportsSayTheSame() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, logged);
        open();
        service().on("GET", kWeekly, reply);
        tapWeekly();
        QTRY_COMPARE(bed_->toastText(), u"暂无本周战报，先去记几笔账吧"_s);
        QVERIFY(!bed_->find<WeeklyReportDialog>());
        QCOMPARE(bed_->log().linesContaining(u"加载每周战报失败: "_s).size(), logged ? 1 : 0);
        const FakeRequest sent = service().requestsTo(kWeekly).first();
        // The request names its week by the Monday on the park's calendar, not by today's date.
        QCOMPARE(sent.query, u"week_start="_s + parkThisMondayDate(QDateTime::currentDateTime()));
    }

    void aTapWhileLoadingSendsNothing() {
        open();
        // The held reply keeps the load unfinished until release is called with the same name,
        // which gives the second tap something to run into.
        service().on("GET", kWeekly, FakeReply::envelope(1000, Json::parse(kReport)).held(u"w"_s));
        tapWeekly();
        QTRY_COMPARE(service().heldCount(u"w"_s), 1);
        QVERIFY(park().weeklyLoading());
        QVERIFY(page_->findChild<QWidget*>(u"parkWeeklySpinner"_s));
        tapWeekly();
        // Asking the controller directly is refused as well, so the guard does not depend on the
        // card; the count of requests stays at 1.
        QVERIFY(!awaitTask(park().loadWeekly()));
        QCOMPARE(service().countOf("GET", kWeekly), 1);
        service().release(u"w"_s);
        QTRY_VERIFY(bed_->find<WeeklyReportDialog>());
        QVERIFY(!park().weeklyLoading());
        bed_->find<WeeklyReportDialog>()->closeButton()->click();
    }

    void sharingCopiesThePicture() {
        open();
        service().on("GET", kWeekly, FakeReply::envelope(1000, Json::parse(kReport)));
        tapWeekly();
        WeeklyReportDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<WeeklyReportDialog>()));
        dialog->shareButton()->click();
        QTRY_COMPARE(bed_->toastText(), u"图片已复制到剪贴板"_s);
        QCOMPARE(clipboard_.images.size(), 1);
        QCOMPARE(clipboard_.images.first().width(), 900);
        // The text is a fallback only, so a copied picture leaves no text behind.
        QVERIFY(clipboard_.texts.isEmpty());
        // The dialog stays open.
        QVERIFY(!dialog->isClosed());
        dialog->closeButton()->click();
    }

    void aFailedPictureCopySharesTheText() {
        open();
        // Makes the image copy fail while text is still accepted, which leads to the fallback.
        clipboard_.acceptsImage = false;
        const WeeklyReport report = readWeeklyReport(Json::parse(kReport));
        awaitTask(page_->shareWeekly(report));
        QCOMPARE(bed_->toastText(), u"图片复制失败，已改为复制文字内容"_s);
        QCOMPARE(clipboard_.texts, QStringList{report.shareText()});
        QCOMPARE(bed_->log().linesContaining(u"桌面端图片复制到剪贴板失败，降级为复制文字"_s).size(), 1);
    }

    void sharingFromAScreenThatWentShowsNothing() {
        open();
        QStringList toasts;
        // The first function says whether the screen is still there, the second shows a toast. A
        // screen that has gone still gets its copy made, but no words about it.
        const ShareOutContext gone{[] { return false; }, [&toasts](const QString& t) { toasts << t; }};
        QCOMPARE(awaitTask(shareOutText(gone, u"周报"_s)).status, ShareOutStatus::copied);
        QCOMPARE(clipboard_.texts, QStringList{u"周报"_s});
        clipboard_.acceptsImage = false;
        QCOMPARE(awaitTask(shareOutImage(gone, u"/nonexistent.png"_s, u"文字"_s)).status,
                 ShareOutStatus::copiedTextFallback);
        QVERIFY(toasts.isEmpty());
        // The counterpart with a screen that is there: now the failed copy does show its toast, so
        // the silence above came from the first function.
        const ShareOutContext shown{[] { return true; }, [&toasts](const QString& t) { toasts << t; }};
        clipboard_.acceptsText = false;
        QCOMPARE(awaitTask(shareOutText(shown, u"周报"_s)).status, ShareOutStatus::failed);
        QCOMPARE(toasts, QStringList{u"复制失败，请稍后重试"_s});
    }
};

MOSS_GUI_TEST(TestParkWeekly, ui)
#include "test_park_weekly.moc"
