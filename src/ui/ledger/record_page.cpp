/*
 * Shows one calendar day of the current ledger and lets the user move between days, switch views
 * and start new records. The record list belongs to the caller: entries come in through setInputs,
 * and a fetched day is merged and handed out through entriesChanged rather than stored here.
 * RecordWrites does the loading and holds the ledger state, and its changed signal leads to
 * refreshView, the one place that recomputes the day and draws it. Any change of the shown day has
 * to reach both selectedDate_ and the controller before the redraw.
 */
#include "ui/ledger/record_page.h"

#include "base/clock.h"
#include "base/shared_ledger_text.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/style_sheets.h"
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

namespace {

// Names this page as the origin of each task that startLoad spawns.
const QString kRecordPageWhere = QStringLiteral("记账页");

const QColor kHeaderTeal = record_colors::kHeader;

// The button shows only an icon, so the tip also serves as its accessible name. It has no parent
// yet; it gets one when the header layout is added to the root layout.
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

// Each view gives its two halves the same height, expense on top.
// The view holds the halves already (made with it as their parent).
QWidget* twoRecordHalves(QWidget* view, QWidget* top, QWidget* bottom) {
    auto* halves = new QVBoxLayout(view);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(10);
    // Equal stretch factors keep the halves at the same height whatever their content.
    halves->addWidget(top, 1);
    halves->addWidget(bottom, 1);
    return view;
}

}  // namespace

const QString RecordPage::kReadOnlySharedLedgerMessage = sharedLedgerReadOnlyText();

// Indexing creates a day's entry with empty sums on first use, so days without records are absent
// from the result. Expenses of 10 and 5 and an income of 3 on one date give a single entry with
// expense 15 and income 3. Entries aren't filtered by ledger here; pickDate does that before
// calling.
DailySummaries buildDailySummary(const QList<RecordEntry>& entries) {
    DailySummaries sums;
    for (const RecordEntry& entry : entries) {
        DaySummary& day = sums[recordDateText(entry.date.date())];
        Money& side = entry.isExpense ? day.expense : day.income;
        side = heldSum(side, entry.amount);
    }
    return sums;
}

RecordPage::RecordPage(QString phone, LoginManager& loginManager, RecordPageInputs inputs,
                       RecordPageCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      callbacks_(std::move(callbacks)),
      writes_(new RecordWrites(std::move(phone), loginManager, this)),
      selectedDate_(Clock::instance().now()) {
    // Its own part of the style, before any of its widgets is styled.
    StyleSheets::applyTo(this);
    setObjectName(QStringLiteral("recordPage"));
    // The controller learns the day before the first draw, and before the loads at the end of the
    // constructor.
    writes_->setShownDay(selectedDate_.date());
    buildView();
    refreshView();

    // Both signals are connected before reloadLedgerData below, so whatever that call reports
    // already reaches the page.
    connect(writes_, &RecordWrites::changed, this, &RecordPage::refreshView);
    // Notes which list the loaded voucher states belong to. setInputs compares against it and
    // doesn't load them again for an unchanged list.
    connect(writes_, &RecordWrites::vouchersLoaded, this,
            [this] { voucherSignature_ = recordEntriesSignature(inputs_.entries); });
    writes_->reloadLedgerData();
    // A change to the ledger types goes straight to the controller. The page hears of it only
    // through changed.
    connect(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed, writes_,
            &RecordWrites::reloadLedgerData);
    fetchShownDayLater();
}

RecordPage::~RecordPage() = default;

void RecordPage::buildView() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 12);
    root->setSpacing(10);
    buildHeader(root);

    // Each widget is made inside its parent: one put into a parent later has its whole tree styled
    // again, level by level, which was most of the time the first tap on the tab took.
    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("recordViews"));

    auto* recordView = new QWidget(views_);
    expenseTiles_ = new RecordEntrySection(true, recordView);
    incomeTiles_ = new RecordEntrySection(false, recordView);
    for (RecordEntrySection* half : {expenseTiles_, incomeTiles_}) {
        const bool isExpense = half->isExpense();
        // The filter choice isn't stored here. It goes out to the caller and takes effect when it
        // comes back through setInputs.
        half->header()->onFilterChosen =
            isExpense ? callbacks_.expenseFilterChanged : callbacks_.incomeFilterChanged;
        half->onTileTapped = [this, isExpense](RecordCategory tile) {
            tileTapped(std::move(tile), isExpense);
        };
        half->onTileLongPressed = [this](RecordCategory tile) { startLoad(confirmDelete(std::move(tile))); };
        half->onAddCategory = [this, isExpense] { startLoad(showAddCategory(isExpense)); };
    }
    recordView_ = twoRecordHalves(recordView, expenseTiles_, incomeTiles_);
    recordView_->setObjectName(QStringLiteral("recordEntryView"));

    // Made here although only the data view displays it, because refreshView fills the model on
    // each run, even before that view exists.
    dayModel_ = new RecordDayModel(this);

    views_->addWidget(recordView_);
    root->addWidget(views_, 1);
}

