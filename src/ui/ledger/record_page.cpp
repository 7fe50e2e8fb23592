#include "ui/ledger/record_page.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_record_draft.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_categories.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_write_guard.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/custom_category_flow.h"
#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_page_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The prefix of the tab's ignored failures ("记账页可选操作失败（已忽略）：" + the error).
const QString kWhere = QStringLiteral("记账页");
const QString kIgnoredFailure = QStringLiteral("记账页可选操作失败（已忽略）：");
const QString kVoucherFailure = QStringLiteral("记账页加载凭证状态失败（已忽略）：");
const QString kCustomCategoryIcon = QStringLiteral("label_important_outline");

// At most this many pages of this many vouchers are matched to the records of a month.
constexpr int kVoucherPages = 5;
constexpr int kVoucherPageSize = 100;

const QColor kHeaderTeal = record_colors::kHeader;

// The list reads count only code 1000 as success.
const ServiceReadOptions kCodeOnly{.successFlagCounts = false};

void logIgnored(const QString& error) {
    Logger::logWarn(kIgnoredFailure + error);
}

// A JSON number made integral (text holding a number too); 0 for anything else.
qint64 integralOf(const Json& value) {
    const std::optional<double> number = json::number(value);
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.0e18) return 0;
    return qint64(std::trunc(*number));
}

// The rows of a list reply's "data": null lists nothing, anything but an array is unreadable.
const Json& listRows(const Json& data) {
    static const Json empty = Json::array();
    if (data.is_null()) return empty;
    if (!data.is_array()) throw FormatError(QStringLiteral("列表的 data 不是列表"));
    return data;
}

// A row member that must be text when present; `fallback` when missing or null.
QString rowText(const Json& row, const char* key, const QString& fallback = QString()) {
    const Json& value = json::member(row, key);
    if (value.is_null()) return fallback;
    if (!value.is_string()) throw FormatError(QStringLiteral("\"%1\" 不是文本").arg(QLatin1String(key)));
    return json::toQ(value.get<std::string>());
}

// The sums of a month's record rows by "record_date" as the service writes it; rows without one
// are skipped. A row without "is_expense" is an expense, as every record reader takes it. Any row
// that cannot be read makes the whole reply unreadable (empty sums), so a month never shows part
// of its amounts as if they were all.
DailySummaries monthSummariesOf(const Json& data) {
    DailySummaries sums;
    try {
        for (const Json& row : listRows(data)) {
            if (!row.is_object()) throw FormatError(QStringLiteral("记录不是 JSON 对象"));
            const QString key = json::text(json::member(row, "record_date"));
            const Json& amountJson = json::member(row, "amount");
            Money amount;
            if (!amountJson.is_null()) {
                if (!amountJson.is_number()) throw FormatError(QStringLiteral("\"amount\" 不是数字"));
                const std::optional<Money> read = Money::fromJson(amountJson);
                if (!read) throw FormatError(QStringLiteral("\"amount\" 超出范围"));
                amount = *read;
            }
            const Json& expense = json::member(row, "is_expense");
            if (!expense.is_null() && !expense.is_boolean())
                throw FormatError(QStringLiteral("\"is_expense\" 不是布尔值"));
            if (key.isEmpty()) continue;
            DaySummary& day = sums[key];
            Money& side = expense.is_null() || expense.get<bool>() ? day.expense : day.income;
            side = heldSum(side, amount);
        }
    } catch (const std::exception&) {
        return {};
    }
    return sums;
}

QCoro::Task<DailySummaries> fetchMonthSummaries(QString phone, QueryParams ledgerQuery, int year, int month) {
    if (phone.isEmpty()) co_return DailySummaries();
    const QDate start(year, month, 1);
    const QDate end = start.addMonths(1).addDays(-1);
    QueryParams query{{QStringLiteral("start"), recordDateText(start)},
                      {QStringLiteral("end"), recordDateText(end)}};
    query += ledgerQuery;
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::recordListPath(phone),
                                                     nullptr, {.reading = kCodeOnly, .query = query});
    if (reply.httpStatus != 200 || !reply.isOk()) co_return DailySummaries();
    co_return monthSummariesOf(reply.data);
}

