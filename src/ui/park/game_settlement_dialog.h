#pragma once

// The bookkeeping park ("乐园") on screen: the result dialog shown after a record save and the
// full-screen celebration of unlocked achievements that comes before it.

#include "core/park/game_settlement.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

class QLabel;
class QPushButton;
class Ticker;

// What a save earned: the title, the experience, coin and streak columns (always all three), the
// unlocked achievements and the pet's events when there are any, and "太棒了！". A click beside it
// closes it too.
class GameSettlementDialog : public AppDialog {
    Q_OBJECT
public:
    GameSettlementDialog(QWidget* parent, const GameSettlement& settlement);

    QLabel* titleLabel() const { return title_; }
    QLabel* xpLabel() const { return xp_; }
    QLabel* coinsLabel() const { return coins_; }
    QLabel* streakLabel() const { return streak_; }
    // Null when there is nothing to say.
    QLabel* achievementsLabel() const { return achievements_; }
    QLabel* petEventsLabel() const { return petEvents_; }
    QPushButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* xp_ = nullptr;
    QLabel* coins_ = nullptr;
    QLabel* streak_ = nullptr;
    QLabel* achievements_ = nullptr;
    QLabel* petEvents_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The celebration over the whole window: confetti falling over a deep green gradient, a gold
// trophy, "🎉 成就解锁" and one pill per achievement. It fades in over 300 ms, the confetti loops
// every 3 s, and a click anywhere closes it; nothing else does.
class AchievementCelebration : public AppDialog {
    Q_OBJECT
public:
    // The animation's frame period.
    static constexpr int kFrameMs = 16;

    AchievementCelebration(QWidget* parent, QStringList names);

    const QStringList& names() const { return names_; }
    const QList<QLabel*>& pills() const { return pills_; }
    // The animation value, 0 to 1, and how far the fade-in has come, 0 to 1.
    double progress() const;
    double fade() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void advance();

    QStringList names_;
    QList<ConfettiParticle> particles_;
    QList<QLabel*> pills_;
    Ticker* ticker_ = nullptr;
    qint64 frames_ = 0;
};

// Shows what a save earned: nothing without a result; otherwise the celebration first when
// achievements were unlocked, then, while `context` is still shown, the result dialog. Completes
// when the last of them has closed. Calls no service.
QCoro::Task<> showGameSettlementDialog(QWidget* context, std::optional<GameSettlement> result);

// The celebration of the names, completing when it is closed; at once for an empty list.
QCoro::Task<> showAchievementCelebration(QWidget* context, QStringList names);
