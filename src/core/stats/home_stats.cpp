#include "core/stats/home_stats.h"

#include "base/app_error.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/earliest_record_date.h"
#include "core/record/record_day.h"
#include "core/record/record_entry_wire.h"
#include "core/record/records_changed.h"
#include "core/stats/stats_series_wire.h"
#include "core/ui/failure_text.h"

#include <QPointer>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

namespace {

// "code" must be an integer, an absent one counts as 5999, and only 1000 is success.
const ServiceReadOptions kStatsReading{.missingCode = codes::kUnknown,
                                       .codeForm = CodeForm::integerOnly,
                                       .strictCode = true,
                                       .successFlagCounts = false};

const QString kLoadFailed = QStringLiteral("数据加载失败，请检查网络后重试");

// What the totals cards say for a failed statistics read; a refusal shows its own message first.
const FailureTexts kStatsFailures{.network = kLoadFailed};

void homeStatsLogOptionalFailure(const QString& error) {
    Logger::logWarn(QStringLiteral("首页可选数据操作失败（已忽略）：") + error);
}

// What kept a reply from being read, for the log.
QString homeStatsFailureOf(const ServiceResult& result) {
    return result.error.isEmpty() ? QStringLiteral("code %1").arg(result.code) : result.error;
}

QueryParams rangeQuery(DateRange range) {
    return {{QStringLiteral("start"), fmtDate(range.first)}, {QStringLiteral("end"), fmtDate(range.last)}};
}

QueryParams filterQuery(StatsFilter filter) {
    if (const auto param = statsFilterQuery(filter)) return {*param};
    return {};
}

// One side's sum over a stats reply; none (with `failure` set to what the cards show) when the
// reply was not a readable success: a refusal is no figure either.
std::optional<Money> sideSum(const ServiceResult& result, Money StatsRow::*side, QString& failure) {
    if (!result.isOk()) {
        failure = failureText(result, kStatsFailures);
        return std::nullopt;
    }
    try {
        QList<Money> values;
        for (const StatsRow& row : readStatsRows(result.data)) values.append(row.*side);
        return sumOf(values);
    } catch (const FormatError& e) {
        homeStatsLogOptionalFailure(e.message());
        failure = kLoadFailed;
        return std::nullopt;
    }
}

}  // namespace

void HomeStats::noteLedgerRefusal(const ServiceResult& result, const LedgerAddress& ledger) {
    if (!result.isRefused() || result.code != codes::kLedgerNotFound) return;
    spawn(loginManager_.leaveMissingCurrentLedger(phone_, ledger), QStringLiteral("首页"));
}

HomeStats::HomeStats(QString phone, LoginManager& loginManager, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), loginManager_(loginManager) {
    connect(&RecordsChanged::instance(), &RecordsChanged::recordsChanged, this, [this] {
        markStale();
        // A record older than the known earliest one, or the earliest one deleted, moves it.
        spawn(readEarliestRecordDate(true), QStringLiteral("首页"));
    });
    // A ledger removed takes its records with it.
    connect(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed, this,
            [this] { spawn(readEarliestRecordDate(true), QStringLiteral("首页")); });
}

void HomeStats::loadEarliestRecordDate() {
    spawn(readEarliestRecordDate(false), QStringLiteral("首页"));
}

QCoro::Task<> HomeStats::readEarliestRecordDate(bool following) {
    if (phone_.isEmpty()) co_return;
    const quint64 generation = ++earliestGeneration_;
    const LifeGuard guard = lifeGuard(this);
    const std::optional<QDate> date = co_await fetchEarliestRecordDate(phone_);
    // Only the latest read speaks: an older answer may predate the last change.
    if (guard.gone() || generation != earliestGeneration_ || !date) co_return;
    const bool moved = following ? period_.followEarliestDate(*date) : period_.takeEarliestDate(*date);
    if (!moved) co_return;
    emit changed();
    // The cumulative figures (and the whole history) start at the lower bound. The first reload
    // to come takes the new one; the last one is read again when it started elsewhere after a
    // change, or later than the first date read (records before it were left out).
    if (!fetchedKey_) co_return;
    const QDate used = fetchedKey_->period.minDate();
    if (following ? used != period_.minDate() : period_.minDate() < used) refreshData();
}

