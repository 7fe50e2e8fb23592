#pragma once

// The signed-in home screen.

#include "core/park/game_settlement.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"
#include "platform/app_lifecycle.h"
#include "ui/ports/hosted_tab.h"
#include "ui/ports/ledger_pages.h"
#include "ui/ports/stats_pages.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

class HomeStats;
class HomeTabBar;
class LoginManager;
class MessageSocket;
class QLabel;
class QStackedWidget;
class Ticker;
class UnreadCount;

// The signed-in root screen: six tabs in one stack under a floating tab bar ("记账", "消息",
// "可视化", "AI", "乐园", "个人中心"), the statistics tab shown first. It builds the statistics tab
// itself and hosts the others through the page ports (each built when first shown), keeping every
// tab alive once built; it owns what the
// tabs share (the record list, the two posted filters, one refresh counter per tab, the unread
// badge) and hands it to them again on every rebuild.
//
// Its life starts the signed-in session's background work, none of it awaited: the current ledger
// from the service, the leaderboard consent, the earliest record date, the unread counts, the
// message socket (kept open only in the foreground), the update check after the first frame, the
// upload of queued records, and a 300 s tick (queued records, unread counts, a pending
// current-ledger choice) that runs in the foreground and the background alike until the screen
// goes. Replies that arrive after it has left the navigator
// change nothing.
class HomePage : public QWidget {
    Q_OBJECT
public:
    // The tick's period.
    static constexpr std::chrono::seconds kRefreshPeriod{300};
    // Two taps on one tab closer than this are a quick second tap.
    static constexpr std::chrono::milliseconds kQuickTapWindow{400};
    // How long the current-ledger toast stays.
    static constexpr std::chrono::milliseconds kLedgerToastTime{1000};
    // Object names of the tick and of the current-ledger toast's timer (tickers, children of the page).
    static inline const QString kRefreshTimerName = QStringLiteral("homeRefreshTimer");
    static inline const QString kLedgerToastTimerName = QStringLiteral("ledgerToastTimer");

    enum Tab { kRecordTab = 0, kMessageTab = 1, kChartTab = 2, kAiTab = 3, kParkTab = 4, kProfileTab = 5 };

    HomePage(const QString& phone, LoginManager& loginManager, QWidget* parent = nullptr);
    ~HomePage() override;

    const QString& phone() const { return phone_; }
    LoginManager& loginManager() const { return loginManager_; }

    // ---- the tab shell ----

    // The only entry of taps on the bar. Hides the chart tooltip; a second tap on the same tab
    // within 400 ms (Clock) on "记账" raises the records tab's jump-to-today counter and on
    // "可视化" moves the charts back to the current period, and does nothing else. Any other tap
    // raises the tapped tab's refresh counter (also when it is already shown), shows it, reads the
    // unread counts when entering or leaving "消息", reloads the statistics and the leaderboard
    // consent on "可视化", removes the current-ledger toast on "消息" and "个人中心" and shows it
    // on "记账", "可视化" and "AI".
    void handleTabTap(int index);
    int currentTab() const { return currentTab_; }
    HomeTabBar* tabBar() const { return tabBar_; }
    // The page of each tab (the tabs other than the statistics are built first when they have not
    // been yet).
    QWidget* tabPage(int index);
    QWidget* statsTab() const { return statsTab_.page; }

    // The refresh counters handed to the tabs, and the records tab's jump-to-today counter.
    int recordRefreshTick() const { return recordRefreshTick_; }
    int recordTodayTick() const { return recordTodayTick_; }
    int messageRefreshTick() const { return messageRefreshTick_; }
    int aiRefreshTick() const { return aiRefreshTick_; }
    int parkRefreshTick() const { return parkRefreshTick_; }
    int profileRefreshTick() const { return profileRefreshTick_; }

    // ---- what the tabs share ----

    // The statistics of the screen: the shown period, the record list the records tab shares and
    // the two posted filters, and the figures of the statistics tab.
    HomeStats& stats() const { return *stats_; }
    const QList<RecordEntry>& entries() const;
    StatsFilter expenseFilter() const;
    StatsFilter incomeFilter() const;

    // The unread badge's count. The message socket asks it to read the counts again
    // (UnreadCount::fetchUnreadCount) when the service pushes a new message or a registration.
    UnreadCount& unreadCount() const { return *unread_; }
    // The screen's message socket: connected from the start while the application is in the
    // foreground, closed in the background and when the screen goes. A pushed system or
    // customer-service message also makes the message tab reload.
    MessageSocket& messageSocket() const { return *messageSocket_; }
    // Reads both unread counts again (or takes a fresh prewarmed total), without waiting.
    void fetchUnreadCount();
    // The message tab read or deleted `n` unread items: the badge drops by n, kept within 0..999.
    void unreadDecreased(int n);
    // The AI tab's avatar was tapped: the personal centre is shown and reloads.
    void avatarTapped();