// dataView_ doubles as the mark that the view has been built, so repeated calls do nothing. Both
// halves get the same model and each applies its own filter.
void RecordPage::ensureDataView() {
    if (dataView_) return;
    auto* dataView = new QWidget(views_);
    expenseData_ = new RecordDataSection(true, dayModel_, dataView);
    incomeData_ = new RecordDataSection(false, dayModel_, dataView);
    expenseData_->header()->onFilterChosen = callbacks_.expenseFilterChanged;
    incomeData_->header()->onFilterChosen = callbacks_.incomeFilterChanged;
    connectDataRows(expenseData_);
    connectDataRows(incomeData_);
    dataView_ = twoRecordHalves(dataView, expenseData_, incomeData_);
    dataView_->setObjectName(QStringLiteral("recordDataView"));
    views_->addWidget(dataView_);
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
    // Asks for the opposite of the view shown now, so one button goes both ways.
    connect(viewSwitch_, &QToolButton::clicked, this, [this] { setShowDataView(!showDataView_); });
}

void RecordPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Runs from top to bottom over the current height with stops at thirds: at a height of 600 the
    // colours sit at 0, 200, 400 and 600.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, AppColors::kPaleGreen);
    gradient.setColorAt(1.0 / 3, AppColors::kMintGreen);
    gradient.setColorAt(2.0 / 3, AppColors::kPaleTeal);
    gradient.setColorAt(1.0, AppColors::kPaleSky);
    painter.fillRect(rect(), gradient);
}

// ---- inputs ----

void RecordPage::setInputs(RecordPageInputs inputs) {
    // Only a difference between the ticks counts, not their values. Both comparisons must come
    // before the move below, which overwrites the old ones.
    const bool jump = inputs.jumpToTodayTick != inputs_.jumpToTodayTick;
    const bool refresh = inputs.refreshTick != inputs_.refreshTick;
    inputs_ = std::move(inputs);
    if (jump) {
        selectedDate_ = Clock::instance().now();
        writes_->setShownDay(selectedDate_.date());
    }
    // A jump and a refresh arriving together cause one reload. The day is set above first, so the
    // reload already works for today.
    if (jump || refresh) {
        writes_->reloadLedgerData();
        fetchShownDayLater();
    }
    if (writes_->isBusinessLedger()) {
        QString signature = recordEntriesSignature(inputs_.entries);
        if (signature != voucherSignature_) {
            // Stored before the load starts, so another setInputs with the same list doesn't start
            // a second load while this one is running.
            voucherSignature_ = std::move(signature);
            startLoad(loadVoucherStatus());
        }
    }
    // Runs even when no tick changed, because the entries or the filters may have.
    refreshView();
}

// Safe to repeat, since all it draws is derived from inputs_, selectedDate_, showDataView_ and the
// controller's state. Code that changes one of these calls it afterwards instead of updating
// widgets itself.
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
    // The data view is built the first time it is shown: most visits only record.
    if (showDataView_) ensureDataView();
    views_->setCurrentWidget(showDataView_ ? dataView_ : recordView_);

    expenseTiles_->header()->setFilter(inputs_.expenseFilter);
    expenseTiles_->header()->setTotal(day_.totalExpense);
    expenseTiles_->setTiles(allExpense());
    incomeTiles_->header()->setFilter(inputs_.incomeFilter);
    incomeTiles_->header()->setTotal(day_.totalIncome);
    incomeTiles_->setTiles(allIncome());

    dayModel_->setEntries(day_.dayEntries);
    dayModel_->setVoucherStatuses(voucherStatusByRecord());
    // Once built, the data halves are kept up to date even while the record view is in front, so
    // switching back shows the current filters.
    if (dataView_) {
        expenseData_->setFilter(inputs_.expenseFilter);
        incomeData_->setFilter(inputs_.incomeFilter);
    }
}

void RecordPage::setShowDataView(bool show) {
    if (show == showDataView_) return;
    showDataView_ = show;
    refreshView();
}

