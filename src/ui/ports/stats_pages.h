#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class HomeStats;
class LoginManager;
class QWidget;

// What the statistics tab asks of the home screen that hosts it.
struct StatsTabHostCallbacks {
    // The leaderboard entry's tap.
    std::function<void()> openRanking;
    // After a record edited from the tab: reloads the open category detail and the shown period.
    std::function<void()> reload;
    // The home screen's toast.
    std::function<void(const QString&)> showToast;
    // Opens the attachments of the record with that id and resolves true when they changed.
    std::function<QCoro::Task<bool>(qint64 recordId)> openAttachments;
};

// The statistics tab as the home screen holds it: the page, and how it learns whether the
// leaderboard entry shows.
struct HostedStatsTab {
    QWidget* page = nullptr;
    std::function<void(bool authorized)> setRankingAuthorized;
};

// Builds the statistics tab of the home screen over the screen's `stats`, which outlives the tab,
// inside `parent` (the stack that shows it, so that it is styled once, in its place).
using StatsTabFactory =
    std::function<HostedStatsTab(const QString& phone, LoginManager& loginManager, HomeStats& stats,
                                 StatsTabHostCallbacks callbacks, QWidget* parent)>;

// The pages of the statistics area that other areas open; filled by the shell, emptied between
// tests. Each gives a new page owned by the caller.
struct StatsPages {
    // The statistics tab of the home screen.
    static inline StatsTabFactory statsTab;
};
