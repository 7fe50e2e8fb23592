#pragma once

#include "base/money.h"
#include "core/ledger/ledger_record_query.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"
#include "core/stats/stats_series.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class LoginManager;
struct LedgerAddress;
struct ServiceResult;

// The statistics of the home screen without its widgets: the shown period, the shared record
// list with its two posted filters, and the figures the charts and cards read, fetched from
// "/mosstally/record/stats/" + phone and "/mosstally/record/list/" + phone and recomputed on the
// client where the service cannot apply the filters. The home screen owns one and redraws on
// changed().
//
// Everything runs on the user-interface thread. Reloads may overlap: each one is a new
// generation, and the replies of an older one write nothing. Failures never reach the caller: a
// failed statistics read leaves its figures to a failure text the totals cards show instead of a
// sum (the chart may still fall back to the shared record list), and a failed record read asks for
// the toast "数据加载失败，请检查网络后重试" (toastRequested).
class HomeStats : public QObject {
    Q_OBJECT
public:
    HomeStats(QString phone, LoginManager& loginManager, QObject* parent = nullptr);
    ~HomeStats() override;

    // ---- inputs ----

    StatsPeriod& period() { return period_; }
    const StatsPeriod& period() const { return period_; }
    ChartType chartType() const { return chartType_; }
    void setChartType(ChartType type);

    // The home screen's shared record list: what the records tab last reported, and in day mode
    // the shown day's records. Setting it or a filter reloads nothing.
    const QList<RecordEntry>& entries() const { return entries_; }
    void setEntries(QList<RecordEntry> entries);
    StatsFilter expenseFilter() const { return expenseFilter_; }
    StatsFilter incomeFilter() const { return incomeFilter_; }
    void setExpenseFilter(StatsFilter filter);
    void setIncomeFilter(StatsFilter filter);

    // The home screen's day rollover, run first by every refreshData; true when today moved.
    void setTodayAnchorCheck(std::function<bool()> check) { todayAnchorCheck_ = std::move(check); }

    // ---- figures ----

    // Per chart point of the shown period: x-axis labels, income and expense.
    const QStringList& seriesLabels() const { return seriesLabels_; }
    const QList<double>& incomeSeries() const { return incomeSeries_; }
    const QList<double>& expenseSeries() const { return expenseSeries_; }
    Money periodIncome() const { return periodIncome_; }
    Money periodExpense() const { return periodExpense_; }
    // Rises whenever the series or the category totals are replaced.
    int chartRevision() const { return chartRevision_; }
    // From the earliest record to today, each side through its own filter.
    Money cumulativeIncome() const { return cumulativeIncome_; }
    Money cumulativeExpense() const { return cumulativeExpense_; }
    // What the last read of each kind of figure failed with (the failure presenter's text); "" once
    // a read of that kind succeeded. While one is set the totals cards show it, never a figure.
    const QString& periodFailure() const { return periodFailure_; }
    const QString& cumulativeFailure() const { return cumulativeFailure_; }
    const QString& dayFailure() const { return dayFailure_; }
    // What the last read of the shown period's records failed with, "" once one succeeded: the
    // category charts (and, for the types drawn from the records, the period figures) show it in
    // place of sums of what could not be read.
    const QString& recordsFailure() const { return recordsFailure_; }

    // ---- the earliest record date ----

    // Reads the user's earliest record date into the period's lower bound: the first date, and
    // later only an earlier one. Records written (RecordsChanged) and ledgers added, renamed or
    // removed make it read again; then any other date replaces the known one. When the lower bound
    // moves before what the last reload used, or moves at all after a change, the figures are read
    // again. A failed read changes nothing. Never throws.
    void loadEarliestRecordDate();
    // ---- the category detail ----

