/*
 * Turns a statistics period into editable texts and typed texts back into a period, refusing
 * entries outside the range that can be shown. periodEditForm fills the fields, and
 * periodWeekOptions and periodWeekAfterMonthChange fit the week choice to the typed month. A
 * single jump goes through applyEdit, which checks and writes in one call. For two groups,
 * validateDualPeriod has to pass a group before the matching applyDual function writes it, because
 * the writers parse without checking again. Months and years are stored as offsets from today, so
 * those entries are converted against the current date.
 */
#include "core/stats/period_edit.h"

namespace {

// toInt() fails on an empty text, on a decimal such as "3.0" and on a number too large for int,
// and each of these ends as nullopt. A minus sign is accepted ("-1" gives -1), so the range is
// left to the callers.
std::optional<int> periodEditWholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Reads the same clock that StatsPeriod counts its offsets from, so an offset computed here leads
// back to the typed month when monthTarget() adds it to today.
QDate periodEditToday() {
    return StatsPeriod::today().date();
}

// The typed year and month when both are whole numbers naming a month of the calendar.
std::optional<QDate> typedMonth(const QString& yearText, const QString& monthText) {
    const std::optional<int> year = periodEditWholeNumber(yearText);
    const std::optional<int> month = periodEditWholeNumber(monthText);
    if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
    // A month from 1 to 12 is not enough: QDate has no year 0, so the year text "0" gives an
    // invalid date. The year is not held to yearInRange's limits here.
    const QDate first(*year, *month, 1);
    if (!first.isValid()) return std::nullopt;
    return first;
}

// Signed distance in months from today's month, the unit of periodOffset in month mode. With today
// in February 2026, November 2025 gives (2025 - 2026) * 12 + 11 - 2 = -3; a positive result lies
// in the future.
int monthOffset(int year, int month) {
    const QDate now = periodEditToday();
    return (year - now.year()) * 12 + month - now.month();
}

QString tooEarly(const StatsPeriod& period) {
    return QStringLiteral("所选日期早于最早时间（%1）").arg(minDateDesc(period));
}

const QString kFuture = QStringLiteral("不能跳转到未来");

// The year of the texts within minDate's year and the current year.
std::optional<int> yearInRange(const StatsPeriod& period, const QString& yearText) {
    const std::optional<int> year = periodEditWholeNumber(yearText);
    // A coarse first filter: with minDate 2026-03-10 the year 2026 passes, and January 2026 is
    // turned down later by the test on the month's last day.
    if (!year || *year < period.minDate().year() || *year > periodEditToday().year()) return std::nullopt;
    return year;
}

std::optional<int> monthInRange(const QString& monthText) {
    const std::optional<int> month = periodEditWholeNumber(monthText);
    if (!month || *month < 1 || *month > 12) return std::nullopt;
    return month;
}

// `count` is the week count of the typed month, so year and month have to be checked before this
// can be asked.
std::optional<int> weekInRange(const QString& weekText, int count) {
    const std::optional<int> week = periodEditWholeNumber(weekText);
    if (!week || *week < 1 || *week > count) return std::nullopt;
    return week;
}

// The period must still be unchanged when this is returned; applyEdit keeps to that by writing
// just before it returns success.
PeriodEditOutcome refused(QString toast) {
    return {.applied = false, .toast = std::move(toast)};
}

// An absent number becomes an empty text. The week is not optional, so the primary group holds "1"
// in the modes that have no week.
PeriodEditTexts periodEditTexts(std::optional<int> year, std::optional<int> month, int week,
                                std::optional<int> day) {
    const auto text = [](std::optional<int> n) { return n ? QString::number(*n) : QString(); };
    return {.year = text(year), .month = text(month), .week = QString::number(week), .day = text(day)};
}

}  // namespace

