#include "ui/home/home_page.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/date_rollover.h"
#include "core/home/offline_records_sync.h"
#include "core/home/ranking_authorization.h"
#include "core/ledger/ledger_menu.h"
#include "core/ledger/ledger_type_store.h"
#include "core/message/message_socket.h"
#include "core/message/unread_count.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/stats/home_stats.h"
#include "ui/home/app_update_dialog.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/chart_tooltip.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/style_sheets.h"
#include "ui/ports/page_ports.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The prefix of the screen's ignored failures in spawn ("首页可选操作失败（已忽略）：…").
const QString kHomePageWhere = u"首页"_s;
const QString kCurrentLedgerGone = u"账本不存在或已取消共享"_s;

// Posted by the constructor: what the home reads besides its statistics goes out after the first
// frame.
const QEvent::Type kAfterFirstFrameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

const QColor kHomePageAccent = AppColors::kTeal;
const QColor kHomePageIdleGrey = AppColors::kIdleGrey;

QDate homePageFirstOfMonth(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

// The park's result dialog over the home screen while it is still shown.
QCoro::Task<> showSettlementOn(QPointer<QWidget> page, GameSettlement combined) {
    if (!page || !Navigator::isShown(page) || !ParkPages::gameSettlementDialog) co_return;
    co_await ParkPages::gameSettlementDialog(page, std::move(combined));
}

}  // namespace

HomePage::HomePage(const QString& phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      loginManager_(loginManager),
      session_(&loginManager),
      lastTapTime_(QDate(1970, 1, 1), QTime(0, 0)),
      stats_(new HomeStats(phone, loginManager, this)),
      unread_(new UnreadCount(phone, this)),
      refreshTimer_(TickerFactory::instance().create(this)),
      ledgerToastTimer_(TickerFactory::instance().create(this)) {
    setObjectName(u"homePage"_s);
    stats_->setTodayAnchorCheck([this] { return syncTodayAnchor(); });

    // The start, in order; nothing here waits. The reads go out before the screen is built, so
    // that the service answers them meanwhile; what they change once answered reaches the screen
    // through the connections below.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            &HomePage::didChangeAppLifecycleState);
    AutoBookkeepingManager::instance().bindSession(&loginManager_);
    const QDate today = Clock::instance().now().date();
    todayAnchor_ = today;
    stats_->period().weekIndex = weekOfMonth(today);
    stats_->period().dayTarget = today;
    initCurrentLedger();
    refreshData();
    fetchUnreadCount();

    // Its own part of the style, before any of its widgets is made: reading it is the first work
    // done while the reads above are on their way.
    StyleSheets::applyTo(this);
    buildView();

    refreshTimer_->setObjectName(kRefreshTimerName);
    ledgerToastTimer_->setObjectName(kLedgerToastTimerName);
    connect(ledgerToastTimer_, &Ticker::ticked, this, [this] {
        ledgerToastTimer_->stop();
        dismissToast();
    });
    connect(unread_, &UnreadCount::countChanged, this, [this] { rebuild(); });
    connect(stats_, &HomeStats::changed, this, [this] { rebuild(); });
    connect(stats_, &HomeStats::entriesReplaced, this, [this] { rebuild(); });
    connect(stats_, &HomeStats::toastRequested, this, [this](const QString& text) {
        if (guardPage(this).shown()) showToast(text);
    });
    // The current ledger was deleted or its share withdrawn: the session is back in "私人".
    connect(&loginManager_, &LoginManager::currentLedgerLost, this, [this] {
        if (!guardPage(this).shown()) return;
        showToast(kCurrentLedgerGone);
        ++recordRefreshTick_;
        ++aiRefreshTick_;
        rebuild();
        refreshData();
    });

    // Made after the screen's own life-cycle hook: back in the foreground the screen reloads
    // first, then the socket reconnects.
    messageSocket_ = new MessageSocket(phone_, loginManager_, *unread_, this);
    connect(messageSocket_, &MessageSocket::messageTabTickRaised, this, [this] {
        // A pushed message may tell of records written elsewhere.
        stats_->markStale();
        if (!guardPage(this).shown()) return;
        ++messageRefreshTick_;
        rebuild();
    });
    // The count was read just above: the socket's first registration need not read it again.
    messageSocket_->countJustRead();
    // After the first frame: the update offer, over this screen while it is still there.
    QTimer::singleShot(0, this, [this] {
        if (guardPage(this).shown()) spawn(AppUpdateHelper::checkAndShow(this), kHomePageWhere);
    });
    connect(refreshTimer_, &Ticker::ticked, this, &HomePage::onRefreshTick);
    refreshTimer_->start(kRefreshPeriod);
    startOfflineSync(true);

    rebuild();
    // Below the priority of a paint request (Qt posts those at low priority): the home is painted
    // with its statistics tab first; then the earliest date and the consent are read and the
    // message socket connects.
    QCoreApplication::postEvent(this, new QEvent(kAfterFirstFrameEvent), Qt::LowEventPriority - 1);
}

HomePage::~HomePage() {
    const bool loggedOut = !session_ || !session_->session() || !session_->session()->isLoggedIn;
    AutoBookkeepingManager::instance().unbindSession(loggedOut);
    dismissToast();
    hideChartTooltip();
    // The tabs go before the statistics and the badge they were handed (those were made first, so
    // the children's order would delete them first).
    delete stack_;
}

void HomePage::buildView() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Every widget of the screen is made inside its parent: one styled already (shown, or measured)
    // is styled again each time it moves into a new parent.
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(u"homeTabStack"_s);
    root->addWidget(stack_, 1);

    // Only the statistics tab, shown first, is built with the screen; each other tab is built the
    // first time it is shown or asked for (buildTab), in its place of the stack.
    for (int i = 0; i < HomeTabBar::kTabCount; ++i) stack_->addWidget(new QWidget(stack_));
    statsTab_ = buildChartTab();
    if (statsTab_.page) placeTab(kChartTab, statsTab_.page);

    auto* barHolder = new QWidget(this);
    tabBar_ = new HomeTabBar(barHolder);
    connect(tabBar_, &HomeTabBar::tabTapped, this, &HomePage::handleTabTap);
    connect(tabBar_, &HomeTabBar::tabLongPressed, this,
            [this](int index) { spawn(showLedgerQuickSwitch(index), kHomePageWhere); });
    barHolder->setObjectName(u"homeTabBarHolder"_s);
    auto* barLayout = new QHBoxLayout(barHolder);
    barLayout->setContentsMargins(0, 6, 0, 10);
    barLayout->addWidget(tabBar_);
    root->addWidget(barHolder);
}

