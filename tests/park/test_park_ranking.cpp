/*
 * Drives the leaderboard page and the consent page against a fake service and checks what they
 * show and what they send. Each test registers replies for fixed paths, opens a page, waits until
 * its model stops loading, then reads labels and switches by object name. Replies must be
 * registered before the page is created, because the pages load without being asked. Where timing
 * matters a reply is held under a tag, the page is changed while the request is pending, and the
 * tag is released. Every test gets its own bed, so request counts start afresh.
 */
#include "core/park/ranking.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/park/ranking_pages.h"
#include "ui/shell/main_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The account init() signs in and the one handed to each page. kBoard and kConsent end in the same
// digits, so all three must change together or the registered replies no longer match the paths
// asked for.
const QString kParkRankingPhone = u"13800138000"_s;
const QString kBoard = u"/mosstally/ranking/13800138000"_s;
const QString kConsent = u"/mosstally/ranking/authorization/13800138000"_s;
// Unlike the two paths above it carries no phone; the number travels in the JSON body, as the save
// test checks.
const QString kSave = u"/mosstally/ranking/authorization/save"_s;

// The rows cover a masked nickname, a tie (two rows at rank 2, then rank 4) and a negative value.
// total_users is 57 with only four rows listed, so a page that showed the row count as the total
// would be caught.
Json boardData() {
    return Json::parse(
        R"({"list":[{"rank":1,"nickname":"小禾","value":12800.5},{"rank":2,"nickname":"138****8001",
        "value":9000},{"rank":2,"nickname":"阿青","value":9000},{"rank":4,"nickname":"木木","value":-1000}],
        "total_users":57,"my_rank":3,"my_value":9000,"conditions":["region","age"]})");
}

}  // namespace

// The leaderboards and the consent: their words, each load and save outcome against the fake
// service, stale replies, and the saves one at a time.
class TestParkRanking : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // Usable only between init() and cleanup(), while bed_ holds a value.
    FakeService& service() { return bed_->service(); }