QToolButton* headerArrow(const QString& objectName, QAnyStringView icon, const QString& tip) {
    auto* button = new QToolButton();
    button->setObjectName(objectName);
    button->setIcon(material_icons::icon(icon, kHeaderTeal));
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

const QString RecordPage::kReadOnlySharedLedgerMessage = QStringLiteral(
    "该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。");

DailySummaries buildDailySummary(const QList<RecordEntry>& entries) {
    DailySummaries sums;
    for (const RecordEntry& entry : entries) {
        DaySummary& day = sums[recordDateText(entry.date.date())];
        Money& side = entry.isExpense ? day.expense : day.income;
        side = heldSum(side, entry.amount);
    }
    return sums;
}

RecordPage::RecordPage(QList<RecordEntry> entries, EntriesChanged onEntriesChanged, QString phone,
                       int refreshTick, int jumpToTodayTick, StatsFilter expenseFilter,
                       StatsFilter incomeFilter, FilterChanged onExpenseFilterChanged,
                       FilterChanged onIncomeFilterChanged, LoginManager& loginManager,
                       std::function<void()> onGamificationShown, QWidget* parent)
    : QWidget(parent),
      inputs_{std::move(entries), refreshTick, jumpToTodayTick, expenseFilter, incomeFilter},
      onEntriesChanged_(std::move(onEntriesChanged)),
      phone_(std::move(phone)),
      onExpenseFilterChanged_(std::move(onExpenseFilterChanged)),
      onIncomeFilterChanged_(std::move(onIncomeFilterChanged)),
      loginManager_(loginManager),
      onGamificationShown_(std::move(onGamificationShown)),
      ledgerNames_{ledger_names::kPersonal},
      selectedDate_(Clock::instance().now()) {
    setObjectName(QStringLiteral("recordPage"));
    buildView();
    refreshView();

    reloadLedgerData();
    connect(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed, this,
            &RecordPage::onLedgerTypeChanged);
    fetchShownDayLater();
}

RecordPage::~RecordPage() = default;

void RecordPage::buildView() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 12);
    root->setSpacing(10);
    buildHeader(root);

    views_ = new QStackedWidget();
    views_->setObjectName(QStringLiteral("recordViews"));

    // Each view gives its two halves the same height, expense on top.
    const auto twoHalves = [](QWidget* top, QWidget* bottom) {
        auto* view = new QWidget();
        auto* halves = new QVBoxLayout(view);
        halves->setContentsMargins(0, 0, 0, 0);
        halves->setSpacing(10);
        halves->addWidget(top, 1);
        halves->addWidget(bottom, 1);
        return view;
    };

    expenseTiles_ = new RecordEntrySection(true);
    incomeTiles_ = new RecordEntrySection(false);
    for (RecordEntrySection* half : {expenseTiles_, incomeTiles_}) {
        const bool isExpense = half->isExpense();
        half->header()->onFilterChosen = isExpense ? onExpenseFilterChanged_ : onIncomeFilterChanged_;
        half->onTileTapped = [this, isExpense](RecordCategory tile) {
            tileTapped(std::move(tile), isExpense);
        };
        half->onTileLongPressed = [this](RecordCategory tile) { startLoad(confirmDelete(std::move(tile))); };
        half->onAddCategory = [this, isExpense] { startLoad(showAddCategory(isExpense)); };
    }
    recordView_ = twoHalves(expenseTiles_, incomeTiles_);
    recordView_->setObjectName(QStringLiteral("recordEntryView"));

    dayModel_ = new RecordDayModel(this);
    expenseData_ = new RecordDataSection(true, dayModel_);
    incomeData_ = new RecordDataSection(false, dayModel_);
    expenseData_->header()->onFilterChosen = onExpenseFilterChanged_;
    incomeData_->header()->onFilterChosen = onIncomeFilterChanged_;
    connectDataRows(expenseData_);
    connectDataRows(incomeData_);
    dataView_ = twoHalves(expenseData_, incomeData_);
    dataView_->setObjectName(QStringLiteral("recordDataView"));

    views_->addWidget(recordView_);
    views_->addWidget(dataView_);
    root->addWidget(views_, 1);
}

