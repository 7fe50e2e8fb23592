#pragma once

// "乐园": the bookkeeping park tab of the home screen. It shows the park's state as the
// ParkController holds it: the banner while the park is not enabled, the growth card, today's
// tasks with their claims, the achievement badges and the weekly report's entry. It reloads when
// its refresh tick changes, on the refresh action (F5, or "刷新" in its context menu) and when
// the wheel pulls on past the top.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class LoadStateStack;
class ParkController;
class QPushButton;
struct ParkTaskRow;
class QScrollArea;
class QVBoxLayout;

// The icon and colour of an achievement's badge, by its key.
struct AchievementBadgeStyle {
    QString icon;
    QColor color;
    bool operator==(const AchievementBadgeStyle&) const = default;
};
AchievementBadgeStyle achievementBadgeStyle(const QString& key);

// One round achievement badge: unlocked in its style colour, locked in greys; its label as tooltip.
class AchievementBadge : public QWidget {
    Q_OBJECT
public:
    AchievementBadge(const QString& key, const QString& label, bool unlocked, int diameter,
                     QWidget* parent = nullptr);
    bool unlocked() const { return unlocked_; }
    const AchievementBadgeStyle& badgeStyle() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AchievementBadgeStyle style_;
    bool unlocked_;
};

class LedgerParkPage : public QWidget {
    Q_OBJECT
public:
    // How far the wheel must pull on past the top (eighths of a degree, one notch being 120).
    static constexpr int kPullToRefresh = 360;
    // Badges on the achievement card; the dialog shows all.
    static constexpr int kCardBadges = 8;

    LedgerParkPage(QString phone, qint64 refreshTick, QWidget* parent = nullptr);

    ParkController* controller() const { return controller_; }
    qint64 refreshTick() const { return refreshTick_; }
    // A changed tick reloads the tab.
    void setRefreshTick(qint64 tick);
    QScrollArea* listArea() const { return listArea_; }

    // A 2 s toast, replacing any other at once; nothing when the tab is not shown.
    void showTip(const QString& text);
    // "成就徽章墙", completing when it closes.
    QCoro::Task<> showAchievementsDialog();
    // The pet's skin and rename dialogs, then the action they chose.
    QCoro::Task<> showSkinDialog();
    QCoro::Task<> showRenameDialog();
    // The entry card's action: this week's report in its dialog, or a tip.
    QCoro::Task<> showWeeklyReport();
    // The report as a picture of its share card with its text, or the text alone.
    QCoro::Task<> shareWeekly(struct WeeklyReport report);
    bool isSharing() const { return sharing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* buildDisabledBanner();
    QWidget* buildPetCard();
    QWidget* buildStatusBar(const QString& label, int value, const QString& name);
    QPushButton* buildPetButton(const QString& icon, const QString& label, const QString& name);
    QWidget* buildGrowthCard();
    QWidget* buildCoinStat(const QString& icon, const QColor& color, const QString& caption,
                           const QString& value, const QString& name);
    QWidget* buildTaskCard();
    QWidget* buildTaskTile(const ParkTaskRow& task, int index);
    QWidget* buildAchievementCard();
    QWidget* buildWeeklyCard();
    void refresh();

    ParkController* controller_;
    qint64 refreshTick_;
    LoadStateStack* body_;
    QScrollArea* listArea_;
    QWidget* content_ = nullptr;
    int pulled_ = 0;
    bool sharing_ = false;
};