PeriodEditForm periodEditForm(const StatsPeriod& period) {
    PeriodEditForm form;
    const bool weekMode = period.chartMode == ChartMode::week;
    // curveMode may still be dual while day mode is shown, where there is nothing to compare, so
    // the chart mode is tested as well.
    form.dual = period.curveMode == CurveMode::dual && period.chartMode != ChartMode::day &&
                period.chartMode != ChartMode::all;
    const int week = weekMode ? period.weekIndex : 1;
    const int compareWeek = weekMode && form.dual ? period.dualWeekIndex : 1;
    switch (period.chartMode) {
        case ChartMode::day:
            form.primary = periodEditTexts(period.dayTarget.year(), period.dayTarget.month(), week,
                                           period.dayTarget.day());
            break;
        case ChartMode::week:
            form.primary =
                periodEditTexts(period.weekMonth.year(), period.weekMonth.month(), week, std::nullopt);
            form.compare = periodEditTexts(period.dualWeekMonth.year(), period.dualWeekMonth.month(),
                                           compareWeek, std::nullopt);
            break;
        case ChartMode::month: {
            const QDate shown = period.monthTarget();
            const QDate compare = period.dualMonthTarget();
            form.primary = periodEditTexts(shown.year(), shown.month(), week, std::nullopt);
            form.compare = periodEditTexts(compare.year(), compare.month(), compareWeek, std::nullopt);
            break;
        }
        case ChartMode::year:
            form.primary = periodEditTexts(period.yearTarget().year(), std::nullopt, week, std::nullopt);
            // With today in 2026 and a compare offset of -1 this reads "2025";
            // getCompareDateRange() derives its year the same way.
            form.compare = periodEditTexts(periodEditToday().year() + period.dualPeriodOffset, std::nullopt,
                                           compareWeek, std::nullopt);
            break;
        case ChartMode::all:
            form.primary = periodEditTexts(std::nullopt, std::nullopt, week, std::nullopt);
            break;
    }
    // The branches above fill the compare group without asking for dual, so it is emptied here,
    // its week text included.
    if (!form.dual) form.compare = {};
    return form;
}

QString periodYearHint(const StatsPeriod& period) {
    return QStringLiteral("%1~%2").arg(period.minDate().year()).arg(periodEditToday().year());
}

QString minDateDesc(const StatsPeriod& period) {
    const QDate min = period.minDate();
    return QStringLiteral("%1年%2月%3日").arg(min.year()).arg(min.month()).arg(min.day());
}

QList<PeriodWeekOption> periodWeekOptions(const StatsPeriod& period, const QString& yearText,
                                          const QString& monthText) {
    QList<PeriodWeekOption> options;
    const std::optional<QDate> month = typedMonth(yearText, monthText);
    if (!month) return options;
    const int year = month->year();
    const int number = month->month();
    const int count = weekCountInMonth(year, number);
    for (int week = 1; week <= count; ++week) {
        const QDate first = mondayOfWeek(year, number, week);
        const QDate last = weekEndOfMonth(year, number, week);
        // Skipped weeks keep their numbers, so an option's place in the list is not its week. With
        // minDate 2026-03-10, weeks 1 (3/1~3/1) and 2 (3/2~3/8) drop out and the list starts with
        // week 3 (3/9~3/15).
        if (last < period.minDate()) continue;
        options.append({.week = week,
                        .text = QStringLiteral("第%1周 %2/%3~%4/%5")
                                    .arg(week)
                                    .arg(first.month())
                                    .arg(first.day())
                                    .arg(last.month())
                                    .arg(last.day())});
    }
    return options;
}

int periodWeekAfterMonthChange(const QString& yearText, const QString& monthText, int week) {
    const std::optional<QDate> month = typedMonth(yearText, monthText);
    if (!month) return week;
    const int count = weekCountInMonth(month->year(), month->month());
    // A week below 1 also becomes the last week, not the first. Going from week 6 of March 2026 to
    // February 2026, which has 5 weeks, gives 5.
    return week < 1 || week > count ? count : week;
}

// Checks run from the coarse to the fine and stop at the first problem. Each branch writes after
// its last check, so a refused entry leaves the period as it was. The comparison fields are not
// touched.
PeriodEditOutcome applyEdit(StatsPeriod& period, const PeriodEditTexts& texts) {
    const QDate now = periodEditToday();
    const QDate min = period.minDate();
    const std::optional<int> year = yearInRange(period, texts.year);
    if (!year) return refused(QStringLiteral("年份超出有效范围（%1~%2）").arg(min.year()).arg(now.year()));
    const QString monthRange = QStringLiteral("月份超出有效范围（1~12）");

    switch (period.chartMode) {
        case ChartMode::all:
            return refused(QString());
        case ChartMode::year:
            if (QDate(*year, 12, 31) < min) return refused(tooEarly(period));
            period.periodOffset = *year - now.year();
            return {.applied = true};
        case ChartMode::month: {
            const std::optional<int> month = monthInRange(texts.month);
            if (!month) return refused(monthRange);
            // The month's last day is compared, not its first: with minDate 2026-03-20, March 2026
            // is accepted although it begins earlier.
            if (lastOfMonth(*year, *month) < min) return refused(tooEarly(period));
            const int offset = monthOffset(*year, *month);
            // The year check lets the whole current year through, so the later months of this year
            // are caught here.
            if (offset > 0) return refused(kFuture);
            period.periodOffset = offset;
            return {.applied = true};
        }
        case ChartMode::week: {
            const std::optional<int> month = monthInRange(texts.month);
            if (!month) return refused(monthRange);
            const int count = weekCountInMonth(*year, *month);
            const std::optional<int> week = weekInRange(texts.week, count);
            if (!week) return refused(QStringLiteral("周数超出有效范围（1~%1）").arg(count));
            if (weekEndOfMonth(*year, *month, *week) < min) return refused(tooEarly(period));
            // No test against the future: any week of a permitted year is taken.
            period.weekMonth = QDate(*year, *month, 1);
            // weekMonth and weekIndex name a week only together, the month as its 1st, so both are
            // written in one go.
            period.weekIndex = *week;
            return {.applied = true};
        }
        case ChartMode::day: {
            const std::optional<int> month = monthInRange(texts.month);
            if (!month) return refused(monthRange);
            const std::optional<int> day = periodEditWholeNumber(texts.day);
            if (!day || *day < 1 || *day > 31) return refused(QStringLiteral("日期超出有效范围（1~31）"));
            // A day past the month's end runs on into the next month: 2026-02-30 is 2 March.
            const QDate date = QDate(*year, *month, 1).addDays(*day - 1);
            // Both limits apply to the date after the run-on, not to the typed month. With today
            // 2026-03-01, a typed 2026-02-30 becomes 2 March and is refused as future.
            if (date < min) return refused(tooEarly(period));
            if (date > now) return refused(kFuture);
            period.dayTarget = date;
            return {.applied = true};
        }
    }
    return refused(QString());
}