    bool rankingAuthorized() const { return rankingAuthorized_; }
    // The user's earliest record date, once read; a later read replaces it only with an earlier day.
    std::optional<QDate> earliestDate() const;

    // ---- today and the periods that follow it ----

    // The calendar day the screen takes as today.
    QDate todayAnchor() const { return todayAnchor_; }
    const StatsPeriod& period() const;
    // Follows a change of calendar day since the today anchor (Clock): a day or week mode showing
    // the old today moves to the new one; other choices stay. True when the day changed.
    bool syncTodayAnchor();
    // The statistics reload: first syncTodayAnchor (rebuilding when the day changed), then the
    // figures of the shown period, without waiting.
    void refreshData();
    // The quick second tap on "可视化": today, this week and offset 0 again, then refreshData.
    void jumpChartToLatest();

    // ---- life cycle ----

    // The application counts as in the foreground while resumed or inactive. Nothing happens
    // while that does not change; coming back to the foreground follows the calendar and reloads
    // the statistics (and then the message socket reconnects, MessageSocket following the same
    // events). The tick keeps running in the background.
    void didChangeAppLifecycleState(AppLifecycleState state);
    bool isForeground() const { return inForeground_; }

    // ---- the ledger quick switch ----

    // The long press on "记账", "可视化" or "AI": a menu of the switchable ledgers over the pressed
    // tab, the current one marked; choosing another ledger switches to it.
    QCoro::Task<> showLedgerQuickSwitch(int index);
    // "全部", "私人", "个体户", the service's ledgers in its order, then the current ledger when it
    // was not among them. A failed ledger list read is logged and leaves out the service's ledgers.
    QCoro::Task<QStringList> loadSwitchableLedgerNames();
    // Makes `name` (trimmed; nothing for an empty name) the current ledger with its share scope,
    // marked for the service and sent to it; then, while the screen is shown, the records and AI
    // tabs reload, the statistics reload and the current-ledger toast says so.
    QCoro::Task<> switchCurrentLedger(QString name);

    // "当前账本：" + the current ledger, centred over the screen for one second; each new toast
    // starts the second again. Pointer input passes through it.
    void showCurrentLedgerToast();
    void dismissToast();
    // The toast while shown.
    QLabel* ledgerToast() const { return ledgerToast_; }

    // The screen's error toast: white text on red, 20 from the sides and the bottom, 2 s.
    void showToast(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void buildView();
    // A tab other than the statistics, once: built when it is first shown or asked for, with what
    // it takes at that moment.
    void buildTab(int index);
    // The reads that wait for the first frame: the earliest date, the consent, the message socket.
    void afterFirstFrame();
    // Puts `page` into the stack at `index` in place of the placeholder there.
    void placeTab(int index, QWidget* page);
    HostedStatsTab buildChartTab();
    // The attachments page of a record over the home screen; true when its attachments changed.
    QCoro::Task<bool> openRecordAttachments(qint64 recordId);
    // Hands every tab what it takes and redraws the bar.
    void rebuild();
    void onRefreshTick();
    void startOfflineSync(bool notifySettlement);
    // The start run's park result: the park tab reloads, then the result dialog while the screen
    // is shown.
    static QCoro::Task<> settle(QPointer<HomePage> page, GameSettlement combined);
    void initCurrentLedger();
    void loadEarliestRecordDate();
    void fetchRankingAuthorization();
    void openRanking();
    QString currentLedgerName() const;
    RecordTabInputs recordTabInputs() const;

    QString phone_;
    LoginManager& loginManager_;
    QPointer<LoginManager> session_;

    // The tab shell.
    int currentTab_ = kChartTab;
    std::array<bool, kProfileTab + 1> tabBuilt_{};
    int lastTapIndex_ = -1;
    QDateTime lastTapTime_;
    int recordRefreshTick_ = 0;
    int recordTodayTick_ = 0;
    int messageRefreshTick_ = 0;
    int aiRefreshTick_ = 0;
    int parkRefreshTick_ = 0;
    int profileRefreshTick_ = 0;

    // Shared with the tabs.
    HomeStats* stats_;
    UnreadCount* unread_;
    MessageSocket* messageSocket_ = nullptr;
    bool rankingAuthorized_ = false;
    QDate todayAnchor_;

    bool inForeground_ = true;
    Ticker* refreshTimer_;
    Ticker* ledgerToastTimer_;
    QPointer<QLabel> ledgerToast_;

    // View.
    QStackedWidget* stack_ = nullptr;
    HomeTabBar* tabBar_ = nullptr;
    HostedRecordTab recordTab_;
    // What the records tab was handed last.
    std::optional<RecordTabInputs> recordTabHanded_;
    HostedTab messageTab_;
    HostedTab aiTab_;
    HostedTab parkTab_;
    HostedTab profileTab_;
    HostedStatsTab statsTab_;
    // Edits the records the statistics tab's day view and category detail show.
};
