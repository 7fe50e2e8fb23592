#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "stats_views_fixtures.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/stats/category_detail_view.h"
#include "ui/stats/category_pie_chart.h"
#include "ui/stats/line_chart_card.h"
#include "ui/stats/stats_chart_section.h"
#include "ui/stats/stats_record_models.h"
#include "ui/stats/stats_tab.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
namespace {

// Records of 餐饮 in the week of 9–15 March and around it: two on the 10th (08:00 and 20:00, the
// later one without description), one with an attachment on the 9th, an unposted one on the 11th,
// an income category of the same name, a category that only starts with the name, and one of the
// week before.
const std::vector<stats_views_fixtures::Rec> kMeals{
    {"2026-03-10", "08:00", "餐饮", 10, true, true, "早餐"},
    {"2026-03-09", "12:00", "餐饮", 20, true, true, "午饭", true},
    {"2026-03-10", "20:00", "餐饮", 30, true, true, ""},
    {"2026-03-11", "09:00", "餐饮", 5, true, false, "咖啡"},
    {"2026-03-10", "09:00", "餐饮", 100, false, true, "退款"},
    {"2026-03-10", "10:00", "餐饮外卖", 7, true, true, "外卖"},
    {"2026-03-05", "12:00", "餐饮", 40, true, true, "上周"},
};

// The cards as text: per day its date, weekday and total, then per record its time and amount.
QStringList cardsText(StatsRecordCardModel* cards) {
    QStringList out;
    for (int row = 0; row < cards->rowCount(); ++row) {
        const QModelIndex index = cards->index(row);
        if (const RecordEntry* entry = cards->entryAt(row))
            out << recordTimeText(entry->date.time()) + QStringLiteral(" ") + formatFixed(entry->amount, 2);
        else
            out << index.data(StatsRecordCardModel::TitleRole).toString() + QStringLiteral(" ") +
                       index.data(StatsRecordCardModel::SubtitleRole).toString() + QStringLiteral(" ") +
                       index.data(StatsRecordCardModel::TotalTextRole).toString();
    }
    return out;
}

}  // namespace

