/*
 * Puts the statistics tab and the record edit dialog into chosen states and saves pictures of
 * them. Before a test, init builds a signed-in window over prepared week answers, and cleanup
 * takes it down again. The tests write straight into the StatsPeriod owned by stats_, then refresh
 * the period bar so that it shows the new values. Dialogs are waited for by object name, pictured
 * and rejected. Beyond a few presence and state checks, nothing here compares the pictures.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "stats_tab_fixtures.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/ledger/record_edit_dialog.h"
#include "ui/shell/main_window.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_period_bar.h"
#include "ui/stats/stats_tab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// The period bar over the statistics tab, the period dialog in its two forms and the record edit
// dialog, as a user sees them; the pictures are saved for a person to look at.
class TestStatsEditScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Declared before useClock_, so it outlives the override that refers to it.
    FakeClock clock_{stats_tab_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    // Not deleted here: init builds it on *stats_ and hands it to the bed.
    StatsTab* tab_ = nullptr;

    // The tests poll this until it yields a dialog, because the dialog may appear only after
    // events have run.
    AppDialog* dialog(const QString& name) const { return bed_->find<AppDialog>(name); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(400, 760)});
        clock_.set(stats_tab_fixtures::kNow);
        useClock_.emplace(clock_);
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_tab_fixtures::kPhone, TestSession::tokenOnly());
        stats_tab_fixtures::answerWeek(bed_->service());
        stats_ = std::make_unique<HomeStats>(stats_tab_fixtures::kPhone, bed_->loginManager());
        // Opens back navigation as far as May 2023, and makes April 2023 a month without weeks for
        // the jump dialog.
        stats_->period().earliestDate = QDate(2023, 5, 3);
        tab_ = new StatsTab(*stats_, {});
        QVERIFY(bed_->open(tab_));
        // Waits for the chart data, so that a test does not picture a tab that is still loading.
        awaitTask(stats_->fetchChartData());
    }
    // The order matters: the tab refers to *stats_, so the bed goes before it, and the fake clock
    // stays in force until both are gone.
    void cleanup() {
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }

    // The bar with both arrows active and the compare line, then the jump dialog of week mode.
    void periodBarAndJumpDialog() {
        StatsPeriod& period = stats_->period();
        // Must lie before the week of kNow, or the forward arrow would be closed; the check below
        // proves it before the picture is taken.
        period.weekIndex = 2;
        period.curveMode = CurveMode::dual;
        tab_->periodBar()->refresh();
        awaitTask(stats_->fetchChartData());
        QVERIFY(tab_->periodBar()->forwardArrow()->isEnabled());
        grabAndSave(bed_->window(), QStringLiteral("stats_period_bar_dual.png"));

        // With the single curve the same call opens the jump form; dualDialog gets the other form
        // by leaving dual on.
        period.curveMode = CurveMode::single;
        tab_->periodBar()->refresh();
        tab_->periodBar()->openPeriodDialog();
        QTRY_VERIFY(dialog(QStringLiteral("periodEditDialog")));
        grabAndSave(bed_->window(), QStringLiteral("stats_period_dialog_jump.png"));
        // The month before the earliest record's: no week to offer.
        bed_->find<QLineEdit>(QStringLiteral("period_edit_year"))->setText(QStringLiteral("2023"));
        bed_->find<QLineEdit>(QStringLiteral("period_edit_month"))->setText(QStringLiteral("4"));
        grabAndSave(bed_->window(), QStringLiteral("stats_period_dialog_no_weeks.png"));
        dialog(QStringLiteral("periodEditDialog"))->reject();
    }

    // Sets both modes itself, since init builds a new HomeStats and nothing carries over from the
    // test before.
    void dualDialog() {
        StatsPeriod& period = stats_->period();
        period.chartMode = ChartMode::week;
        period.curveMode = CurveMode::dual;
        tab_->periodBar()->refresh();
        tab_->periodBar()->openPeriodDialog();
        QTRY_VERIFY(dialog(QStringLiteral("periodEditDialog")));
        grabAndSave(bed_->window(), QStringLiteral("stats_period_dialog_dual.png"));
        dialog(QStringLiteral("periodEditDialog"))->reject();
    }

    void recordEditDialog() {
        RecordEntry entry;
        entry.id = 7;
        entry.category = QStringLiteral("餐饮");
        entry.amount = *Money::parse(QStringLiteral("35.5"));
        entry.description = QStringLiteral("和同事的午饭");
        entry.date = QDateTime(QDate(2026, 3, 10), QTime(12, 10));
        entry.isPosted = false;
        // The task is kept and awaited only after reject(), as the dialog has to stay open for the
        // picture.
        auto task = showRecordEditDialog(tab_, {"餐饮", "交通", "购物", "宠物用品与医疗"}, entry,
                                         {"私人", "个体户", "家庭共享账本"}, {.offerAttachments = true});
        QTRY_VERIFY(dialog(QStringLiteral("recordEditDialog")));
        grabAndSave(bed_->window(), QStringLiteral("record_edit_dialog_expense.png"));
        dialog(QStringLiteral("recordEditDialog"))->reject();
        awaitTask(std::move(task));

        // Reuses the entry, so id, amount, description and date stay the same and only the kind,
        // posted state and category differ.
        entry.isExpense = false;
        entry.isPosted = true;
        entry.category = QStringLiteral("工资");
        auto income = showRecordEditDialog(tab_, {"工资", "奖金"}, entry, {"私人", "个体户"});
        QTRY_VERIFY(dialog(QStringLiteral("recordEditDialog")));
        grabAndSave(bed_->window(), QStringLiteral("record_edit_dialog_income.png"));
        dialog(QStringLiteral("recordEditDialog"))->reject();
        awaitTask(std::move(income));
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included below it.
MOSS_GUI_TEST(TestStatsEditScreenshot, x11)
#include "test_stats_edit_screenshot.moc"
