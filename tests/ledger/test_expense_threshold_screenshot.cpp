/*
 * Draws the threshold page in a window with canned replies, saves a picture of it and fails when a
 * label in that window is cut off. Both tests begin with open, which sets up the bed, the clock
 * and the page that the later steps use, and end in checkDrawn. The cleanup slot then takes the
 * clock and the bed down again.
 */
#include "base/seam.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kExpenseThresholdScreenshotPhone = u"13800138000"_s;

}  // namespace

// The threshold screen as drawn on a real X server: spending above a threshold, a custom
// category, an open amount field, and the narrowest window.
class TestExpenseThresholdScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Declared before useClock_, so the clock outlives the override that refers to it.
    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    ExpenseThresholdPage* page_ = nullptr;

    void open(QSize size) {
        bed_.emplace(PageTestBedOptions{.windowSize = size});
        useClock_.emplace(clock_);
        // Dining has 1386.4 spent against 1200 here, which puts it over its threshold; the long
        // second name is there to strain the layout.
        bed_->service().on(
            "GET", u"/mosstally/threshold/list/13800138000"_s,
            FakeReply::envelope(1000, Json::parse(R"({"餐饮": 1200, "房租杂费及物业管理": 300})")));
        bed_->service().on("GET", u"/mosstally/category/list/13800138000"_s,
                           FakeReply::envelope(1000, Json::parse(R"([{"name": "房租杂费及物业管理"}])")));
        bed_->service().on("GET", u"/mosstally/record/stats/category/13800138000"_s,
                           FakeReply::envelope(1000, Json::parse(R"([
                               {"category": "餐饮", "total": 1386.4},
                               {"category": "交通", "total": 126},
                               {"category": "购物", "total": 12999.5}])")));
        bed_->service().on("POST", u"/mosstally/threshold/save"_s, FakeReply::envelope(1000));
        page_ = new ExpenseThresholdPage(kExpenseThresholdScreenshotPhone, u"私人"_s);
        QVERIFY(bed_->open(page_));
        // The replies come in through the event loop, so the page is used only once loading has
        // ended.
        QTRY_VERIFY(!page_->isLoading());
    }

    void checkDrawn(const QString& name) {
        const QImage image = grabAndSave(bed_->window(), name);
        QVERIFY(!image.isNull());
        // An empty list means nothing was cut; otherwise the cut texts are joined into the failure
        // message.
        const QStringList cut = clippedLabelTexts(bed_->window());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | ")));
    }

private slots:
    void cleanup() {
        // Undone in the reverse order of open.
        useClock_.reset();
        bed_.reset();
    }

    void overSpentRowsAndTheSummary() {
        open(QSize(420, 760));
        QCOMPARE(bed_->find<QLabel>(u"expenseThresholdSpent"_s)->property("over").toBool(), true);
        checkDrawn(u"expense_threshold_page.png"_s);
    }

    void anOpenFieldInTheNarrowestWindow() {
        open(QSize(360, 640));
        const QModelIndex row = page_->model()->indexOf(u"房租杂费及物业管理"_s);
        page_->list()->scrollTo(row);
        page_->list()->edit(row);
        auto* field = qobject_cast<QLineEdit*>(page_->list()->indexWidget(row));
        QVERIFY(field);
        // With the old amount selected, the typed keys replace it instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, u"2500.5"_s);
        // The editor must sit exactly where the delegate computes the field for this row.
        QCOMPARE(field->geometry(), ExpenseThresholdDelegate::fieldRect(page_->list()->visualRect(row)));
        checkDrawn(u"expense_threshold_page_editing.png"_s);
    }
};

MOSS_GUI_TEST(TestExpenseThresholdScreenshot, x11)
#include "test_expense_threshold_screenshot.moc"