void RecordPage::buildHeader(QVBoxLayout* root) {
    auto* header = new QHBoxLayout();
    header->setSpacing(2);
    prevDay_ = headerArrow(QStringLiteral("recordPrevDay"), "chevron_left", QStringLiteral("前一天"));
    nextDay_ = headerArrow(QStringLiteral("recordNextDay"), "chevron_right", QStringLiteral("后一天"));
    dateButton_ = new QToolButton();
    dateButton_->setObjectName(QStringLiteral("recordDate"));
    dateButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The drop-down mark after the text.
    dateButton_->setLayoutDirection(Qt::RightToLeft);
    dateButton_->setIcon(material_icons::icon("arrow_drop_down", kHeaderTeal));
    dateButton_->setIconSize(QSize(22, 22));
    dateButton_->setAutoRaise(true);
    dateButton_->setCursor(Qt::PointingHandCursor);
    dateButton_->setToolTip(QStringLiteral("选择日期"));
    weekday_ = new QLabel();
    weekday_->setObjectName(QStringLiteral("recordWeekday"));
    viewSwitch_ = new QToolButton();
    viewSwitch_->setObjectName(QStringLiteral("recordViewSwitch"));
    viewSwitch_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    viewSwitch_->setIconSize(QSize(18, 18));
    viewSwitch_->setCursor(Qt::PointingHandCursor);
    header->addWidget(prevDay_);
    header->addWidget(dateButton_);
    header->addWidget(nextDay_);
    header->addSpacing(6);
    header->addWidget(weekday_);
    header->addStretch(1);
    header->addSpacing(8);
    header->addWidget(viewSwitch_);
    root->addLayout(header);
    connect(prevDay_, &QToolButton::clicked, this, &RecordPage::goPrevDay);
    connect(nextDay_, &QToolButton::clicked, this, &RecordPage::goNextDay);
    connect(dateButton_, &QToolButton::clicked, this, [this] { startLoad(pickDate()); });
    connect(viewSwitch_, &QToolButton::clicked, this, [this] { setShowDataView(!showDataView_); });
}

void RecordPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(0xE8, 0xF5, 0xE9));
    gradient.setColorAt(1.0 / 3, QColor(0xC8, 0xE6, 0xC9));
    gradient.setColorAt(2.0 / 3, QColor(0xB2, 0xDF, 0xDB));
    gradient.setColorAt(1.0, QColor(0xB3, 0xE5, 0xFC));
    painter.fillRect(rect(), gradient);
}

// ---- inputs ----

void RecordPage::setInputs(RecordPageInputs inputs) {
    const bool jump = inputs.jumpToTodayTick != inputs_.jumpToTodayTick;
    const bool refresh = inputs.refreshTick != inputs_.refreshTick;
    inputs_ = std::move(inputs);
    if (jump) selectedDate_ = Clock::instance().now();
    if (jump || refresh) {
        reloadLedgerData();
        fetchShownDayLater();
    }
    if (isBusinessLedger_) {
        QString signature = recordEntriesSignature(inputs_.entries);
        if (signature != voucherSignature_) {
            voucherSignature_ = std::move(signature);
            startLoad(loadVoucherStatus());
        }
    }
    refreshView();
}

void RecordPage::refreshView() {
    const QString ledger = currentLedgerName();
    day_ = recordDayOf(inputs_.entries, selectedDate_.date(), ledger, inputs_.expenseFilter,
                       inputs_.incomeFilter);
    const QDate shown = selectedDate_.date();
    dateButton_->setText(recordDateText(shown));
    weekday_->setText(weekdayName(shown));

    // The switch names the view it leads to.
    viewSwitch_->setText(showDataView_ ? QStringLiteral("记账") : QStringLiteral("数据"));
    viewSwitch_->setIcon(material_icons::icon(showDataView_ ? "edit_note" : "bar_chart", kHeaderTeal));
    views_->setCurrentWidget(showDataView_ ? dataView_ : recordView_);

    expenseTiles_->header()->setFilter(inputs_.expenseFilter);
    expenseTiles_->header()->setTotal(day_.totalExpense);
    expenseTiles_->setTiles(allExpense());
    incomeTiles_->header()->setFilter(inputs_.incomeFilter);
    incomeTiles_->header()->setTotal(day_.totalIncome);
    incomeTiles_->setTiles(allIncome());

    dayModel_->setEntries(day_.dayEntries);
    dayModel_->setVoucherStatuses(voucherStatusByRecord_);
    expenseData_->setFilter(inputs_.expenseFilter);
    incomeData_->setFilter(inputs_.incomeFilter);
}

void RecordPage::setShowDataView(bool show) {
    if (show == showDataView_) return;
    showDataView_ = show;
    refreshView();
}