    // The category whose records the chart area lists instead of the charts, and its direction;
    // none while the charts are shown.
    const std::optional<QString>& detailCategory() const { return detailCategory_; }
    bool detailIsExpense() const { return detailIsExpense_; }
    // Every record of the shown period as the last detail fetch listed it (all categories and both
    // directions): the detail view picks its own.
    const QList<RecordEntry>& detailRecords() const { return detailRecords_; }
    // From the opening of a detail until its fetch ends, whatever the outcome.
    bool detailLoading() const { return detailLoading_; }
    // What the last detail fetch failed with (the failure presenter's text, the service's own
    // message first); "" while loading and once a fetch succeeded.
    const QString& detailFailure() const { return detailFailure_; }
    // Opens the detail of a category: its records empty and loading, then fetchDetailData runs.
    void showCategoryDetail(QString category, bool isExpense);
    // The records a detail fetch read: they replace detailRecords, and loading is over.
    void setDetailRecords(QList<RecordEntry> records);
    // Closes the detail; `stopLoading` also ends its loading mark (a change of mode does).
    void hideCategoryDetail(bool stopLoading = false);
    // Reads the open detail's records again after a failure: loading, then fetchDetailData.
    void retryCategoryDetail();
    // Reads the records of the shown period (its first to its last day, with the ledger keys and
    // the posted filter of the detail's side, so that only records the detail may show come; no
    // category) into detailRecords and ends loading. A change of that filter while the detail is
    // open reads them again. A refusal, a failed read or a row without "record_date" leave the
    // list empty and say why (detailFailure). Only the latest fetch writes: a slower reply of a
    // period navigated away from never fills the view. Nothing without a phone.
    QCoro::Task<> fetchDetailData();

    // The records of the shown and of the compare period, as the service listed them.
    const QList<RecordEntry>& periodRecords() const { return periodRecords_; }
    const QList<RecordEntry>& dualPeriodRecords() const { return dualPeriodRecords_; }
    // The compare curve; rises with each compare update.
    const QStringList& dualSeriesLabels() const { return dualSeriesLabels_; }
    const QList<double>& dualIncomeSeries() const { return dualIncomeSeries_; }
    const QList<double>& dualExpenseSeries() const { return dualExpenseSeries_; }
    int dualChartRevision() const { return dualChartRevision_; }
    // Per category of the shown period, largest first.
    const QList<CategoryTotal>& expenseCategoryTotals() const { return expenseCategoryTotals_; }
    const QList<CategoryTotal>& incomeCategoryTotals() const { return incomeCategoryTotals_; }

    // ---- reloads ----

    // Runs the day rollover check, then starts fetchChartData with the current chart type
    // without waiting for it.
    void refreshData();
    // Runs the day rollover check, then refreshData only when something changed since the last
    // reload started — records were written (RecordsChanged), a message was pushed (markStale), the
    // last reload failed, or the ledger, a filter, the period, the chart type or today differ.
    // Otherwise the figures shown stand and nothing is sent. (A tap on the tab reads again always:
    // records written elsewhere tell this client nothing.)
    void refreshIfChanged();
    // The next refreshIfChanged reloads.
    void markStale() { stale_ = true; }
    // Fetches and computes the figures of the shown period for `targetType` (the current chart
    // type when none). Completes when done or when a newer reload has taken over.
    QCoro::Task<> fetchChartData(std::optional<ChartType> targetType = std::nullopt);
    // One period back or forward (StatsPeriod), then refreshData (and fetchDetailData while a
    // detail is open), then navigated().
    void navigateBack();
    void navigateForward();
    // Puts another period in place (the period dialog's jump), then redraws, reloads and tells
    // navigated() like a step.
    void setPeriod(StatsPeriod period);

    // ---- the rules the figures are made by ----

    // The current ledger's name: the session's, "私人" without a session.
    QString currentLedger() const;
    // The ledger keys of every request: "ledger" and, for a shared ledger, "ledger_id".
    QueryParams ledgerQueryParam() const;
    // "is_posted" only when both filters agree and are not `all`.
    QueryParams isPostedQueryParam() const;
    // The records of the list that lie in the current ledger and pass their kind's filter.
    QList<RecordEntry> filteredEntries() const;
    QList<RecordEntry> filteredPeriodRecords() const;
    QList<RecordEntry> filteredComparePeriodRecords() const;
    // Whether a record of another day stays in the shared list when a day is read: always in
    // "全部", never in a shared ledger, else when its ledger ("" as "私人") is the current one.
    bool matchesCurrentLedger(const RecordEntry& entry) const;

signals:
    // The figures, the period or the shared list changed: redraw.
    void changed();
    // The shared record list was replaced by a day read (day mode).
    void entriesReplaced();
    // A period step was taken.
    void navigated();
    // The error toast to show.
    void toastRequested(const QString& text);

private:
    // What one reload works on: its generation and the period as it stood when it began.
    struct Reload {
        quint64 generation = 0;
        StatsPeriod period;
        DateRange range;
    };

    // Empties `rows`; a large list is freed on a worker thread (dropped_).
    void letGo(QList<RecordEntry>& rows);