void HomePage::placeTab(int index, QWidget* page) {
    QWidget* placeholder = stack_->widget(index);
    stack_->insertWidget(index, page);
    StyleSheets::applyTo(page);
    stack_->removeWidget(placeholder);
    delete placeholder;
}

void HomePage::buildTab(int index) {
    static_assert(std::tuple_size_v<decltype(tabBuilt_)> == HomeTabBar::kTabCount);
    if (index < 0 || index >= HomeTabBar::kTabCount || index == kChartTab || tabBuilt_[index]) return;
    tabBuilt_[index] = true;
    QWidget* page = nullptr;
    switch (index) {
    case kRecordTab: {
        if (!LedgerPages::recordTab) break;
        RecordTabCallbacks callbacks;
        callbacks.entriesChanged = [this](QList<RecordEntry> entries) {
            stats_->setEntries(std::move(entries));
            rebuild();
        };
        callbacks.expenseFilterChanged = [this](StatsFilter filter) {
            stats_->setExpenseFilter(filter);
            rebuild();
        };
        callbacks.incomeFilterChanged = [this](StatsFilter filter) {
            stats_->setIncomeFilter(filter);
            rebuild();
        };
        callbacks.gamificationShown = [this] {
            if (!guardPage(this).shown()) return;
            ++parkRefreshTick_;
            rebuild();
        };
        recordTabHanded_ = recordTabInputs();
        // Made inside the stack that shows it, so that it is styled once.
        recordTab_ =
            LedgerPages::recordTab(phone_, loginManager_, *recordTabHanded_, std::move(callbacks), stack_);
        page = recordTab_.page;
        break;
    }
    case kMessageTab:
        if (MessagePages::messageTab)
            messageTab_ = MessagePages::messageTab(phone_, loginManager_, messageRefreshTick_,
                                                   [this](int n) { unreadDecreased(n); });
        page = messageTab_.page;
        break;
    case kAiTab:
        if (AiPages::aiTab)
            aiTab_ = AiPages::aiTab(
                phone_, loginManager_, aiRefreshTick_, [this] { avatarTapped(); }, stack_);
        page = aiTab_.page;
        break;
    case kParkTab:
        if (ParkPages::parkTab) parkTab_ = ParkPages::parkTab(phone_, parkRefreshTick_);
        page = parkTab_.page;
        break;
    case kProfileTab:
        if (ProfilePages::profileTab) {
            const std::optional<LoginSession>& session = loginManager_.session();
            profileTab_ = ProfilePages::profileTab(phone_, loginManager_,
                                                   session ? session->avatarUrl : QString(), profileRefreshTick_);
        }
        page = profileTab_.page;
        break;
    default:
        break;
    }
    if (page) placeTab(index, page);
}