void RecordPage::tileTapped(RecordCategory tile, bool isExpense) {
    startLoad(showAmountInput(std::move(tile), isExpense));
}

// ---- the current ledger ----

QString RecordPage::currentLedgerName() const {
    const auto& session = loginManager_.session();
    if (!session || session->currentLedger.trimmed().isEmpty()) return ledger_names::kPersonal;
    return session->currentLedger;
}

QueryParams RecordPage::currentLedgerQuery() const {
    const auto& session = loginManager_.session();
    const bool shared = session && session->currentLedgerShared;
    return ledgerRecordQueryParams(shared, session ? session->currentLedgerId : std::nullopt,
                                   currentLedgerName());
}

bool RecordPage::matchesCurrentLedger(const RecordEntry& entry) const {
    return recordMatchesLedger(entry, currentLedgerName());
}

QCoro::Task<std::optional<qint64>> RecordPage::currentLedgerId() const {
    const auto& session = loginManager_.session();
    if (session && session->currentLedgerShared && session->currentLedgerId.value_or(0) > 0)
        co_return std::optional<qint64>(session->currentLedgerId);
    co_return co_await ledgerIdFor(currentLedgerName());
}

QCoro::Task<std::optional<qint64>> RecordPage::ledgerIdFor(QString name) const {
    return AcctRecordDraftService::ledgerIdForName(phone_, std::move(name));
}

bool RecordPage::isReadOnlySharedWriteTarget(const QString& ledgerName) const {
    const QString name = ledgerName.trimmed();
    if (name.isEmpty()) return false;
    if (readOnlySharedNames_.contains(name)) return true;
    if (name == currentLedgerName()) return isCurrentLedgerReadOnlyShared(loginManager_);
    return false;
}

QList<RecordCategory> RecordPage::presetCategories(bool isExpense) const {
    QList<RecordCategory> tiles;
    for (const LedgerCategory& preset : ::presetCategories(isBusinessLedger_, isExpense))
        tiles.append({QString(preset.icon), preset.name.toString(), true, std::nullopt});
    return tiles;
}

// ---- loads ----

void RecordPage::startLoad(QCoro::Task<> task) {
    spawn(std::move(task), kWhere);
}

void RecordPage::reloadLedgerData() {
    startLoad(loadLedgerType());
    startLoad(loadCustomCategories());
    startLoad(loadLedgerNames());
}

void RecordPage::onLedgerTypeChanged() {
    reloadLedgerData();
}

void RecordPage::fetchShownDayLater() {
    if (phone_.isEmpty() || dayFetchScheduled_) return;
    dayFetchScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        dayFetchScheduled_ = false;
        startLoad(fetchAndMergeDataForDate(selectedDate_.date()));
    });
}

QCoro::Task<> RecordPage::loadLedgerType() {
    if (phone_.isEmpty()) co_return;
    const PageGuard page = guardPage(this);
    const quint64 generation = ++ledgerTypeGeneration_;
    co_await page(LedgerTypeStore::ensureLoaded(phone_));
    if (generation != ledgerTypeGeneration_) co_return;
    const bool business = LedgerTypeStore::isBusiness(phone_, currentLedgerName());
    if (business != isBusinessLedger_) {
        isBusinessLedger_ = business;
        refreshView();
    }
    if (business) {
        startLoad(loadVoucherStatus());
    } else if (!voucherStatusByRecord_.isEmpty() || !voucherIdByRecord_.isEmpty()) {
        // A voucher load still on its way belongs to the business ledger that was current.
        ++voucherGeneration_;
        voucherStatusByRecord_.clear();
        voucherIdByRecord_.clear();
        refreshView();
    }
}