HomeStats::~HomeStats() {
    // Rows let go on a worker are freed by now or in a moment; nothing runs past this object.
    dropped_.waitForFinished();
}

void HomeStats::letGo(QList<RecordEntry>& rows) {
    // Freeing a year of rows takes tens of milliseconds: a large list goes on a worker thread
    // (the rows' texts and times are shared through atomic counts, so that is safe).
    constexpr qsizetype kLargeList = 20000;
    if (rows.size() < kLargeList) {
        rows.clear();
        return;
    }
    dropped_.waitForFinished();
    dropped_ = QtConcurrent::run([rows = std::move(rows)]() mutable { rows = QList<RecordEntry>(); });
    rows = QList<RecordEntry>();
}

void HomeStats::setChartType(ChartType type) {
    chartType_ = type;
    emit changed();
}

void HomeStats::setEntries(QList<RecordEntry> entries) {
    entries_ = std::move(entries);
    emit changed();
}

void HomeStats::setExpenseFilter(StatsFilter filter) {
    expenseFilter_ = filter;
    emit changed();
    refetchDetailForItsFilter();
}

void HomeStats::setIncomeFilter(StatsFilter filter) {
    incomeFilter_ = filter;
    emit changed();
    refetchDetailForItsFilter();
}

void HomeStats::refetchDetailForItsFilter() {
    if (detailCategory_ && detailFilterAsked_ && *detailFilterAsked_ != detailFilter())
        spawn(fetchDetailData(), QStringLiteral("首页"));
}

StatsFilter HomeStats::detailFilter() const {
    return detailIsExpense_ ? expenseFilter_ : incomeFilter_;
}

// ---- queries and filtered views ----

StatsRecordFilter HomeStats::recordFilter() const {
    return {currentLedger(), expenseFilter_, incomeFilter_};
}

QString HomeStats::currentLedger() const {
    const auto& session = loginManager_.session();
    return session ? session->currentLedger : ledger_names::kPersonal;
}

QueryParams HomeStats::ledgerQueryParam() const {
    const auto& session = loginManager_.session();
    if (!session) return ledgerRecordQueryParams(false, std::nullopt, ledger_names::kPersonal);
    return ledgerRecordQueryParams(session->currentLedgerShared, session->currentLedgerId,
                                   session->currentLedger);
}

QueryParams HomeStats::isPostedQueryParam() const {
    if (expenseFilter_ != incomeFilter_) return {};
    return filterQuery(expenseFilter_);
}

QList<RecordEntry> HomeStats::filteredEntries() const {
    return filteredStatsRecords(entries_, recordFilter());
}

QList<RecordEntry> HomeStats::filteredPeriodRecords() const {
    return filteredStatsRecords(periodRecords_, recordFilter());
}

QList<RecordEntry> HomeStats::filteredComparePeriodRecords() const {
    return filteredStatsRecords(dualPeriodRecords_, recordFilter());
}

bool HomeStats::matchesCurrentLedger(const RecordEntry& entry) const {
    const QString name = currentLedger();
    if (name.isEmpty() || name == ledger_names::kAll) return true;
    const auto& session = loginManager_.session();
    if (session && session->currentLedgerShared) return false;
    return (entry.ledger.isEmpty() ? ledger_names::kPersonal : entry.ledger) == name;
}

SeriesFrame HomeStats::frameOf(const StatsPeriod& period) const {
    return {period.chartMode, period.isCurrentPeriod(), period.minDate(), StatsPeriod::today().date()};
}

// ---- reloads ----