void HomePage::afterFirstFrame() {
    loadEarliestRecordDate();
    fetchRankingAuthorization();
    messageSocket_->connectWebSocket();
}

bool HomePage::event(QEvent* event) {
    if (event->type() == kAfterFirstFrameEvent) {
        afterFirstFrame();
        return true;
    }
    return QWidget::event(event);
}

HostedStatsTab HomePage::buildChartTab() {
    if (!StatsPages::statsTab) return {};
    StatsTabHostCallbacks callbacks;
    callbacks.openRanking = [this] { openRanking(); };
    callbacks.reload = [this] {
        if (stats_->detailCategory()) spawn(stats_->fetchDetailData(), u"首页"_s);
        refreshData();
    };
    callbacks.showToast = [this](const QString& text) { showToast(text); };
    callbacks.openAttachments = [this](qint64 recordId) { return openRecordAttachments(recordId); };
    return StatsPages::statsTab(phone_, loginManager_, *stats_, std::move(callbacks), stack_);
}

QCoro::Task<bool> HomePage::openRecordAttachments(qint64 recordId) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !AttachmentPages::attachmentPage) co_return false;
    const QVariant changed = co_await navigator->push(AttachmentPages::attachmentPage(phone_, recordId));
    co_return changed.toBool();
}

QWidget* HomePage::tabPage(int index) {
    buildTab(index);
    return index >= 0 && index < stack_->count() ? stack_->widget(index) : nullptr;
}

RecordTabInputs HomePage::recordTabInputs() const {
    return {stats_->entries(), recordRefreshTick_, recordTodayTick_, stats_->expenseFilter(),
            stats_->incomeFilter()};
}

const QList<RecordEntry>& HomePage::entries() const {
    return stats_->entries();
}

StatsFilter HomePage::expenseFilter() const {
    return stats_->expenseFilter();
}

StatsFilter HomePage::incomeFilter() const {
    return stats_->incomeFilter();
}

const StatsPeriod& HomePage::period() const {
    return stats_->period();
}

std::optional<QDate> HomePage::earliestDate() const {
    return stats_->period().earliestDate;
}

void HomePage::rebuild() {
    buildTab(currentTab_);
    stack_->setCurrentIndex(currentTab_);
    tabBar_->setCurrentIndex(currentTab_);
    tabBar_->setUnreadCount(unread_->count());
    if (recordTab_.setInputs) {
        RecordTabInputs inputs = recordTabInputs();
        if (inputs != recordTabHanded_) {
            recordTabHanded_ = inputs;
            recordTab_.setInputs(std::move(inputs));
        }
    }
    if (messageTab_.setRefreshTick) messageTab_.setRefreshTick(messageRefreshTick_);
    if (aiTab_.setRefreshTick) aiTab_.setRefreshTick(aiRefreshTick_);
    if (parkTab_.setRefreshTick) parkTab_.setRefreshTick(parkRefreshTick_);
    if (profileTab_.setRefreshTick) profileTab_.setRefreshTick(profileRefreshTick_);
}

void HomePage::handleTabTap(int index) {
    if (index < 0 || index >= HomeTabBar::kTabCount) return;
    hideChartTooltip();
    const QDateTime now = Clock::instance().now();
    const qint64 sinceLast = lastTapTime_.msecsTo(now);
    const bool quickSecond = index == lastTapIndex_ && sinceLast >= 0 && sinceLast < kQuickTapWindow.count();
    lastTapIndex_ = index;
    lastTapTime_ = now;
    if (quickSecond && index == kRecordTab) {
        ++recordTodayTick_;
        rebuild();
        return;
    }
    if (quickSecond && index == kChartTab) {
        jumpChartToLatest();
        return;
    }

    if (index == kRecordTab) ++recordRefreshTick_;
    if (index == kMessageTab || currentTab_ == kMessageTab) fetchUnreadCount();
    currentTab_ = index;
    if (index == kMessageTab) ++messageRefreshTick_;
    if (index == kChartTab) {
        if (stats_->period().curveMode == CurveMode::dual) stats_->period().resetDualToPreviousPeriod();
        // Read again: records written elsewhere (another device, the API, a share partner) reach
        // this client only so. The figures shown stand until the new ones come.
        refreshData();
        fetchRankingAuthorization();
    }
    if (index == kMessageTab || index == kProfileTab) dismissToast();
    if (index == kRecordTab || index == kChartTab || index == kAiTab) showCurrentLedgerToast();
    if (index == kAiTab) ++aiRefreshTick_;
    if (index == kParkTab) ++parkRefreshTick_;
    if (index == kProfileTab) ++profileRefreshTick_;
    rebuild();
}