void RecordPage::tileTapped(RecordCategory tile, bool isExpense) {
    startLoad(showAmountInput(std::move(tile), isExpense));
}

// ---- loads ----

bool RecordPage::matchesCurrentLedger(const RecordEntry& entry) const {
    return recordMatchesLedger(entry, currentLedgerName());
}

void RecordPage::startLoad(QCoro::Task<> task) {
    spawn(std::move(task), kRecordPageWhere);
}

// Requests made before the event loop runs again collapse into one fetch. The day is read when the
// timer fires, so if it changed in between, the later day is fetched. With the page as the timer's
// context, nothing fires after the page is destroyed. Without a phone there is nothing to fetch
// for.
void RecordPage::fetchShownDayLater() {
    if (phone().isEmpty() || dayFetchScheduled_) return;
    dayFetchScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        dayFetchScheduled_ = false;
        startLoad(fetchAndMergeDataForDate(selectedDate_.date()));
    });
}

QCoro::Task<> RecordPage::loadVoucherStatus() {
    return writes_->loadVoucherStatus();
}

QCoro::Task<> RecordPage::fetchAndMergeDataForDate(QDate day) {
    const PageGuard page = guardPage(this);
    // The code after this wait uses members without a check of its own and relies on the guard for
    // a page that has gone away meanwhile.
    const std::optional<QList<RecordEntry>> fetched = co_await page(writes_->fetchDay(day));
    // Merges into the list as it is now, not as it was when the fetch began, so changes made
    // during the wait are kept. No value means the fetch brought nothing, and the list is left
    // alone.
    if (fetched && callbacks_.entriesChanged)
        callbacks_.entriesChanged(mergeFetchedDay(inputs_.entries, day, *fetched));
}

// ---- day navigation ----

void RecordPage::showDay(QDateTime day) {
    selectedDate_ = std::move(day);
    writes_->setShownDay(selectedDate_.date());
    refreshView();
    startLoad(fetchAndMergeDataForDate(selectedDate_.date()));
}

void RecordPage::goPrevDay() {
    // The time of day is carried over when going back, while goNextDay starts the new day at
    // midnight. From 1970-01-01 the candidate is 1969-12-31, which lies before firstDate() and is
    // refused.
    const QDateTime candidate(selectedDate_.date().addDays(-1), selectedDate_.time());
    if (candidate.date() < firstDate()) return;
    showDay(candidate);
}

void RecordPage::goNextDay() {
    const QDateTime candidate(selectedDate_.date().addDays(1), QTime(0, 0));
    // Only the dates are compared, so today can be reached at any hour but tomorrow can't.
    if (candidate.date() > Clock::instance().now().date()) return;
    showDay(candidate);
}

QCoro::Task<> RecordPage::pickDate() {
    const PageGuard page = guardPage(this);
    // The picker's first sums must cover the current ledger alone, while inputs_.entries may hold
    // records of others. Sums for a particular month come from the controller through the
    // callback.
    QList<RecordEntry> mine;
    for (const RecordEntry& entry : inputs_.entries)
        if (matchesCurrentLedger(entry)) mine.append(entry);
    const std::optional<QDate> chosen = co_await page(showDailySummaryDatePicker(
        this, QDateTime(firstDate(), QTime(0, 0)), selectedDate_, Clock::instance().now(),
        [this](int year, int month) { return writes_->monthSummaries(year, month); },
        buildDailySummary(mine)));
    if (chosen) showDay(QDateTime(*chosen, QTime(0, 0)));
}

// ---- custom categories ----

CustomCategoryTab RecordPage::customCategoryTab() {
    CustomCategoryTab tab;
    tab.page = this;
    tab.phone = phone();
    tab.loginManager = &writes_->loginManager();
    tab.entries = inputs_.entries;
    tab.ledgerQuery = writes_->currentLedgerQuery();
    tab.currentLedgerId = [this] { return writes_->currentLedgerId(); };
    tab.addTile = [this](const RecordCategory& tile, bool isExpense) {
        writes_->addCustomTile(tile, isExpense);
    };
    tab.removeTiles = [this](const RecordCategory& tile) { writes_->removeCustomTiles(tile); };
    return tab;
}

QCoro::Task<> RecordPage::showAddCategory(bool isExpense) {
    // The leading :: is needed, because the member of the same name would otherwise hide the free
    // function.
    return ::showAddCategory(customCategoryTab(), isExpense);
}

QCoro::Task<> RecordPage::confirmDelete(RecordCategory tile) {
    return confirmDeleteCategory(customCategoryTab(), std::move(tile));
}