void HomeStats::refreshData() {
    if (todayAnchorCheck_ && todayAnchorCheck_()) emit changed();
    spawn(fetchChartData(), QStringLiteral("首页"));
}

std::function<bool()> HomeStats::stillCurrent(const Reload& reload) {
    return [self = QPointer<HomeStats>(this), generation = reload.generation] {
        return self && self->generation_ == generation;
    };
}

HomeStats::FetchKey HomeStats::fetchKey(ChartType chartType) const {
    const auto& session = loginManager_.session();
    return {period_,
            chartType,
            currentLedger(),
            session ? session->currentLedgerId : std::nullopt,
            expenseFilter_,
            incomeFilter_,
            StatsPeriod::today().date()};
}

void HomeStats::refreshIfChanged() {
    if (todayAnchorCheck_ && todayAnchorCheck_()) emit changed();
    if (!stale_ && fetchedKey_ == fetchKey(chartType_)) return;
    spawn(fetchChartData(), QStringLiteral("首页"));
}

void HomeStats::navigateBack() {
    period_.navigateBack();
    emit changed();
    refreshData();
    if (detailCategory_) spawn(fetchDetailData(), QStringLiteral("首页"));
    emit navigated();
}

void HomeStats::navigateForward() {
    period_.navigateForward();
    emit changed();
    refreshData();
    if (detailCategory_) spawn(fetchDetailData(), QStringLiteral("首页"));
    emit navigated();
}

void HomeStats::setPeriod(StatsPeriod period) {
    period_ = std::move(period);
    emit changed();
    refreshData();
    if (detailCategory_) spawn(fetchDetailData(), QStringLiteral("首页"));
    emit navigated();
}

// ---- the category detail ----

void HomeStats::showCategoryDetail(QString category, bool isExpense) {
    detailCategory_ = std::move(category);
    detailIsExpense_ = isExpense;
    detailRecords_.clear();
    retryCategoryDetail();
}

void HomeStats::retryCategoryDetail() {
    if (!detailCategory_) return;
    detailLoading_ = true;
    detailFailure_.clear();
    emit changed();
    spawn(fetchDetailData(), QStringLiteral("首页"));
}

void HomeStats::hideCategoryDetail(bool stopLoading) {
    detailCategory_.reset();
    detailFilterAsked_.reset();
    detailRecords_.clear();
    if (stopLoading) detailLoading_ = false;
    emit changed();
}

QCoro::Task<> HomeStats::fetchDetailData() {
    if (phone_.isEmpty()) co_return;
    const quint64 generation = ++detailGeneration_;
    const LifeGuard guard = lifeGuard(this);
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    const QPointer<HomeStats> self(this);
    auto rows = std::make_shared<QList<RecordEntry>>();
    // Only the records the detail's side may show: its own posted filter goes with the request (a
    // year's list of every record would be read to show one category of one side).
    detailFilterAsked_ = detailFilter();
    const ServiceResult result = co_await callServiceReading(
        ServiceMethod::get, ApiConfig::recordListPath(phone_), nullptr,
        {.reading = kStatsReading,
         .query = rangeQuery(period_.periodRange()) + filterQuery(*detailFilterAsked_) + ledgerQueryParam()},
        recordRowsReading(rows, RecordDaySource::rowRequired()),
        [self, generation] { return self && generation == self->detailGeneration_; });
    if (guard.gone()) co_return;
    noteLedgerRefusal(result, ledger);
    if (generation != detailGeneration_) co_return;
    // A refusal, a failed read or a row without its date: no records, and the view says why.
    detailFailure_ = result.isOk() ? QString() : failureText(result, kStatsFailures);
    setDetailRecords(result.isOk() ? std::move(*rows) : QList<RecordEntry>());
}

void HomeStats::setDetailRecords(QList<RecordEntry> records) {
    detailRecords_ = std::move(records);
    detailLoading_ = false;
    emit changed();
}