QCoro::Task<> RecordPage::loadVoucherStatus() {
    const PageGuard page = guardPage(this);
    const quint64 generation = ++voucherGeneration_;
    const std::optional<qint64> ledgerId = co_await page(currentLedgerId());
    if (!ledgerId || generation != voucherGeneration_) co_return;
    const QDate month = selectedDate_.date();
    QHash<qint64, QString> statuses;
    QHash<qint64, qint64> ids;
    for (int number = 1; number <= kVoucherPages; ++number) {
        try {
            const AcctResult result = co_await page(AcctService::vouchers(
                phone_, *ledgerId,
                {.year = month.year(), .month = month.month(), .page = number, .limit = kVoucherPageSize}));
            if (!result.success()) {
                // A refusal is an answer (the ledger keeps no books); only a failure to get one is logged.
                if (result.code() == codes::kAcctNoCode) Logger::logWarn(kVoucherFailure + result.message());
                break;
            }
            const Json& list = result.list();
            for (const Json& voucher : list) {
                if (!voucher.is_object()) continue;
                const qint64 source = integralOf(json::member(voucher, "source_record_id"));
                if (source < 1) continue;
                statuses.insert(source, json::text(json::member(voucher, "status")).trimmed().toUpper());
                if (const qint64 id = integralOf(json::member(voucher, "id")); id > 0) ids.insert(source, id);
            }
            if (list.size() < size_t(kVoucherPageSize)) break;
        } catch (const std::exception& e) {
            Logger::logWarn(kVoucherFailure + errorText(e));
            break;
        }
    }
    if (generation != voucherGeneration_) co_return;
    voucherStatusByRecord_ = std::move(statuses);
    voucherIdByRecord_ = std::move(ids);
    voucherSignature_ = recordEntriesSignature(inputs_.entries);
    refreshView();
}

QCoro::Task<> RecordPage::loadLedgerNames() {
    if (phone_.isEmpty()) co_return;
    const PageGuard page = guardPage(this);
    const quint64 generation = ++namesGeneration_;
    const ServiceResult reply = co_await page(
        callService(ServiceMethod::get, ApiConfig::ledgerListPath(phone_), nullptr, {.reading = kCodeOnly}));
    if (generation != namesGeneration_) co_return;
    if (!reply.answered()) {
        logIgnored(reply.error);
        co_return;
    }
    if (!reply.isOk()) co_return;
    const Json& rows = listRows(reply.data);
    QStringList names{ledger_names::kPersonal, ledger_names::kBusiness};
    for (const Json& row : rows) {
        if (!row.is_object()) throw FormatError(QStringLiteral("账本列表的行不是 JSON 对象"));
        const QString name = rowText(row, "name");
        if (!name.isEmpty() && !names.contains(name)) names.append(name);
    }
    ledgerNames_ = std::move(names);
    readOnlySharedNames_ = readOnlySharedLedgerNamesFromList(rows);
    refreshView();
    // Shares granted, changed or withdrawn since the store last read the list reach every screen.
    LedgerTypeStore::noteLedgerList(phone_, rows);
}

void RecordPage::noteLedgerRefusal(const ServiceResult& reply, const LedgerAddress& ledger) {
    if (!reply.isRefused() || reply.code != codes::kLedgerNotFound) return;
    spawn(loginManager_.leaveMissingCurrentLedger(phone_, ledger), kWhere);
}

QCoro::Task<> RecordPage::loadCustomCategories() {
    if (phone_.isEmpty()) co_return;
    const PageGuard page = guardPage(this);
    const quint64 generation = ++categoriesGeneration_;
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    const ServiceResult reply =
        co_await page(callService(ServiceMethod::get, ApiConfig::categoryListPath(phone_), nullptr,
                                  {.reading = kCodeOnly, .query = currentLedgerQuery()}));
    noteLedgerRefusal(reply, ledger);
    if (generation != categoriesGeneration_) co_return;
    if (!reply.answered()) {
        logIgnored(reply.error);
        co_return;
    }
    if (!reply.isOk()) co_return;
    QList<RecordCategory> expense;
    QList<RecordCategory> income;
    for (const Json& row : listRows(reply.data)) {
        if (!row.is_object()) throw FormatError(QStringLiteral("类别列表的行不是 JSON 对象"));
        const Json& system = json::member(row, "is_system");
        const bool isSystem = system.is_boolean()
                                  ? system.get<bool>()
                                  : !system.is_null() && json::integer(system).value_or(1) != 0;
        const QString name = rowText(row, "name");
        if (isSystem || name.isEmpty()) continue;
        const QString type = rowText(row, "type");
        if (type != u"expense" && type != u"income") continue;
        const std::optional<qint64> id = json::integer(json::member(row, "id"));
        (type == u"expense" ? expense : income).append({kCustomCategoryIcon, name, false, id});
    }
    // A custom category named like a preset of its direction and the current kind is the preset.
    const auto withoutPresets = [this](QList<RecordCategory> tiles, bool isExpense) {
        QSet<QString> presets;
        for (const LedgerCategory& preset : ::presetCategories(isBusinessLedger_, isExpense))
            presets.insert(preset.name.toString());
        tiles.removeIf([&presets](const RecordCategory& tile) { return presets.contains(tile.name); });
        return tiles;
    };
    customExpense_ = withoutPresets(std::move(expense), true);
    customIncome_ = withoutPresets(std::move(income), false);
    refreshView();
}