// Reads the period without changing it, so both groups can be checked before either is written.
// The mode decides which texts count: year mode ignores month and week, month mode ignores week.
std::optional<QString> validateDualPeriod(const StatsPeriod& period, const PeriodEditTexts& texts) {
    const QDate min = period.minDate();
    const std::optional<int> year = yearInRange(period, texts.year);
    if (!year) return QStringLiteral("年份超出有效范围：%1~%2").arg(min.year()).arg(periodEditToday().year());
    const QString monthRange = QStringLiteral("月份超出有效范围：1~12");
    switch (period.chartMode) {
        case ChartMode::week: {
            const std::optional<int> month = monthInRange(texts.month);
            if (!month) return monthRange;
            const int count = weekCountInMonth(*year, *month);
            const std::optional<int> week = weekInRange(texts.week, count);
            if (!week) return QStringLiteral("周数超出有效范围：1~%1").arg(count);
            // As in applyEdit, only the lower bound is tested for a week; there is no test against
            // today.
            if (weekEndOfMonth(*year, *month, *week) < min) return tooEarly(period);
            return std::nullopt;
        }
        case ChartMode::month: {
            const std::optional<int> month = monthInRange(texts.month);
            if (!month) return monthRange;
            if (lastOfMonth(*year, *month) < min) return tooEarly(period);
            if (monthOffset(*year, *month) > 0) return kFuture;
            return std::nullopt;
        }
        case ChartMode::year:
            if (QDate(*year, 12, 31) < min) return tooEarly(period);
            return std::nullopt;
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
    return std::nullopt;
}

// Relies on validateDualPeriod having passed these texts in the same chart mode. Nothing is
// checked here: toInt() gives 0 for a text that is no number, and that 0 would go straight into
// the date or the offset.
void applyDualPrimaryPeriod(StatsPeriod& period, const PeriodEditTexts& texts) {
    const int year = texts.year.trimmed().toInt();
    // In year mode the month text may be empty; this is then 0 and stays unused.
    const int month = texts.month.trimmed().toInt();
    switch (period.chartMode) {
        case ChartMode::week:
            period.weekMonth = QDate(year, month, 1);
            period.weekIndex = texts.week.trimmed().toInt();
            break;
        case ChartMode::month:
            period.periodOffset = monthOffset(year, month);
            break;
        case ChartMode::year:
            period.periodOffset = year - periodEditToday().year();
            break;
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
}

// The counterpart of applyDualPrimaryPeriod for the compare fields, with the same precondition.
// The two groups are independent, so the order of the two calls does not matter.
void applyDualComparePeriod(StatsPeriod& period, const PeriodEditTexts& texts) {
    const int year = texts.year.trimmed().toInt();
    const int month = texts.month.trimmed().toInt();
    switch (period.chartMode) {
        case ChartMode::week:
            period.dualWeekMonth = QDate(year, month, 1);
            period.dualWeekIndex = texts.week.trimmed().toInt();
            break;
        case ChartMode::month:
            // Counted from today, not from the shown period: with today in March 2026, a compare
            // month of January 2026 is -2 whatever month is shown.
            period.dualPeriodOffset = monthOffset(year, month);
            break;
        case ChartMode::year:
            period.dualPeriodOffset = year - periodEditToday().year();
            break;
        case ChartMode::day:
        case ChartMode::all:
            break;
    }
}