QCoro::Task<> HomeStats::fetchChartData(std::optional<ChartType> targetType) {
    if (phone_.isEmpty()) co_return;
    Reload reload{++generation_, period_, period_.periodRange()};
    fetchedKey_ = fetchKey(targetType.value_or(chartType_));
    stale_ = false;
    try {
        co_await runChartData(std::move(reload), targetType.value_or(chartType_));
    } catch (const std::exception& e) {
        homeStatsLogOptionalFailure(errorText(e));
    }
}

QCoro::Task<> HomeStats::runChartData(Reload reload, ChartType targetType) {
    const LifeGuard guard = lifeGuard(this);
    const ChartMode mode = reload.period.chartMode;

    if (mode == ChartMode::day) {
        co_await fetchDayRecords(reload);
        if (guard.gone() || !isCurrent(reload)) co_return;
        QCoro::Task<> period = fetchPeriodData(reload);
        QCoro::Task<> cumulative = fetchCumulativeData(reload);
        co_await std::move(period);
        co_await std::move(cumulative);
        if (guard.gone() || !isCurrent(reload)) co_return;
        recomputeFilteredCategoryData(reload);
        co_return;
    }

    if (targetType == ChartType::line) {
        QCoro::Task<> period = fetchPeriodData(reload);
        QCoro::Task<bool> records = fetchPeriodRecords(reload);
        QCoro::Task<> cumulative = fetchCumulativeData(reload);
        co_await std::move(period);
        const bool recordsFetched = co_await std::move(records);
        co_await std::move(cumulative);
        if (guard.gone() || !isCurrent(reload)) co_return;
        recomputeChartFromPeriod(reload, recordsFetched);
        if (reload.period.curveMode == CurveMode::dual && mode != ChartMode::all)
            co_await fetchCompareData(reload);
        co_return;
    }

    // Data, bar and pie read the records alone; the service's day sums are not fetched.
    if (chartType_ == ChartType::line) {
        // Leaving the line chart: its category lists go at once.
        expenseCategoryTotals_.clear();
        incomeCategoryTotals_.clear();
        ++chartRevision_;
        letGo(periodRecords_);
        emit changed();
        QCoro::Task<bool> records = fetchPeriodRecords(reload);
        QCoro::Task<> cumulative = fetchCumulativeData(reload);
        co_await std::move(records);
        co_await std::move(cumulative);
    } else {
        co_await fetchPeriodRecords(reload);
    }
    if (guard.gone() || !isCurrent(reload)) co_return;
    // These figures are the records' sums: the records' failure is theirs.
    periodFailure_ = recordsFailure_;
    recomputeFilteredCategoryData(reload);
}

QCoro::Task<> HomeStats::fetchPeriodData(Reload reload) {
    const LifeGuard guard = lifeGuard(this);
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    const ServiceResult result =
        co_await callService(ServiceMethod::get, ApiConfig::recordStatsPath(phone_), nullptr,
                             {.reading = kStatsReading,
                              .query = rangeQuery(reload.range) + isPostedQueryParam() + ledgerQueryParam()});
    if (guard.gone()) co_return;
    noteLedgerRefusal(result, ledger);
    if (!isCurrent(reload)) co_return;

    if (result.isOk()) {
        try {
            applyStats(readStatsRows(result.data), reload);
            periodFailure_.clear();
            emit changed();
            co_return;
        } catch (const FormatError& e) {
            homeStatsLogOptionalFailure(e.message());
            periodFailure_ = kLoadFailed;
        }
    } else {
        if (!result.isRefused()) homeStatsLogOptionalFailure(homeStatsFailureOf(result));
        periodFailure_ = failureText(result, kStatsFailures);
    }
    markFailed(reload);
    if (!entries_.isEmpty()) {
        computeOfflinePeriodStats(reload);
    } else {
        // Nothing to compute from: the empty state, never the previous period's curve under the
        // new title.
        clearPeriodFigures();
    }
}

