/*
 * Feeds the fixed-assets screen three scripted assets and depreciation records for one of them,
 * then takes it through its states and saves a picture of each. The replies must be scripted
 * before the page opens, since the page asks for its data from then on. Waits on the chart
 * captions hold back the first picture until both charts have their data. The dialogs follow one
 * at a time. Apart from the waits and the clipped-label check, the result is judged by eye.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/assets/acct_depreciation_chart.h"
#include "ui/acct/assets/acct_fixed_assets_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

// The fixed-assets screen with an actual and a plan chart, and its three dialogs, as a user sees
// them; the pictures are saved for a person to look at.
class TestAcctFixedAssetsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctFixedAssetsPage* page_ = nullptr;
    FakeClock clock_;
    Clock* realClock_ = nullptr;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 900)});
        // The fake clock keeps the pictures independent of the day of the run; the clock it
        // replaces is kept for cleanup().
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        // Nothing here deletes the page, so the pointer is only cleared. The bed goes while the
        // fake clock is still installed.
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void screenAndDialogs() {
        // Asset 1 has depreciation booked, asset 2 has none and comes without net_value, and asset
        // 3 is disposed of.
        bed_->service().on("GET", u"/mosstally/api/acct/fixed-assets"_s,
                           FakeReply::envelope(1000, Json::parse(R"({
            "list":[
              {"id":1,"name":"收银机（含扫码枪）","original_value":12345.67,"useful_life":3,"residual_rate":0.05,
               "accumulated":1955.4,"net_value":10390.27,"last_period":"2026-12","disposed":false,"dispose_date":""},
              {"id":2,"name":"冷藏展示柜","original_value":8000,"useful_life":5,"residual_rate":0.05,"accumulated":0,
               "last_period":"","disposed":false,"dispose_date":""},
              {"id":3,"name":"旧电脑","original_value":6000,"useful_life":5,"residual_rate":0.05,"accumulated":0,
               "net_value":6000,"last_period":"","disposed":true,"dispose_type":"SCRAP","dispose_date":"2026-03-15"}]})")));
        Json records = Json::array();
        double accumulated = 0;
        for (int month = 1; month <= 12; ++month) {
            if (month == 5 || month == 6) continue;  // two months skipped show as a gap
            // Grows only in months that have a record: ten months give 3258.30, so the last net
            // value is 12345.67 - 3258.30 = 9087.37.
            accumulated += 325.83;
            records.push_back(
                Json{{"period", QStringLiteral("2026-%1").arg(month, 2, 10, QLatin1Char('0')).toStdString()},
                     {"accumulated", accumulated},
                     {"net_value", 12345.67 - accumulated}});
        }
        // Only asset 1 gets records; with an empty list asset 2 shows a plan instead. The records
        // are captured by value because the handler stays registered after this function returns.
        bed_->service().on(
            "GET", u"/mosstally/api/acct/fixed-asset/depreciation"_s, [records](const FakeRequest& r) {
                return FakeReply::envelope(
                    1000, Json{{"list", r.queryValue(u"asset_id"_s) == u"1" ? records : Json::array()},
                               {"truncated", false}});
            });
        page_ = new AcctFixedAssetsPage(u"13800138000"_s, 42);
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(bed_->find<AcctFixedAssetDepreciationChart>(u"fixed_asset_chart_2"_s) &&
                    bed_->find<AcctFixedAssetDepreciationChart>(u"fixed_asset_chart_2"_s)
                        ->caption()
                        .startsWith(u"折旧计划"_s));
        QTRY_VERIFY(bed_->find<AcctFixedAssetDepreciationChart>(u"fixed_asset_chart_1"_s)
                        ->caption()
                        .startsWith(u"实际计提"_s));
        // Covers the screen before it is scrolled and before a dialog is open, not the later
        // states.
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_fixed_assets.png"_s);
        auto* scroll = bed_->find<QScrollArea>(u"fixed_asset_scroll"_s);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        grabAndSave(bed_->window(), u"acct_fixed_assets_bottom.png"_s);

        page_->openAdd();
        QTRY_VERIFY(bed_->find<AppDialog>(u"fixed_asset_add_dialog"_s));
        auto* add = bed_->find<AppDialog>(u"fixed_asset_add_dialog"_s);
        add->findChild<QLineEdit*>(u"fixed_asset_name"_s)->setText(u"货车"_s);
        // Nothing is asserted about the negative value; the picture shows how the dialog takes it.
        add->findChild<QLineEdit*>(u"fixed_asset_value"_s)->setText(u"-5"_s);
        grabAndSave(bed_->window(), u"acct_fixed_assets_add.png"_s);
        add->reject();
        // The dialog must be gone before the next one opens, or both could end up in one picture.
        QTRY_VERIFY(!bed_->find<AppDialog>(u"fixed_asset_add_dialog"_s));

        page_->openCardAction(2, 0);
        QTRY_VERIFY(bed_->find<AppDialog>(u"fixed_asset_update_dialog"_s));
        grabAndSave(bed_->window(), u"acct_fixed_assets_update.png"_s);
        bed_->find<AppDialog>(u"fixed_asset_update_dialog"_s)->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>(u"fixed_asset_update_dialog"_s));

        // The second argument picks the action: 0 above led to the update dialog, 1 leads to
        // disposal.
        page_->openCardAction(1, 1);
        QTRY_VERIFY(bed_->find<AppDialog>(u"fixed_asset_dispose_dialog"_s));
        grabAndSave(bed_->window(), u"acct_fixed_assets_dispose.png"_s);
        bed_->find<AppDialog>(u"fixed_asset_dispose_dialog"_s)->reject();
    }
};

MOSS_GUI_TEST(TestAcctFixedAssetsScreenshot, x11)

#include "test_acct_fixed_assets_screenshot.moc"
