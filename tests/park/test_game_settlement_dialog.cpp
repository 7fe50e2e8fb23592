/*
 * Drives the settlement flow from JSON text to the closed dialog, on a page inside a test bed.
 * Cases with something to show start the flow as a detached coroutine, then poll the bed for the
 * celebration or the dialog while the flow is suspended. Clicks and navigation let it go on, and a
 * shared flag tells when it has ended. The bed is built anew for each run, so lookups see only
 * widgets of the current case.
 */
#include "base/spawn.h"
#include "core/park/game_settlement_wire.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/park/game_settlement_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the dialog and marks when it has completed.
QCoro::Task<> settle(QWidget* context, Json gamification, std::shared_ptr<bool> done) {
    co_await showGameSettlementDialog(context, nonEmptyGameSettlement(gamification));
    *done = true;
}

QStringList textsOf(const QList<QLabel*>& labels) {
    QStringList texts;
    for (const QLabel* label : labels) texts.append(label->text());
    return texts;
}

}  // namespace

// The result dialog after a save and the celebration before it: what each shows, in which
// order, how they close, and that nothing is shown for an empty result or a screen that has gone.
class TestGameSettlementDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<QWidget> page_;

    // Returns while the flow is still running, so a test can click what the flow waits for. The
    // coroutine holds its own copy of the shared pointer, so the flag stays valid even when a
    // failed check ends the test early.
    std::shared_ptr<bool> start(const char* gamification) {
        auto done = std::make_shared<bool>(false);
        spawn(settle(page_, Json::parse(gamification), done), QStringLiteral("test"));
        return done;
    }
    GameSettlementDialog* dialog() const { return bed_->find<GameSettlementDialog>(); }
    AchievementCelebration* celebration() const { return bed_->find<AchievementCelebration>(); }

private slots:
    void init() {
        bed_.emplace();
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    void anEmptyResultShowsNothing_data() {
        QTest::addColumn<QString>("gamification");
        QTest::newRow("empty object") << "{}";
        QTest::newRow("null") << "null";
    }
    void anEmptyResultShowsNothing() {
        QFETCH(QString, gamification);
        // Awaited directly, not through start(): with nothing to show the call ends without a
        // click, so the checks after it need no polling.
        awaitTask(
            showGameSettlementDialog(page_, nonEmptyGameSettlement(Json::parse(gamification.toStdString()))));
        QVERIFY(!dialog());
        QVERIFY(!celebration());
    }

    void onlyPetEventsShowTheColumnsAtZero() {
        const auto done = start(R"({"pet_events": ["精灵吃饱了", "心情+10"]})");
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        QVERIFY(!celebration());
        QCOMPARE(dialog()->titleLabel()->text(), QStringLiteral("✨ 记账成功！"));
        // Numbers the result lacks read as 0 and keep their column, while missing achievements
        // leave no label at all.
        QCOMPARE(textsOf({dialog()->xpLabel(), dialog()->coinsLabel(), dialog()->streakLabel()}),
                 (QStringList{"+0 经验", "+0 金币", "连续 0 天"}));
        QVERIFY(!dialog()->achievementsLabel());
        QCOMPARE(dialog()->petEventsLabel()->text(), QStringLiteral("精灵：精灵吃饱了、心情+10"));
        QVERIFY(!*done);
        dialog()->closeButton()->click();
        QTRY_VERIFY(*done);
        QVERIFY(!dialog());
    }

    void achievementsAreCelebratedFirst() {
        const auto done = start(R"({"xp_gained": 10, "coins_gained": 100, "level_up": true, "streak_days": 2,
                      "unlocked_achievements": ["首笔支出", null]})");
        QTRY_VERIFY(celebration() && celebration()->isVisible());
        QVERIFY(!dialog());
        QCOMPARE(textsOf(celebration()->pills()), (QStringList{"首笔支出", "成就"}));
        QCOMPARE(celebration()->accessibleName(), QStringLiteral("成就解锁庆祝"));

        // It fades in over 300 ms and loops its confetti every 3 s, frame by frame.
        QCOMPARE(celebration()->fade(), 0.0);
        // Integer division rounds down, so one more frame is fired to cover the full 300 ms. Were
        // a frame 16 ms, that would be 18 + 1 = 19 frames or 304 ms, and 304 / 3000 is about 0.101
        // of the confetti loop, inside the range checked below.
        bed_->tickers().fireAll(300 / AchievementCelebration::kFrameMs + 1);
        QCOMPARE(celebration()->fade(), 1.0);
        QVERIFY(celebration()->progress() > 0.09 && celebration()->progress() < 0.11);

        // Esc does not close it; a click anywhere does.
        QTest::keyClick(celebration(), Qt::Key_Escape);
        QVERIFY(celebration()->isVisible());
        QTest::mouseClick(celebration(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        QTRY_VERIFY(!celebration());
        QCOMPARE(dialog()->titleLabel()->text(), QStringLiteral("🎉 升级啦！"));
        QCOMPARE(textsOf({dialog()->xpLabel(), dialog()->coinsLabel(), dialog()->streakLabel()}),
                 (QStringList{"+10 经验", "+100 金币", "连续 2 天"}));
        // The null entry gets a generic name on its pill above but is empty text here, which
        // leaves the separator at the end.
        QCOMPARE(dialog()->achievementsLabel()->text(), QStringLiteral("解锁成就：首笔支出、"));
        QVERIFY(!dialog()->petEventsLabel());

        // A click beside the dialog closes it too.
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                          QPoint(4, 4));
        QTRY_VERIFY(*done);
    }

    void aScreenGoneDuringTheCelebrationGetsNoDialog() {
        const auto done = start(R"({"xp_gained": 10, "unlocked_achievements": ["首笔收入"]})");
        QTRY_VERIFY(celebration());
        // Takes the page away while the celebration is open. No click follows, so the flow has to
        // end by itself.
        bed_->navigator()->replaceAll(new QWidget());
        QTRY_VERIFY(*done);
        QVERIFY(!dialog());
    }
};

MOSS_GUI_TEST(TestGameSettlementDialog, ui)
#include "test_game_settlement_dialog.moc"