QCoro::Task<bool> HomeStats::fetchPeriodRecords(Reload reload) {
    const LifeGuard guard = lifeGuard(this);
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    auto rows = std::make_shared<QList<RecordEntry>>();
    const ServiceResult result = co_await callServiceReading(
        ServiceMethod::get, ApiConfig::recordListPath(phone_), nullptr,
        {.reading = kStatsReading, .query = rangeQuery(reload.range) + ledgerQueryParam()},
        recordRowsReading(rows, RecordDaySource::rowOrStart(reload.range.first)), stillCurrent(reload));
    if (guard.gone()) co_return false;
    noteLedgerRefusal(result, ledger);
    if (!isCurrent(reload)) co_return false;
    recordsFailure_ = result.isOk() ? QString() : failureText(result, kStatsFailures);
    if (result.isRefused()) {
        emit changed();
        co_return false;
    }
    if (result.isOk()) {
        // The list read before is let go first, so two years of rows are never held at once.
        letGo(periodRecords_);
        periodRecords_ = std::move(*rows);
        emit changed();
        co_return true;
    }
    // A failed read, or a row the list cannot stand.
    markFailed(reload);
    emit toastRequested(kLoadFailed);
    co_return false;
}

QCoro::Task<> HomeStats::fetchCumulativeData(Reload reload) {
    const LifeGuard guard = lifeGuard(this);
    const QueryParams base = rangeQuery({reload.period.minDate(), StatsPeriod::today().date()});
    const QueryParams ledger = ledgerQueryParam();
    const LedgerAddress ledgerRef = loginManager_.currentLedgerAddress();
    const QString path = ApiConfig::recordStatsPath(phone_);
    QCoro::Task<ServiceResult> expenseTask =
        callService(ServiceMethod::get, path, nullptr,
                    {.reading = kStatsReading, .query = base + filterQuery(expenseFilter_) + ledger});
    // With both filters alike one read serves both sides.
    const bool oneRead = expenseFilter_ == incomeFilter_;
    std::optional<QCoro::Task<ServiceResult>> incomeTask;
    if (!oneRead)
        incomeTask =
            callService(ServiceMethod::get, path, nullptr,
                        {.reading = kStatsReading, .query = base + filterQuery(incomeFilter_) + ledger});
    const ServiceResult expenseResult = co_await std::move(expenseTask);
    const ServiceResult incomeResult = oneRead ? expenseResult : co_await std::move(*incomeTask);
    if (guard.gone()) co_return;
    noteLedgerRefusal(expenseResult, ledgerRef);
    if (!isCurrent(reload)) co_return;

    QString failure;
    const std::optional<Money> expense = sideSum(expenseResult, &StatsRow::expense, failure);
    const std::optional<Money> income =
        expense ? sideSum(incomeResult, &StatsRow::income, failure) : std::nullopt;
    if (!expense || !income) {
        homeStatsLogOptionalFailure(failure);
        markFailed(reload);
        // No figure stands for a read that failed, not even one summed from the records held.
        cumulativeIncome_ = Money();
        cumulativeExpense_ = Money();
        cumulativeFailure_ = failure;
        emit changed();
        co_return;
    }
    cumulativeIncome_ = *income;
    cumulativeExpense_ = *expense;
    cumulativeFailure_.clear();
    emit changed();
}

QCoro::Task<> HomeStats::fetchCompareData(Reload reload) {
    period_.clampDualToMin();
    const std::optional<DateRange> range = period_.getCompareDateRange();
    if (!range) co_return;
    const LifeGuard guard = lifeGuard(this);
    const bool fetched = co_await fetchComparePeriodRecords(reload, *range);
    if (guard.gone() || !isCurrent(reload)) co_return;
    recomputeCompareChartFromPeriod(reload, *range, fetched);
}