    // What a reload was made for: refreshIfChanged reloads when the current one differs.
    struct FetchKey {
        StatsPeriod period;
        ChartType chartType = ChartType::line;
        QString ledger;
        std::optional<qint64> ledgerId;
        StatsFilter expenseFilter = StatsFilter::posted;
        StatsFilter incomeFilter = StatsFilter::posted;
        QDate today;
        bool operator==(const FetchKey&) const = default;
    };
    FetchKey fetchKey(ChartType chartType) const;
    // The posted filter of the open detail's side, and a fetch of the detail again when it is no
    // longer the one its records were asked with.
    StatsFilter detailFilter() const;
    void refetchDetailForItsFilter();
    // A reload that failed leaves the figures to be fetched again on the next return.
    void markFailed(const Reload& reload) {
        if (isCurrent(reload)) stale_ = true;
    }

    bool isCurrent(const Reload& reload) const { return reload.generation == generation_; }
    // A read of `ledger` answered that the ledger does not exist (deleted, or no longer shared):
    // the session leaves it.
    void noteLedgerRefusal(const ServiceResult& result, const LedgerAddress& ledger);
    // Asked when a reload's reply has come: a reply a newer reload overtook is dropped unread.
    std::function<bool()> stillCurrent(const Reload& reload);
    // The current ledger and the two posted filters.
    StatsRecordFilter recordFilter() const;
    SeriesFrame frameOf(const StatsPeriod& period) const;

    QCoro::Task<> runChartData(Reload reload, ChartType targetType);
    // `following`: read again after a change (followEarliestDate), else the start's read.
    QCoro::Task<> readEarliestRecordDate(bool following);
    QCoro::Task<> fetchPeriodData(Reload reload);
    QCoro::Task<bool> fetchPeriodRecords(Reload reload);
    QCoro::Task<> fetchCumulativeData(Reload reload);
    QCoro::Task<> fetchCompareData(Reload reload);
    QCoro::Task<bool> fetchComparePeriodRecords(Reload reload, DateRange range);
    QCoro::Task<> fetchDayRecords(Reload reload);

    void applyStats(const QList<StatsRow>& rows, const Reload& reload);
    void computeOfflinePeriodStats(const Reload& reload);
    void clearPeriodFigures();
    void recomputeChartFromPeriod(const Reload& reload, bool recordsFetched);
    void recomputeCompareChartFromPeriod(const Reload& reload, DateRange range, bool recordsFetched);
    void recomputeFilteredCategoryData(const Reload& reload);
    void recomputeFilteredChartData(const Reload& reload);
    void setSeries(const ChartSeries& series);
    void setCategoryFigures(CategoryFigures figures);

    QString phone_;
    LoginManager& loginManager_;
    std::function<bool()> todayAnchorCheck_;
    quint64 generation_ = 0;
    std::optional<FetchKey> fetchedKey_;
    QFuture<void> dropped_;
    bool stale_ = true;

    StatsPeriod period_;
    ChartType chartType_ = ChartType::line;
    QList<RecordEntry> entries_;
    StatsFilter expenseFilter_ = StatsFilter::posted;
    StatsFilter incomeFilter_ = StatsFilter::posted;

    QStringList seriesLabels_;
    QList<double> incomeSeries_;
    QList<double> expenseSeries_;
    Money periodIncome_;
    Money periodExpense_;
    int chartRevision_ = 0;
    Money cumulativeIncome_;
    Money cumulativeExpense_;
    QString periodFailure_;
    QString cumulativeFailure_;
    QString dayFailure_;
    QString recordsFailure_;
    quint64 earliestGeneration_ = 0;
    QList<RecordEntry> periodRecords_;
    QList<RecordEntry> dualPeriodRecords_;
    QStringList dualSeriesLabels_;
    QList<double> dualIncomeSeries_;
    QList<double> dualExpenseSeries_;
    int dualChartRevision_ = 0;
    QList<CategoryTotal> expenseCategoryTotals_;
    QList<CategoryTotal> incomeCategoryTotals_;

    std::optional<QString> detailCategory_;
    bool detailIsExpense_ = true;
    // The posted filter the last detail fetch asked with.
    std::optional<StatsFilter> detailFilterAsked_;
    QList<RecordEntry> detailRecords_;
    bool detailLoading_ = false;
    QString detailFailure_;
    quint64 detailGeneration_ = 0;
};
