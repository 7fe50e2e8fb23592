#pragma once

// The park tab's state and its service work: the overview (growth figures, pet, rules), today's
// tasks and the achievements, loaded together and again on each refresh tick, and the claim of a
// task's reward. Widget-free: the tab renders it and forwards gestures.

#include "core/park/game_park_config.h"
#include "core/park/park_pet.h"
#include "core/park/park_weekly.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// A task of the day as the tab shows it, read once from its object.
struct ParkTaskRow {
    // "key", which a claim sends; "" when it has none.
    QString key;
    QString title;
    // "20 金币 · 10 经验 · 进度 0/1"
    QString detail;
    QString status;
    QString statusLabel;

    bool operator==(const ParkTaskRow&) const = default;
};

// An achievement as the tab shows it.
struct ParkAchievementRow {
    QString key;
    QString label;
    qint64 coins = 0;
    bool unlocked = false;

    bool operator==(const ParkAchievementRow&) const = default;
};

// An overview's "data" read once (park_controller_wire.h): a figure or the level name that is
// missing keeps the value shown.
struct ParkOverview {
    bool enabled = false;
    std::optional<qint64> level;
    std::optional<QString> levelName;
    std::optional<qint64> xp;
    std::optional<qint64> xpNext;
    std::optional<qint64> coins;
    std::optional<qint64> weekCoins;
    std::optional<qint64> streakDays;
    ParkPet pet;
    GameParkConfig config;
};

class ParkController : public QObject {
    Q_OBJECT
public:
    // `shown` answers whether the tab is still on screen; a reply that comes when it is not is
    // dropped. Always shown when not given.
    explicit ParkController(QString phone, std::function<bool()> shown = {}, QObject* parent = nullptr);

    const QString& phone() const { return phone_; }

    // Set until the first load-all ends; never set again.
    bool loading() const { return loading_; }
    bool refreshing() const { return refreshing_; }
    bool parkEnabled() const { return parkEnabled_; }
    qint64 level() const { return level_; }
    QString levelName() const { return levelName_; }
    qint64 xp() const { return xp_; }
    qint64 xpNext() const { return xpNext_; }
    qint64 coins() const { return coins_; }
    qint64 weekCoins() const { return weekCoins_; }
    qint64 streakDays() const { return streakDays_; }
    const ParkPet& pet() const { return pet_; }
    const GameParkConfig& config() const { return config_; }
    QString taskDate() const { return taskDate_; }
    const QList<ParkTaskRow>& tasks() const { return tasks_; }
    const QList<ParkAchievementRow>& achievements() const { return achievements_; }
    bool achievementsLoading() const { return achievementsLoading_; }
    const QList<ParkTaskRow>& taskRows() const { return tasks_; }
    const QList<ParkAchievementRow>& achievementRows() const { return achievements_; }

    // Tasks whose "status" is "claimed".
    int claimedTaskCount() const;
    int unlockedAchievementCount() const;
    // A claim of this task key is waiting for its reply.
    bool isClaiming(const QString& key) const { return claiming_.contains(key); }

    // The three loads at once; then loading is cleared. Never fails.
    QCoro::Task<> loadAll();
    // One load each; never fail outward (a failure is logged and keeps the state).
    QCoro::Task<> fetchOverview();
    QCoro::Task<> fetchTasks();
    QCoro::Task<> fetchAchievements();
    // Pull to refresh: load-all, unless a refresh runs already.
    QCoro::Task<> refresh();
    // Claims the reward of the task with `key` and reports the outcome through tip(); nothing for
    // an empty key, nor for a press while the same task's claim is waiting.
    QCoro::Task<> claimTask(QString key);

    bool weeklyLoading() const { return weeklyLoading_; }
    // Reads this week's report: nothing, with a tip, when the report is switched off, empty or
    // could not be read; nothing at once while a read runs.
    QCoro::Task<std::optional<WeeklyReport>> loadWeekly();

    // Sets the balance (a claim's or a pet action's reply).
    void setCoins(qint64 coins);

    // One pet action ("feed", "pet", "skin" with a skin key, "rename" with a name), reported
    // through tip(); refused here, without a request, when the balance is below its price. After
    // a petting the effect runs (setPetEffect) before the overview reloads.
    QCoro::Task<> petAction(QString action, std::optional<QString> name = std::nullopt,
                            std::optional<QString> skinKey = std::nullopt);
    // What shows the petting effect; completes when the user closes it.
    void setPetEffect(std::function<QCoro::Task<>()> effect) { petEffect_ = std::move(effect); }

    // Applies an overview read by readParkOverview.
    void applyOverview(const ParkOverview& overview);

signals:
    void changed();
    // A short message for the user about an action's outcome.
    void tip(const QString& text);

private:
    bool shown() const { return !shown_ || shown_(); }

    QString phone_;
    std::function<bool()> shown_;

    bool loading_ = true;
    bool refreshing_ = false;
    bool parkEnabled_ = false;
    qint64 level_ = 1;
    QString levelName_ = QStringLiteral("记账小白");
    qint64 xp_ = 0;
    qint64 xpNext_ = 100;
    qint64 coins_ = 0;
    qint64 weekCoins_ = 0;
    qint64 streakDays_ = 0;
    ParkPet pet_;
    GameParkConfig config_;
    QString taskDate_;
    QList<ParkTaskRow> tasks_;
    QList<ParkAchievementRow> achievements_;
    bool achievementsLoading_ = false;
    QSet<QString> claiming_;
    std::function<QCoro::Task<>()> petEffect_;
    bool weeklyLoading_ = false;
};

// What a park screen shows for the figures (pure).
namespace park_text {
// The fill of the experience bar, 0.0 to 1.0: full when `xpNext` is 0 or less.
double xpProgress(qint64 xp, qint64 xpNext);
// "经验 250 / 300", or "已达最高等级，经验照常累计" when `xpNext` is 0 or less.
QString xpCaption(qint64 xp, qint64 xpNext);
// "claimable" → "可领取", "claimed" → "已领取", "pending" → "未完成"; another status as it stands.
QString taskStatusLabel(const QString& status);
}  // namespace park_text