void HomePage::fetchUnreadCount() {
    spawn(unread_->fetchUnreadCount(), kHomePageWhere);
}

void HomePage::unreadDecreased(int n) {
    unread_->lower(n);
}

void HomePage::avatarTapped() {
    hideChartTooltip();
    currentTab_ = kProfileTab;
    ++profileRefreshTick_;
    rebuild();
}

bool HomePage::syncTodayAnchor() {
    return ::syncTodayAnchor(todayAnchor_, stats_->period(), Clock::instance().now());
}

void HomePage::refreshData() {
    stats_->refreshData();
}

void HomePage::jumpChartToLatest() {
    const QDate today = Clock::instance().now().date();
    StatsPeriod& period = stats_->period();
    todayAnchor_ = today;
    period.dayTarget = today;
    period.weekMonth = homePageFirstOfMonth(today);
    period.weekIndex = weekOfMonth(today);
    period.periodOffset = 0;
    rebuild();
    refreshData();
}

void HomePage::didChangeAppLifecycleState(AppLifecycleState state) {
    const bool foreground = state == AppLifecycleState::resumed || state == AppLifecycleState::inactive;
    if (foreground == inForeground_) return;
    inForeground_ = foreground;
    if (!foreground) return;
    if (syncTodayAnchor() && guardPage(this).shown()) rebuild();
    // The socket was closed in the background, so what was pushed meanwhile is unknown: read again.
    refreshData();
}

void HomePage::onRefreshTick() {
    startOfflineSync(false);
    fetchUnreadCount();
    spawn(loginManager_.resyncPendingLedger(phone_), kHomePageWhere);
}

void HomePage::startOfflineSync(bool notifySettlement) {
    OfflineRecordsSyncHooks hooks;
    const QPointer<HomePage> page(this);
    hooks.recordSaved = [page](const QString& requestId, qint64 id) {
        if (!page) return false;
        QList<RecordEntry> entries = page->stats_->entries();
        if (!assignSavedRecordId(entries, requestId, id)) return false;
        page->stats_->setEntries(std::move(entries));
        return true;
    };
    hooks.entriesChanged = [page] {
        if (page && guardPage(page).shown()) page->rebuild();
    };
    hooks.showSettlement = [page](GameSettlement combined) { return settle(page, std::move(combined)); };
    spawn(syncOfflineRecords(phone_, loginManager_, std::move(hooks), notifySettlement), kHomePageWhere);
}

QCoro::Task<> HomePage::settle(QPointer<HomePage> page, GameSettlement combined) {
    if (!page || !guardPage(page).shown()) co_return;
    ++page->parkRefreshTick_;
    page->rebuild();
    co_await showSettlementOn(page.data(), std::move(combined));
}

void HomePage::initCurrentLedger() {
    // The start's own reload is under way: only a ledger the service moved the session to reads
    // the figures again.
    spawn(loginManager_.fetchCurrentLedgerFromServer(phone_), this, [this] {
        if (guardPage(this).shown()) stats_->refreshIfChanged();
    });
}

void HomePage::loadEarliestRecordDate() {
    // The statistics own the date: they read it again after changes that can move it.
    stats_->loadEarliestRecordDate();
}

void HomePage::fetchRankingAuthorization() {
    spawn(::fetchRankingAuthorization(phone_), this, [this](std::optional<bool> authorized) {
        if (!authorized || !guardPage(this).shown()) return;
        rankingAuthorized_ = *authorized;
        if (statsTab_.setRankingAuthorized) statsTab_.setRankingAuthorized(rankingAuthorized_);
    });
}

void HomePage::openRanking() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !ParkPages::ranking) return;
    spawn(navigator->push(ParkPages::ranking(phone_)), this, [](const QVariant&) {});
}