QCoro::Task<> RecordPage::fetchAndMergeDataForDate(QDate day) {
    if (phone_.isEmpty()) co_return;
    const PageGuard page = guardPage(this);
    const quint64 generation = ++dayFetchSerial_;
    latestDayFetch_.insert(day, generation);
    QueryParams query{{QStringLiteral("date"), recordDateText(day)}};
    query += currentLedgerQuery();
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    const ServiceResult reply =
        co_await page(callService(ServiceMethod::get, ApiConfig::recordListPath(phone_), nullptr,
                                  {.reading = kCodeOnly, .query = query}));
    noteLedgerRefusal(reply, ledger);
    if (latestDayFetch_.value(day) != generation) co_return;
    latestDayFetch_.remove(day);
    if (!reply.answered()) {
        logIgnored(reply.error);
        co_return;
    }
    if (!reply.isOk()) co_return;
    // A reply of the wrong shape throws here, before the list changes; the spawn logs it.
    const QList<RecordEntry> fetched = readRecordRows(reply.data, RecordDaySource::requestedDay(day));
    if (onEntriesChanged_) onEntriesChanged_(mergeFetchedDay(inputs_.entries, day, fetched));
}

QCoro::Task<DailySummaries> RecordPage::loadMonthSummaries(int year, int month) const {
    // Everything it needs is taken now: the picker may outlive a wait of the page.
    return fetchMonthSummaries(phone_, currentLedgerQuery(), year, month);
}

// ---- day navigation ----

void RecordPage::showDay(QDateTime day) {
    selectedDate_ = std::move(day);
    refreshView();
    startLoad(fetchAndMergeDataForDate(selectedDate_.date()));
}

void RecordPage::goPrevDay() {
    const QDateTime candidate(selectedDate_.date().addDays(-1), selectedDate_.time());
    if (candidate.date() < firstDate()) return;
    showDay(candidate);
}

void RecordPage::goNextDay() {
    const QDateTime candidate(selectedDate_.date().addDays(1), QTime(0, 0));
    if (candidate.date() > Clock::instance().now().date()) return;
    showDay(candidate);
}

QCoro::Task<> RecordPage::pickDate() {
    const PageGuard page = guardPage(this);
    QList<RecordEntry> mine;
    for (const RecordEntry& entry : inputs_.entries)
        if (matchesCurrentLedger(entry)) mine.append(entry);
    const std::optional<QDate> chosen = co_await page(showDailySummaryDatePicker(
        this, QDateTime(firstDate(), QTime(0, 0)), selectedDate_, Clock::instance().now(),
        [this](int year, int month) { return loadMonthSummaries(year, month); }, buildDailySummary(mine)));
    if (chosen) showDay(QDateTime(*chosen, QTime(0, 0)));
}

// ---- custom categories ----

CustomCategoryTab RecordPage::customCategoryTab() {
    CustomCategoryTab tab;
    tab.page = this;
    tab.phone = phone_;
    tab.loginManager = &loginManager_;
    tab.entries = inputs_.entries;
    tab.ledgerQuery = currentLedgerQuery();
    tab.currentLedgerId = [this] { return currentLedgerId(); };
    tab.addTile = [this](const RecordCategory& tile, bool isExpense) {
        (isExpense ? customExpense_ : customIncome_).append(tile);
        refreshView();
    };
    tab.removeTiles = [this](const RecordCategory& tile) {
        const auto same = [&tile](const RecordCategory& t) {
            return t.name == tile.name && t.icon == tile.icon;
        };
        customExpense_.removeIf(same);
        customIncome_.removeIf(same);
        refreshView();
    };
    return tab;
}

QCoro::Task<> RecordPage::showAddCategory(bool isExpense) {
    return ::showAddCategory(customCategoryTab(), isExpense);
}

QCoro::Task<> RecordPage::confirmDelete(RecordCategory tile) {
    return confirmDeleteCategory(customCategoryTab(), std::move(tile));
}