// The category detail of the statistics tab over a scripted service: which records it lists
// (direction, exact category, posted filter, the shown period), their order and day cards, the
// totals, the loading and empty states, the way back and the tap that edits a record.
class TestCategoryDetailView : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{stats_views_fixtures::kNow};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::unique_ptr<HomeStats> stats_;
    StatsTab* tab_ = nullptr;
    QList<RecordEntry> edited_;

    StatsControls& controls() const { return tab_->controls(); }
    CategoryDetailView* view() const { return tab_->categoryDetailView(); }

    // Opens the detail of 餐饮 (expense unless told) in the bar chart of the current mode.
    void openDetail(bool isExpense = true) {
        stats_->setChartType(ChartType::bar);
        awaitTask(stats_->fetchChartData());
        controls().showCategoryDetail(QStringLiteral("餐饮"), isExpense);
        QTRY_VERIFY(!stats_->detailLoading());
    }
    void click(QWidget* widget, QPoint at = {}) {
        QVERIFY(widget && widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        clock_.set(stats_views_fixtures::kNow);
        useClock_.emplace(clock_);
        LineChartCard::setAnimationsEnabled(false);
        CategoryPieChart::setAnimationsEnabled(false);
        bed_->signIn(stats_views_fixtures::kPhone, TestSession::tokenOnly());
        answerRecords(bed_->service(), kMeals);
        stats_ = std::make_unique<HomeStats>(stats_views_fixtures::kPhone, bed_->loginManager());
        edited_.clear();
        tab_ = new StatsTab(*stats_, {.editRecord = [this](const RecordEntry& e) { edited_.append(e); }});
        QVERIFY(bed_->open(tab_));
    }
    void cleanup() {
        bed_.reset();
        stats_.reset();
        useClock_.reset();
    }

    // The week's expense records of exactly 餐饮 that pass the expense filter, newest first in one
    // card per day; the header totals them. A filter change shows at once on the loaded records.
    void recordsOfTheCategory_data() {
        QTest::addColumn<StatsFilter>("filter");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("total");
        QTest::newRow("posted") << StatsFilter::posted
                                << QStringList{"2026-03-10 周二 ¥40.00", "20:00 30.00", "08:00 10.00",
                                               "2026-03-09 周一 ¥20.00", "12:00 20.00"}
                                << "¥60.00";
        QTest::newRow("unposted") << StatsFilter::unposted
                                  << QStringList{"2026-03-11 周三 ¥5.00", "09:00 5.00"} << "¥5.00";
        QTest::newRow("all") << StatsFilter::all << QStringList{"2026-03-11 周三 ¥5.00",
                                                                "09:00 5.00",
                                                                "2026-03-10 周二 ¥40.00",
                                                                "20:00 30.00",
                                                                "08:00 10.00",
                                                                "2026-03-09 周一 ¥20.00",
                                                                "12:00 20.00"}
                             << "¥65.00";
    }
    void recordsOfTheCategory() {
        QFETCH(StatsFilter, filter);
        openDetail();
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::detail);
        QCOMPARE(view()->category(), QStringLiteral("餐饮"));
        // The income filter does not touch an expense detail.
        stats_->setIncomeFilter(StatsFilter::unposted);
        stats_->setExpenseFilter(filter);
        QTEST(cardsText(view()->cards()), "cards");
        QTEST(view()->totalLabel()->text(), "total");
        QVERIFY(view()->list()->isVisible());
    }

    // An income category of the same name lists only the income records.
    void incomeCategoryOfTheSameName() {
        openDetail(false);
        QCOMPARE(cardsText(view()->cards()), (QStringList{"2026-03-10 周二 ¥100.00", "09:00 100.00"}));
        QCOMPARE(view()->totalLabel()->text(), QStringLiteral("¥100.00"));
    }

    // Records the service lists beyond the shown period are left out: the last week of a month
    // stops at its last day, all mode at today, day mode at midnight.
    void onlyTheShownPeriod_data() {
        QTest::addColumn<ChartMode>("mode");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("last week of March")
            << ChartMode::week << QStringList{"2026-03-31 周二 ¥2.00", "23:59 2.00"};
        QTest::newRow("all") << ChartMode::all
                             << QStringList{"2026-03-11 周三 ¥3.00", "23:59 3.00", "2026-03-10 周二 ¥8.00",
                                            "23:59 8.00"};
        QTest::newRow("day") << ChartMode::day << QStringList{"2026-03-11 周三 ¥3.00", "23:59 3.00"};
    }
    void onlyTheShownPeriod() {
        QFETCH(ChartMode, mode);
        stats_views_fixtures::answerRecords(bed_->service(),
                                            {{"2026-03-31", "23:59", "餐饮", 2},
                                             {"2026-04-01", "00:10", "餐饮", 4},
                                             {"2026-03-11", "23:59", "餐饮", 3},
                                             {"2026-03-12", "00:00", "餐饮", 6},
                                             {"2026-03-10", "23:59", "餐饮", 8}},
                                            false);
        controls().selectMode(mode);
        if (mode == ChartMode::week) {
            stats_->period().weekIndex = 6;
            clock_.set(QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
            stats_->period().weekMonth = QDate(2026, 3, 1);
        }
        openDetail();
        QTEST(cardsText(view()->cards()), "cards");
    }

    // While the records load: the spinner and "正在加载数据…"; a category with nothing that passes:
    // "暂无记录" and a total of 0.
    void loadingThenNothing() {
        stats_views_fixtures::answerRecords(bed_->service(), {});
        bed_->service().on(
            "GET", stats_views_fixtures::kListPath,
            FakeReply::envelope(1000, Json::array({listRow(1, kMeals[3])})).held(QStringLiteral("list")));
        stats_->setChartType(ChartType::bar);
        controls().showCategoryDetail(QStringLiteral("餐饮"), true);
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("list")), 1);
        QVERIFY(view()->loadingPane()->isVisible());
        QCOMPARE(view()->findChild<QLabel*>(QStringLiteral("statsDetailLoading"))->text(),
                 QStringLiteral("正在加载数据…"));
        bed_->service().release(QStringLiteral("list"));
        QTRY_VERIFY(!stats_->detailLoading());
        QVERIFY(!view()->loadingPane()->isVisible());
        QVERIFY(view()->emptyLabel()->isVisible());
        QCOMPARE(view()->emptyLabel()->text(), QStringLiteral("暂无记录"));
        QCOMPARE(view()->totalLabel()->text(), QStringLiteral("¥0.00"));
    }

    // A read of the records that failed says so in place of the list, with the service's own words
    // where it gave them, never as a category without records; its retry reads them again.
    void aFailedReadSaysWhyAndRetries_data() {
        QTest::addColumn<FakeReply>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused with its words")
            << FakeReply::envelope(5001, nullptr, QStringLiteral("读取数据用时过长，已中止，请稍后重试"), 503)
            << QStringLiteral("读取数据用时过长，已中止，请稍后重试");
        QTest::newRow("no reply") << FakeReply::dropped() << QStringLiteral("数据加载失败，请检查网络后重试");
    }
    void aFailedReadSaysWhyAndRetries() {
        QFETCH(FakeReply, failure);
        QFETCH(QString, text);
        stats_->setChartType(ChartType::bar);
        awaitTask(stats_->fetchChartData());
        bed_->service().on("GET", stats_views_fixtures::kListPath, failure);
        controls().showCategoryDetail(QStringLiteral("餐饮"), true);
        QTRY_VERIFY(!stats_->detailLoading());
        auto* failed = view()->findChild<QLabel*>(QStringLiteral("statsDetailFailed"));
        QVERIFY(failed);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), text);
        QVERIFY(!view()->emptyLabel()->isVisible());
        QVERIFY(!view()->totalLabel()->isVisible());
        auto* retry = view()->findChild<QPushButton*>(QStringLiteral("statsDetailRetry"));
        QVERIFY(retry && retry->isVisible());
        answerRecords(bed_->service(), kMeals);
        click(retry);
        QTRY_VERIFY(!stats_->detailLoading());
        QTRY_COMPARE(cardsText(view()->cards()).size(), 5);
        QVERIFY(!failed->isVisible());
        QVERIFY(view()->totalLabel()->isVisible());
        QCOMPARE(view()->totalLabel()->text(), QStringLiteral("¥60.00"));
    }

    // The back button returns to the charts; a tap on a record asks the host to edit it, a tap on
    // a day heading does nothing.
    void backAndEdit() {
        openDetail();
        QListView* list = view()->list();
        QTRY_VERIFY(list->visualRect(view()->cards()->index(1)).isValid());
        click(list->viewport(), list->visualRect(view()->cards()->index(0)).center());
        QVERIFY(edited_.isEmpty());
        click(list->viewport(), list->visualRect(view()->cards()->index(1)).center());
        QCOMPARE(edited_.size(), 1);
        QCOMPARE(edited_[0].amount, Money::fromYuan(30));
        QCOMPARE(edited_[0].id, std::optional<qint64>(3));

        click(view()->backButton());
        QVERIFY(!controls().detailCategory());
        QCOMPARE(tab_->chartSection()->content(), StatsChartSection::Content::bar);
    }
};

MOSS_GUI_TEST(TestCategoryDetailView, ui)
#include "test_category_detail_view.moc"