QString HomePage::currentLedgerName() const {
    const std::optional<LoginSession>& session = loginManager_.session();
    return session ? session->currentLedger : ledger_names::kPersonal;
}

QCoro::Task<> HomePage::showLedgerQuickSwitch(int index) {
    const PageGuard page = guardPage(this);
    const QStringList names = co_await page(loadSwitchableLedgerNames());
    QPointer<HomeTabButton> tab =
        index >= 0 && index < HomeTabBar::kTabCount ? tabBar_->button(index) : nullptr;
    if (!tab || !tab->isVisible()) co_return;
    const QString current = currentLedgerName();
    Logger::logInfo(u"长按底部标签("_s + QString::number(index) + u")：弹出账本快速切换菜单"_s);
    QList<PopupMenuEntry> entries;
    for (const QString& name : names) {
        const bool isCurrent = name == current;
        entries.append({.value = name,
                        .label = name,
                        .objectName = u"home_ledger_switch_"_s + name,
                        .icon = isCurrent ? u"check_circle"_s : u"radio_button_unchecked"_s,
                        .iconColor = isCurrent ? kHomePageAccent : kHomePageIdleGrey,
                        .selected = isCurrent});
    }
    const std::optional<QString> chosen = co_await page(showPopupMenu(tab, tab->rect(), entries));
    if (!chosen || *chosen == current) co_return;
    co_await switchCurrentLedger(*chosen);
}

QCoro::Task<QStringList> HomePage::loadSwitchableLedgerNames() {
    QStringList names{ledger_names::kPersonal, ledger_names::kBusiness};
    const QString phone = phone_;
    const QPointer<LoginManager> manager(&loginManager_);
    if (!phone.isEmpty()) {
        names.append(co_await fetchQuickSwitchLedgerNames(phone));
    }
    const std::optional<LoginSession>* session = manager ? &manager->session() : nullptr;
    const QString current = session && *session ? (*session)->currentLedger : ledger_names::kPersonal;
    if (!current.isEmpty() && current != ledger_names::kAll) names.append(current);
    co_return ledgerQuickSwitchMenuNames(names);
}

QCoro::Task<> HomePage::switchCurrentLedger(QString name) {
    name = name.trimmed();
    if (name.isEmpty()) co_return;
    const PageGuard page = guardPage(this);
    const QString phone = phone_;
    LoginManager& manager = loginManager_;
    std::optional<LedgerScopeInfo> scope;
    if (!phone.isEmpty()) {
        co_await LedgerTypeStore::ensureLoaded(phone);
        scope = LedgerTypeStore::scopeOf(phone, name);
    }
    CurrentLedgerOptions options;
    if (scope) {
        options.ledgerId = scope->id;
        options.isShared = scope->isShared;
        options.permission = scope->sharePermission;
    }
    options.markDirty = true;
    co_await manager.updateCurrentLedger(name, options);
    if (!phone.isEmpty()) co_await manager.syncCurrentLedgerToServer(phone);
    if (!page.shown()) co_return;
    Logger::logInfo(u"长按底部标签切换当前账本："_s + name);
    ++recordRefreshTick_;
    ++aiRefreshTick_;
    rebuild();
    refreshData();
    showCurrentLedgerToast();
}

void HomePage::showCurrentLedgerToast() {
    const QString text = u"当前账本："_s + currentLedgerName();
    if (!guardPage(this).shown()) return;
    dismissToast();
    auto* toast = new QLabel(text, this);
    toast->setObjectName(u"homeLedgerToast"_s);
    toast->setAlignment(Qt::AlignCenter);
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    toast->adjustSize();
    toast->move((width() - toast->width()) / 2, (height() - toast->height()) / 2);
    toast->show();
    toast->raise();
    ledgerToast_ = toast;
    ledgerToastTimer_->start(kLedgerToastTime);
}

void HomePage::dismissToast() {
    delete ledgerToast_.data();
    ledgerToast_.clear();
}

void HomePage::showToast(const QString& text) {
    AppToastBar bar;
    bar.text = text;
    bar.backgroundColor = AppColors::kAlertRed;
    bar.margin = QMargins(20, 0, 20, 20);
    bar.cornerRadius = 12;
    bar.behavior = AppToastBehavior::floating;
    bar.duration = std::chrono::milliseconds(2000);
    if (AppToastHost* host = AppToastHost::of(this)) host->show(appToastBar(bar));
}
