/*
 * Shows the game settlement dialog over an empty page in a test bed and saves pictures of the
 * window. With unlocked achievements a celebration comes first, and a click on it leads to the
 * result; without them the result comes alone. The dialog task is spawned, not awaited, so that
 * the slot can go on and play the user's part.
 */
#include "base/spawn.h"
#include "core/park/game_settlement_wire.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/park/game_settlement_dialog.h"
#include "ui/shell/main_window.h"

#include <QTest>

// The celebration of unlocked achievements with its confetti, and the result dialog after it; the
// pictures are saved for a person to look at.
class TestParkScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() { bed_.emplace(PageTestBedOptions{.windowSize = QSize(480, 780)}); }
    void cleanup() { bed_.reset(); }

    void celebrationAndResult() {
        auto* page = new QWidget();
        QVERIFY(bed_->open(page));
        spawn(showGameSettlementDialog(
                  page, gameSettlementFromJson(Json::parse(R"({"xp_gained": 15, "coins_gained": 100,
            "level_up": true, "streak_days": 3, "unlocked_achievements": ["首笔支出", "首笔收入", "连续记账3天"],
            "pet_events": ["精灵吃饱了", "心情 +10"]})"))),
              QStringLiteral("test"));
        // QTRY_VERIFY evaluates its condition again while events run, so the assignment inside it
        // leaves the pointer on the widget that finally appeared.
        AchievementCelebration* celebration = nullptr;
        QTRY_VERIFY((celebration = bed_->find<AchievementCelebration>()));
        // Faded in, a little into the confetti's fall.
        bed_->tickers().fireAll(40);
        grabAndSave(bed_->window(), QStringLiteral("park_celebration.png"));
        QTest::mouseClick(celebration, Qt::LeftButton, {}, QPoint(30, 30));
        GameSettlementDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<GameSettlementDialog>()));
        grabAndSave(bed_->window(), QStringLiteral("park_result_dialog.png"));
        dialog->closeButton()->click();
    }

    void plainResult() {
        auto* page = new QWidget();
        QVERIFY(bed_->open(page));
        spawn(showGameSettlementDialog(
                  page, gameSettlementFromJson(Json::parse(R"({"xp_gained": 10, "coins_gained": 0,
            "level_up": false, "streak_days": 1, "unlocked_achievements": [], "pet_events": []})"))),
              QStringLiteral("test"));
        // The achievements list is empty, so no celebration has to be clicked away before this
        // dialog.
        GameSettlementDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<GameSettlementDialog>()));
        grabAndSave(bed_->window(), QStringLiteral("park_result_plain.png"));
        dialog->closeButton()->click();
    }
};

MOSS_GUI_TEST(TestParkScreenshot, x11)
#include "test_park_screenshot.moc"