QCoro::Task<bool> HomeStats::fetchComparePeriodRecords(Reload reload, DateRange range) {
    const LifeGuard guard = lifeGuard(this);
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    auto rows = std::make_shared<QList<RecordEntry>>();
    const ServiceResult result = co_await callServiceReading(
        ServiceMethod::get, ApiConfig::recordListPath(phone_), nullptr,
        {.reading = kStatsReading, .query = rangeQuery(range) + ledgerQueryParam()},
        recordRowsReading(rows, RecordDaySource::rowOrStart(range.first)), stillCurrent(reload));
    if (guard.gone()) co_return false;
    noteLedgerRefusal(result, ledger);
    if (!isCurrent(reload)) co_return false;
    if (result.isRefused()) co_return false;
    if (result.isOk()) {
        letGo(dualPeriodRecords_);
        dualPeriodRecords_ = std::move(*rows);
        emit changed();
        co_return true;
    }
    homeStatsLogOptionalFailure(homeStatsFailureOf(result));
    co_return false;
}

QCoro::Task<> HomeStats::fetchDayRecords(Reload reload) {
    const LifeGuard guard = lifeGuard(this);
    const QDate day = reload.range.first;
    const LedgerAddress ledger = loginManager_.currentLedgerAddress();
    auto rows = std::make_shared<QList<RecordEntry>>();
    const ServiceResult result = co_await callServiceReading(
        ServiceMethod::get, ApiConfig::recordListPath(phone_), nullptr,
        {.reading = kStatsReading,
         .query = QueryParams{{QStringLiteral("date"), fmtDate(day)}} + ledgerQueryParam()},
        recordRowsReading(rows, RecordDaySource::requestedDay(day)), stillCurrent(reload));
    if (guard.gone()) co_return;
    noteLedgerRefusal(result, ledger);
    if (!isCurrent(reload)) co_return;
    if (!result.isOk()) dayFailure_ = failureText(result, kStatsFailures);
    if (result.isRefused()) {
        emit changed();
        co_return;
    }
    if (result.isOk()) {
        dayFailure_.clear();
        {
            const QList<RecordEntry> fetched = std::move(*rows);
            // Of other days only the current ledger's records stay; of the day, a save still
            // queued without a connection stays until a fetched row carries its request id, as
            // the records tab keeps it.
            QList<RecordEntry> kept;
            kept.reserve(entries_.size());
            for (const RecordEntry& entry : entries_)
                if (entry.date.date() == day || matchesCurrentLedger(entry)) kept.append(entry);
            QList<RecordEntry> merged = mergeFetchedDay(kept, day, fetched);
            entries_ = std::move(merged);
            emit entriesReplaced();
            emit changed();
            co_return;
        }
    }
    // A failed read, or a row the list cannot stand.
    markFailed(reload);
    emit toastRequested(kLoadFailed);
}

// ---- figures ----

void HomeStats::setSeries(const ChartSeries& series) {
    QList<double> income = toDoubles(series.income);
    QList<double> expense = toDoubles(series.expense);
    // The same figures again (a period's records summed as the service had summed them) change
    // nothing on screen: the charts are not made anew for them.
    if ((series.labels.isEmpty() || series.labels == seriesLabels_) && income == incomeSeries_ &&
        expense == expenseSeries_ && series.incomeTotal() == periodIncome_ &&
        series.expenseTotal() == periodExpense_ && chartRevision_ > 0)
        return;
    if (!series.labels.isEmpty()) seriesLabels_ = series.labels;
    incomeSeries_ = std::move(income);
    expenseSeries_ = std::move(expense);
    periodIncome_ = series.incomeTotal();
    periodExpense_ = series.expenseTotal();
    ++chartRevision_;
    emit changed();
}

void HomeStats::clearPeriodFigures() {
    seriesLabels_.clear();
    incomeSeries_.clear();
    expenseSeries_.clear();
    periodIncome_ = Money();
    periodExpense_ = Money();
    ++chartRevision_;
    emit changed();
}