private slots:
    // Qt Test runs this before every test function and every data row, so registered replies and
    // request counts do not carry over from one case to the next.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 800)});
        bed_->signIn(kParkRankingPhone);
    }
    // Runs after a failed check too, so pages still open are gone before the next case builds its
    // bed.
    void cleanup() { bed_.reset(); }

    // The wording functions need no page or reply, so they are called directly with edge values.
    void formatsAndTexts() {
        QCOMPARE(rankingFormatMoney(1000000), u"¥1,000,000.00"_s);
        QCOMPARE(rankingFormatMoney(0), u"¥0.00"_s);
        // The minus sign stands after the currency sign, and grouping ignores it: -100 gets no
        // comma, -1000 gets one.
        QCOMPARE(rankingFormatMoney(-100), u"¥-100.00"_s);
        QCOMPARE(rankingFormatMoney(-1000), u"¥-1,000.00"_s);
        // Money keeps two decimals and the third is rounded, here 1234.565 to 1,234.57.
        QCOMPARE(rankingFormatMoney(1234.565), u"¥1,234.57"_s);
        QCOMPARE(rankingFormatValue(12.6, false), u"13 笔"_s);
        // A count has no decimals and a half goes up: 12.5 gives 13, where rounding to even would
        // give 12.
        QCOMPARE(rankingFormatValue(12.5, false), u"13 笔"_s);
        // Rank 0 means not on the board, so the text gives only the number of participants.
        QCOMPARE(rankingMyRankText(0, 57), u"暂未上榜（参与人数 57）"_s);
        QCOMPARE(rankingMyRankText(3, 57), u"我的排名 第3名 · 总人数 57"_s);
        QCOMPARE(rankingConditionText({}), u"排行范围：全部用户"_s);
        QCOMPARE(rankingConditionText({u"region"_s, u"age"_s}), u"排行范围：同城 · 同龄"_s);
        // An unknown condition such as pets is shown under its own key instead of being dropped,
        // and the order given is kept.
        QCOMPARE(rankingConditionText({u"gender"_s, u"pets"_s, u"occupation"_s}),
                 u"排行范围：同性 · pets · 同职业"_s);
        // Colours are ARGB with full alpha. The first three ranks have their own, and rank 4 gets
        // a different one.
        QCOMPARE(rankingBadgeColor(1), 0xFFFFB300u);
        QCOMPARE(rankingBadgeColor(2), 0xFF90A4AEu);
        QCOMPARE(rankingBadgeColor(3), 0xFFBF8970u);
        QCOMPARE(rankingBadgeColor(4), 0xFF78909Cu);
        // An unknown metric key falls back to the balance metric, so callers still get a usable
        // entry.
        QCOMPARE(rankingMetric(u"nope"_s).key, u"balance"_s);
    }

    void theBoardLoadsAndShows() {
        service().on("GET", kBoard, FakeReply::envelope(1000, boardData()));
        auto* page = new RankingPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->board()->loading());
        const FakeRequest sent = service().requestsTo(kBoard).first();
        // The query of an untouched page: balance, this month, at most 300 rows.
        QCOMPARE(sent.query, u"metric=balance&period=month&limit=300"_s);
        QCOMPARE(page->findChild<QLabel*>(u"rankingMyRank"_s)->text(), u"我的排名 第3名 · 总人数 57"_s);
        QCOMPARE(page->findChild<QLabel*>(u"rankingMyValue"_s)->text(), u"结余榜：¥9,000.00"_s);
        QCOMPARE(page->findChild<QLabel*>(u"rankingConditions"_s)->text(), u"排行范围：同城 · 同龄"_s);
        // The rows are waited for on their own, since loading() turning false does not by itself
        // prove that their labels exist yet.
        QTRY_COMPARE(page->findChildren<QLabel*>(u"rankingValue"_s).size(), 4);
        // Takes the last label found as the last row, the one with -1000 in boardData().
        QCOMPARE(page->findChildren<QLabel*>(u"rankingValue"_s).last()->text(), u"¥-1,000.00"_s);
        grabAndSave(bed_->window(), u"park_ranking_board.png"_s);

        // The chosen chip or segment sends nothing.
        page->findChild<QPushButton*>(u"rankingMetric_balance"_s)->click();
        page->findChild<QPushButton*>(u"rankingPeriod_month"_s)->click();
        QCOMPARE(service().countOf("GET", kBoard), 1);
        QVERIFY(page->findChild<QPushButton*>(u"rankingMetric_balance"_s)->isChecked());
        page->findChild<QPushButton*>(u"rankingMetric_active"_s)->click();
        // A different metric loads again and keeps the period already chosen, as the query below
        // shows.
        QTRY_COMPARE(service().countOf("GET", kBoard), 2);
        QCOMPARE(service().requestsTo(kBoard).last().query, u"metric=active&period=month&limit=300"_s);
    }

    // The chosen chip keeps its icon: drawn in white on the chip's teal, as the others draw theirs
    // in teal on white.
    void theChosenChipShowsItsIcon() {
        service().on("GET", kBoard, FakeReply::envelope(1000, boardData()));
        auto* page = new RankingPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->board()->loading());
        auto* chip = page->findChild<QPushButton*>(u"rankingMetric_active"_s);
        QTest::mouseClick(chip, Qt::LeftButton);
        // The look depends on the checked state, so the picture is taken only once the click has
        // taken effect.
        QTRY_VERIFY(chip->isChecked());
        const QImage shot = chip->grab().toImage();
        // The icon comes first, before the label; the chip's background is teal there.
        int white = 0;
        // Counts nearly white pixels (grey above 230 of 255) in the left third and the middle half
        // of the height, which leaves out the label's far end and the top and bottom edges. The
        // bounds come from the image, not the widget, so they hold at any device pixel ratio.
        for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
            for (int x = 0; x < shot.width() / 3; ++x) white += qGray(shot.pixel(x, y)) > 230;
        // Asks for more than 20 pixels so that a few stray bright ones do not pass for an icon;
        // the count found is printed on failure.
        QVERIFY2(white > 20, qPrintable(QString::number(white)));
    }

    // The consent switches show a knob: at the left end when off, at the right end when on.
    void theSwitchesShowWhereTheirKnobIs() {
        service().on("GET", kConsent, FakeReply::envelope(1000, Json::parse(R"({"authorized":false})")));
        // The flip below sends a save, so that path needs a reply as well.
        service().on("POST", kSave, FakeReply::envelope(1000));
        auto* page = new RankingAuthorizationPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->consent()->loading());
        auto* total = page->findChild<QAbstractButton*>(u"rankingTotalSwitch"_s);
        // Samples one pixel at half height, a quarter of the width in from either end: in a shot
        // 48 wide, x is 12 or 36. Only a nearly white pixel counts as the knob.
        const auto knobAt = [total](bool right) {
            const QImage shot = total->grab().toImage();
            const int x = right ? shot.width() * 3 / 4 : shot.width() / 4;
            return qGray(shot.pixel(x, shot.height() / 2)) > 240;
        };
        QVERIFY(!total->isChecked());
        // Both ends are checked, because a switch that is white all over would pass a check of one
        // end alone.
        QVERIFY(knobAt(false) && !knobAt(true));
        QTest::mouseClick(total, Qt::LeftButton);
        QTRY_VERIFY(total->isChecked());
        // Read once without waiting, so the knob has to be at its new end as soon as the switch
        // reports checked.
        QVERIFY(knobAt(true) && !knobAt(false));
    }

    // Each row pairs a reply with the text the page must show. Code 3107 has its own words, an
    // unknown code and a reply with no code share the general ones, and a dropped connection is
    // worded as a network problem.
    void loadOutcomes_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("3107") << FakeReply::envelope(3107) << "登录状态已失效，请重新登录";
        QTest::newRow("unknown code") << FakeReply::envelope(7777) << "加载失败";
        QTest::newRow("no code") << FakeReply::json(Json::parse(R"({"data":{}})")) << "加载失败";
        QTest::newRow("dropped") << FakeReply::dropped() << "网络异常，请稍后重试";
        QTest::newRow("empty") << FakeReply::envelope(1000, Json::parse(R"({"list":[],"total_users":5})"))
                               << "暂无排行数据";
    }
    // Runs once per row above. The expected text also picks the branch: an empty board is a
    // successful load with its own label and a refresh button, the other rows show an error and a
    // retry button.
    void loadOutcomes() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, shown);
        service().on("GET", kBoard, reply);
        auto* page = new RankingPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->board()->loading());
        if (shown == u"暂无排行数据") {
            grabAndSave(bed_->window(), u"park_ranking_empty.png"_s);
            QVERIFY(page->findChild<QLabel*>(u"rankingEmpty"_s)->isVisible());
            QVERIFY(page->findChild<QPushButton*>(u"rankingRefresh"_s)->isVisible());
            // The reply has no my_rank, which reads as not ranked, while the total of 5 is still
            // shown.
            QCOMPARE(page->findChild<QLabel*>(u"rankingMyRank"_s)->text(), u"暂未上榜（参与人数 5）"_s);
            page->findChild<QPushButton*>(u"rankingRefresh"_s)->click();
            QTRY_COMPARE(service().countOf("GET", kBoard), 2);
        } else {
            QCOMPARE(page->findChild<QLabel*>(u"rankingError"_s)->text(), shown);
            QVERIFY(page->findChild<QPushButton*>(u"rankingRetry"_s)->isVisible());
        }
    }

    // Follows one page from a failed load to a good one, checking that each state hides the parts
    // of the one before.
    void retryAfterAFailedLoadShowsTheBoard() {
        service().on("GET", kBoard, FakeReply::dropped());
        auto* page = new RankingPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->board()->loading());
        auto* retry = page->findChild<QPushButton*>(u"rankingRetry"_s);
        QVERIFY(retry->isVisible());
        QVERIFY(!page->findChild<QWidget*>(u"rankingList"_s)->isVisible());
        grabAndSave(bed_->window(), u"park_ranking_failed.png"_s);
        // Replaces the dropped reply for this path and holds the new one under a tag, so the page
        // can be looked at while its request is pending.
        service().on("GET", kBoard, FakeReply::envelope(1000, boardData()).held(u"again"_s));
        QTest::mouseClick(retry, Qt::LeftButton);
        // One held reply proves that the retry sent its request, so the checks below see the page
        // in mid-load.
        QTRY_COMPARE(service().heldCount(u"again"_s), 1);
        // While the second load runs only the spinner shows.
        QVERIFY(!retry->isVisible());
        QVERIFY(!page->findChild<QLabel*>(u"rankingError"_s)->isVisible());
        service().release(u"again"_s);
        QTRY_VERIFY(page->findChild<QWidget*>(u"rankingList"_s)->isVisible());
        QStringList names;
        for (QLabel* name : page->findChildren<QLabel*>(u"rankingNickname"_s)) names << name->text();
        // The rows keep the order of the reply, and both nicknames at rank 2 appear.
        QCOMPARE(names, (QStringList{u"小禾"_s, u"138****8001"_s, u"阿青"_s, u"木木"_s}));
        QVERIFY(!retry->isVisible());
    }

    // Two loads overlap and the older one is answered last; the page must keep the result of the
    // newer.
    void aStaleBoardIsDropped() {
        service().on("GET", kBoard, [](const FakeRequest& request) {
            FakeReply reply = FakeReply::envelope(1000, boardData());
            // Only the balance request is held. The handler decides per request, so the query
            // tells the first load from the one a chip starts.
            if (request.query.contains(u"metric=balance"_s)) reply.held(u"old"_s);
            return reply;
        });
        auto* page = new RankingPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        // The old request has to be under way before the metric changes, or there would be nothing
        // stale to drop.
        QTRY_COMPARE(service().heldCount(u"old"_s), 1);
        // One row against the four of boardData(), so the item count alone tells which reply the
        // board holds.
        Json income = Json::parse(R"({"list":[{"rank":1,"nickname":"收入王","value":1}],"total_users":1})");
        service().on("GET", kBoard, FakeReply::envelope(1000, income));
        page->findChild<QPushButton*>(u"rankingMetric_income"_s)->click();
        // The newer load ends on its own while the old reply is still held.
        QTRY_VERIFY(!page->board()->loading());
        QCOMPARE(page->board()->items().size(), 1);
        service().release(u"old"_s);
        // Waits for the old reply to be counted as received; without this the checks below could
        // pass before it had arrived.
        QTRY_COMPARE(service().receivedCount(kBoard), 2);
        QCOMPARE(page->board()->items().size(), 1);
        QCOMPARE(page->board()->items().first().nickname, u"收入王"_s);
    }

    // A stored choice may lack its items, and a reply without data means nothing was stored, which
    // reads as not authorized.
    void theConsentLoads_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("authorized");
        QTest::newRow("only authorized")
            << FakeReply::envelope(1000, Json::parse(R"({"authorized":true})")) << true;
        QTest::newRow("nothing stored") << FakeReply::envelope(1000) << false;
    }
    void theConsentLoads() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, authorized);
        service().on("GET", kConsent, reply);
        auto* page = new RankingAuthorizationPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->consent()->loading());
        QCOMPARE(page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s)->isChecked(), authorized);
        // Items missing from the reply read as off, even when the total switch is on.
        for (const char* key : {"region", "gender", "age", "occupation"})
            QVERIFY(!page->consent()->item(QLatin1StringView(key)));
        // The item switches are visible only while the total switch is on.
        QCOMPARE(page->findChild<QCheckBox*>(u"rankingItem_age"_s)->isVisible(), authorized);
        grabAndSave(bed_->window(), authorized ? u"park_consent_on.png"_s : u"park_consent_off.png"_s);
    }

    // A choice that could not be read is never shown as switches: one flip would save the
    // defaults over the stored choice.
    void anUnreadChoiceOffersARetryAndSavesNothing_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << FakeReply::envelope(5001) << "服务暂时不可用，请稍后重试";
        QTest::newRow("unknown code") << FakeReply::envelope(7777) << "加载失败";
        QTest::newRow("dropped") << FakeReply::dropped() << "网络异常，请稍后重试";
        // A successful code is not enough: "yes" is neither true nor false, so it counts as unread
        // and is not guessed at.
        QTest::newRow("another shape")
            << FakeReply::envelope(1000, Json::parse(R"({"authorized":"yes"})")) << "加载失败";
    }
    void anUnreadChoiceOffersARetryAndSavesNothing() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        service().on("GET", kConsent, reply);
        service().on("POST", kSave, FakeReply::envelope(1000));
        auto* page = new RankingAuthorizationPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->consent()->loading());
        auto* error = page->findChild<QLabel*>(u"rankingConsentError"_s);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), text);
        auto* total = page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s);
        // The setters below are called on the model directly because the hidden switches cannot be
        // clicked.
        QVERIFY(!total->isVisible());
        // Nothing a caller asks for is sent while the choice is unread.
        page->consent()->setAuthorized(true);
        page->consent()->setItem(u"age"_s, true);
        QCOMPARE(service().countOf("POST", kSave), 0);

        // The same path now answers with a readable choice, held so that the error can be seen to
        // vanish before the reply comes.
        service().on("GET", kConsent, FakeReply::envelope(1000, Json::parse(R"({"authorized":true,
            "items":{"region":true,"gender":false,"age":false,"occupation":true}})")).held(u"again"_s));
        QTest::mouseClick(page->findChild<QPushButton*>(u"rankingConsentRetry"_s), Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(u"again"_s), 1);
        QVERIFY(!error->isVisible());
        service().release(u"again"_s);
        QTRY_VERIFY(total->isVisible());
        QVERIFY(total->isChecked());
        QVERIFY(page->findChild<QCheckBox*>(u"rankingItem_region"_s)->isChecked());
        // Age is off as stored, so the setItem() call made while the choice was unread left no
        // trace.
        QVERIFY(!page->findChild<QCheckBox*>(u"rankingItem_age"_s)->isChecked());
        QVERIFY(page->findChild<QCheckBox*>(u"rankingItem_occupation"_s)->isChecked());
        // Filling the switches from the loaded choice must not count as a flip, or each opening of
        // the page would send a save.
        QCOMPARE(service().countOf("POST", kSave), 0);
    }

    // At most one save runs at a time. Flips made meanwhile are gathered into one more save, sent
    // when the running one ends.
    void savesAreSerialisedAndEndWithTheLastChoice() {
        service().on("GET", kConsent, FakeReply::envelope(1000, Json::parse(R"({"authorized":true,
            "items":{"region":true,"gender":false,"age":false,"occupation":false}})")));
        service().on("POST", kSave, FakeReply::envelope(1000).held(u"s"_s));
        auto* page = new RankingAuthorizationPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->consent()->loading());
        page->findChild<QCheckBox*>(u"rankingItem_age"_s)->click();
        QTRY_COMPARE(service().heldCount(u"s"_s), 1);
        // A save carries the whole choice, not just the flipped item, which is why one later save
        // can stand for several flips. The body is compared byte for byte, so the order of the
        // keys matters too.
        QCOMPARE(
            service().requestsTo(kSave).first().body,
            QByteArray(R"({"phone":"13800138000","authorized":true,"items":{"region":true,"gender":false,)"
                       R"("age":true,"occupation":false}})"));
        // Two more flips while the first save runs: one save follows, with the last choice.
        page->findChild<QCheckBox*>(u"rankingItem_gender"_s)->click();
        page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s)->click();
        // The first save is still held, so the two flips have sent nothing yet.
        QCOMPARE(service().countOf("POST", kSave), 1);
        // Ending the first save is what lets the second go out; it is then held under the same
        // tag.
        service().release(u"s"_s);
        QTRY_COMPARE(service().heldCount(u"s"_s), 1);
        // Turning the total off leaves the items as chosen: region, gender and age are still sent
        // as true.
        QCOMPARE(
            service().requestsTo(kSave).last().body,
            QByteArray(R"({"phone":"13800138000","authorized":false,"items":{"region":true,"gender":true,)"
                       R"("age":true,"occupation":false}})"));
        service().release(u"s"_s);
        // The end of the second save is when a third would start, so the count is read only after
        // its reply is in.
        QTRY_COMPARE(service().receivedCount(kSave), 2);
        QCOMPARE(service().countOf("POST", kSave), 2);
        QVERIFY(!page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s)->isChecked());
    }

    // The refused code has the same words as a failed load, while an unknown code and a dropped
    // connection speak of saving.
    void saveFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("5001") << FakeReply::envelope(5001) << "服务暂时不可用，请稍后重试";
        QTest::newRow("unknown") << FakeReply::envelope(7777) << "保存失败";
        QTest::newRow("dropped") << FakeReply::dropped() << "保存失败，请检查网络";
    }
    void saveFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("GET", kConsent, FakeReply::envelope(1000, Json::parse(R"({"authorized":false})")));
        service().on("POST", kSave, reply);
        auto* page = new RankingAuthorizationPage(kParkRankingPhone);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->consent()->loading());
        // One flip sends the save that fails; the message comes as a toast and the switch stays
        // where the user put it.
        page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s)->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        // No rollback.
        QVERIFY(page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s)->isChecked());
    }

    void leavingRightAfterAFlipShowsNothing() {
        service().on("GET", kConsent, FakeReply::envelope(1000, Json::parse(R"({"authorized":false})")));
        // This reply brings up a toast in saveFailures(), so an empty toast below is due to the
        // page having been left.
        service().on("POST", kSave, FakeReply::envelope(5001).held(u"s"_s));
        // A page underneath gives pop() somewhere to return to.
        auto* home = new QWidget();
        QVERIFY(bed_->open(home));
        auto* page = bed_->push(new RankingAuthorizationPage(kParkRankingPhone));
        QTRY_VERIFY(!page->consent()->loading());
        page->findChild<QCheckBox*>(u"rankingTotalSwitch"_s)->click();
        QTRY_COMPARE(service().heldCount(u"s"_s), 1);
        // Leaves while the save is pending. The page may be destroyed by this, so its pointer is
        // not used afterwards.
        bed_->navigator()->pop();
        service().release(u"s"_s);
        // Makes sure the reply has come in before the toast is checked; otherwise the check would
        // prove nothing.
        QTRY_COMPARE(service().receivedCount(kSave), 1);
        QCOMPARE(bed_->toastText(), QString());
    }
};

// Registered as a ui test. The moc include must follow because a class with Q_OBJECT is defined in
// this source file.
MOSS_GUI_TEST(TestParkRanking, ui)
#include "test_park_ranking.moc"