void HomeStats::applyStats(const QList<StatsRow>& rows, const Reload& reload) {
    const ChartSeries series = seriesFromStatsRows(rows, reload.range, frameOf(reload.period));
    seriesLabels_ = series.labels;
    setSeries(series);
    if (reload.period.chartMode == ChartMode::day) recomputeFilteredChartData(reload);
}

void HomeStats::computeOfflinePeriodStats(const Reload& reload) {
    const QString first = fmtDate(reload.range.first);
    const QString last = fmtDate(reload.range.last);
    QList<StatsRow> rows;
    for (StatsRow& row : buildDailyStatsFromEntries(entries_, recordFilter()))
        if (row.date >= first && row.date <= last) rows.append(std::move(row));
    applyStats(rows, reload);
}

void HomeStats::recomputeChartFromPeriod(const Reload& reload, bool recordsFetched) {
    // With the two filters apart the service summed every record, so its figures cannot stand:
    // the series come from the records, zeros included.
    const bool filtersApart = expenseFilter_ != incomeFilter_;
    const StatsRecordFilter filter = recordFilter();
    const SeriesFrame frame = frameOf(reload.period);
    ChartSeries series;
    if (recordsFetched) {
        if (!filtersApart && !std::any_of(periodRecords_.begin(), periodRecords_.end(),
                                          [&filter](const RecordEntry& e) { return filter.passes(e); }))
            return;
        series = buildChartSeriesFromRecords(periodRecords_, reload.range, frame, filter);
    } else if (filtersApart && !entries_.isEmpty()) {
        series =
            buildChartSeriesFromRecords(recordsWithin(filteredEntries(), reload.range), reload.range, frame);
    } else {
        // No records of this period came: the service's figures stay; with the filters apart
        // nothing can stand.
        if (filtersApart) clearPeriodFigures();
        return;
    }
    if (series.allZero() && !filtersApart) return;
    // The day-based series carry no labels; those of the period stand (also after the figures
    // were cleared).
    if (series.labels.isEmpty()) series.labels = periodLabels(reload.range, frame);
    setSeries(series);
}

void HomeStats::recomputeCompareChartFromPeriod(const Reload& reload, DateRange range, bool recordsFetched) {
    const SeriesFrame frame = frameOf(reload.period);
    const ChartSeries series =
        recordsFetched ? buildChartSeriesFromRecords(dualPeriodRecords_, range, frame, recordFilter())
                       : buildChartSeriesFromRecords(recordsWithin(filteredEntries(), range), range, frame);
    if (!series.labels.isEmpty()) dualSeriesLabels_ = series.labels;
    dualIncomeSeries_ = toDoubles(series.income);
    dualExpenseSeries_ = toDoubles(series.expense);
    ++dualChartRevision_;
    emit changed();
}

void HomeStats::recomputeFilteredCategoryData(const Reload& reload) {
    const QList<RecordEntry>& source = reload.period.chartMode == ChartMode::day ? entries_ : periodRecords_;
    setCategoryFigures(categoryTotals(source, reload.range, recordFilter()));
}

void HomeStats::setCategoryFigures(CategoryFigures figures) {
    expenseCategoryTotals_ = std::move(figures.expense);
    incomeCategoryTotals_ = std::move(figures.income);
    periodIncome_ = figures.incomeTotal;
    periodExpense_ = figures.expenseTotal;
    ++chartRevision_;
    emit changed();
}

void HomeStats::recomputeFilteredChartData(const Reload& reload) {
    const StatsRecordFilter filter = recordFilter();
    const bool any = std::any_of(entries_.begin(), entries_.end(), [&](const RecordEntry& e) {
        const QDate day = e.date.date();
        return day >= reload.range.first && day <= reload.range.last && filter.passes(e);
    });
    // With the filters apart the service's figures of the day cannot stand, even with no record.
    if (!any && expenseFilter_ == incomeFilter_) return;
    setSeries(dailySeries(entries_, reload.range, filter));
}
