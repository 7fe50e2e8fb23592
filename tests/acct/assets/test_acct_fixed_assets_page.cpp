/*
 * Opens the fixed-assets page on a test bed whose service gives scripted replies, then reads the
 * captions, field errors and toasts a user would see and the requests the page sent. Each test
 * scripts its replies before opening the page. Replies marked as held stay back until the test
 * releases them by name, which makes it possible to look at the page while a request is still
 * running. A fake clock fixes today, and with it the month offered for depreciation.
 */
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/assets/acct_depreciation_chart.h"
#include "ui/acct/assets/acct_fixed_assets_page.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Serves the list by GET and takes the add, update, dispose and depreciate requests by POST. The
// body's "action" tells them apart, and an add carries none.
const QString kAssets = u"/mosstally/api/acct/fixed-assets"_s;
const QString kSeries = u"/mosstally/api/acct/fixed-asset/depreciation"_s;

// Three cards with different gaps: the first is complete, the second has no net value and has not
// been depreciated yet, and the third has no id. Rates are fractions here, while the dialogs show
// percentages.
FakeReply acctFixedAssetsPageListReply() {
    return FakeReply::envelope(1000, Json{{"list", Json::parse(R"([
            {"id":1,"name":"收银机","original_value":12000,"useful_life":1,"residual_rate":0,"accumulated":1000,
             "net_value":11000,"last_period":"2026-11","disposed":false,"dispose_date":""},
            {"id":2,"name":"货架","original_value":6000,"useful_life":5,"residual_rate":0.05,"accumulated":0,
             "last_period":"","disposed":false,"dispose_date":""},
            {"name":"无编号"}])")}});
}

}  // namespace

// The fixed-assets screen against a scripted service: the series read one card at a time, a failed
// series showing the plan, the dialogs' buttons and the bodies they send, the depreciation's
// question and its single flight.
class TestAcctFixedAssetsPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctFixedAssetsPage* page_ = nullptr;
    FakeClock clock_;  // 2026-12-14
    Clock* realClock_ = nullptr;

    // Scripted replies must be in place before this call. Ledger 42 and the phone number given
    // here come back in the request checks below.
    bool open() {
        page_ = new AcctFixedAssetsPage(u"13800138000"_s, 42);
        return bed_->open(page_);
    }
    AppDialog* dialog(const QString& name) { return bed_->find<AppDialog>(name); }
    // Collects the texts of the field errors now showing. Visibility is asked relative to the
    // dialog, so a label counts when it is not hidden inside it, whether or not the dialog itself
    // is on screen.
    static QStringList errors(AppDialog* d) {
        QStringList out;
        for (QLabel* label : d->findChildren<QLabel*>(u"formFieldError"_s))
            if (label->isVisibleTo(d)) out << label->text();
        return out;
    }
    AcctFixedAssetDepreciationChart* chart(int id) {
        return bed_->find<AcctFixedAssetDepreciationChart>(u"fixed_asset_chart_"_s + QString::number(id));
    }
    // Runs through the recorded requests and keeps the last POST to the assets path, so a test
    // with several actions can check each one straight after it. Without such a POST the result is
    // an empty Json value.
    Json lastPost() {
        Json out;
        for (const FakeRequest& r : bed_->service().requests())
            if (r.method == "POST" && r.path == kAssets) out = r.json();
        return out;
    }
    QList<FakeRequest> seriesRequests() { return bed_->service().requestsTo(kSeries); }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
    }
    // The page's bed goes before the clock is restored, so whatever runs while it is torn down
    // still sees the fake date.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // One series request at a time, each chart turning from waiting to actual or plan as its reply
    // comes; a failed one shows the plan; a card without an id asks nothing.
    void seriesOneAtATime() {
        bed_->service().on("GET", kAssets, acctFixedAssetsPageListReply());
        // Asset 1 gets a one-month series flagged as truncated and any other asset gets a failure.
        // Both replies are held under different names so they can be let go one by one.
        bed_->service().on("GET", kSeries, [](const FakeRequest& r) {
            if (r.queryValue(u"asset_id"_s) == u"1")
                return FakeReply::envelope(
                           1000, Json{{"list",
                                       Json::parse(
                                           R"([{"period":"2026-11","accumulated":1000,"net_value":11000}])")},
                                      {"truncated", true}})
                    .held(u"first"_s);
            return FakeReply::envelope(5000, nullptr, u"读取失败"_s).held(u"second"_s);
        });
        QVERIFY(open());
        QTRY_VERIFY(chart(1) && chart(2));
        // The second card is already on screen but must not have asked yet, as the first reply is
        // still held.
        QTRY_COMPARE(seriesRequests().size(), 1);
        QCOMPARE(seriesRequests()[0].queryValue(u"asset_id"_s), u"1"_s);
        QCOMPARE(chart(1)->caption(), u"正在读取实际计提记录…"_s);
        QCOMPARE(chart(2)->caption(), u"正在读取实际计提记录…"_s);
        // Wait until the reply is actually being held: a release before that would find nothing to
        // let go.
        QTRY_COMPARE(bed_->service().heldCount(u"first"_s), 1);
        QCOMPARE(bed_->service().release(u"first"_s), 1);
        QTRY_COMPARE(seriesRequests().size(), 2);
        QTRY_VERIFY(chart(1)->caption().startsWith(u"实际计提（按月）"_s));
        // The truncated flag in the reply is what adds the closing remark about the latest 600
        // months.
        QVERIFY(chart(1)->caption().endsWith(u"（2026-11）　仅显示最近 600 个月"_s));
        QCOMPARE(chart(2)->caption(), u"正在读取实际计提记录…"_s);
        QTRY_COMPARE(bed_->service().heldCount(u"second"_s), 1);
        bed_->service().release(u"second"_s);
        QTRY_COMPARE(chart(2)->caption(), u"折旧计划（直线法测算）：绿=累计折旧，灰=净值"_s);
        // Both series are answered by now, so a third request would have come from the card
        // without an id.
        QCOMPARE(seriesRequests().size(), 2);
        QCOMPARE(seriesRequests()[1].queryValue(u"ledger_id"_s), u"42"_s);
    }

    // The service's own message takes the place of the usual empty-list text, and with no cards
    // there is no series to ask for. The add dialog still opens after such a failure.
    void failedListAndEmpty() {
        bed_->service().on("GET", kAssets, FakeReply::envelope(3816, nullptr, u"该账本未启用合规账簿"_s));
        QVERIFY(open());
        QTRY_VERIFY(bed_->find<QLabel>(u"fixed_asset_empty"_s));
        QTRY_COMPARE(bed_->find<QLabel>(u"fixed_asset_empty"_s)->text(), u"该账本未启用合规账簿"_s);
        QCOMPARE(bed_->service().countOf("GET", kSeries), 0);
        // A cancelled dialog sends nothing.
        page_->openAdd();
        QTRY_VERIFY(dialog(u"fixed_asset_add_dialog"_s));
        dialog(u"fixed_asset_add_dialog"_s)->reject();
        QTRY_VERIFY(!dialog(u"fixed_asset_add_dialog"_s));
        QCOMPARE(bed_->service().countOf("POST", kAssets), 0);
    }

    void addDialog() {
        bed_->service().on("GET", kAssets, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("POST", kAssets, FakeReply::envelope(1000, Json{{"id", 9}}));
        QVERIFY(open());
        QTRY_VERIFY(bed_->find<QLabel>(u"fixed_asset_empty"_s));
        QTRY_COMPARE(bed_->find<QLabel>(u"fixed_asset_empty"_s)->text(), u"暂无固定资产"_s);
        page_->openAdd();
        QTRY_VERIFY(dialog(u"fixed_asset_add_dialog"_s));
        AppDialog* d = dialog(u"fixed_asset_add_dialog"_s);
        auto* save = d->findChild<QPushButton*>(u"fixed_asset_save"_s);
        // An untouched dialog cannot be saved but shows no complaints yet; an error appears once
        // its field has been edited.
        QVERIFY(!save->isEnabled());
        QCOMPARE(errors(d), QStringList());
        d->findChild<QLineEdit*>(u"fixed_asset_date"_s)->clear();
        // Just the date complains, though the name and cost are still empty, because those have
        // not been touched.
        QCOMPARE(errors(d), QStringList{u"请填写启用日期"_s});
        d->findChild<QLineEdit*>(u"fixed_asset_date"_s)->setText(u"2026-03-01"_s);
        // Typed with blanks on both sides; the body below must carry the trimmed name.
        d->findChild<QLineEdit*>(u"fixed_asset_name"_s)->setText(u" 货车 "_s);
        d->findChild<QLineEdit*>(u"fixed_asset_value"_s)->setText(u"12.345"_s);
        QCOMPARE(errors(d), QStringList{u"原值最多保留两位小数"_s});
        QVERIFY(!save->isEnabled());
        d->findChild<QLineEdit*>(u"fixed_asset_value"_s)->setText(u"80000"_s);
        // 12.5 percent is sent as 12.5 / 100 = 0.125. The life of 5 in the body was not typed
        // here, so it is the dialog's preset value.
        d->findChild<QLineEdit*>(u"fixed_asset_residual"_s)->setText(u"12.5"_s);
        QVERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存固定资产卡片"_s);
        QCOMPARE(json::dump(lastPost()),
                 json::dump(Json::parse(
                     R"({"phone":"13800138000","ledger_id":42,"name":"货车","original_value":80000.0,
                     "start_date":"2026-03-01","useful_life":5,"residual_rate":0.125,"method":"straight_line"})")));
        // One read on opening and one after the successful save.
        QTRY_COMPARE(bed_->service().countOf("GET", kAssets), 2);
    }

    // The POST is scripted to fail, so both actions here go through their field checks, send a
    // body and end in the refusal message.
    void updateAndDispose() {
        bed_->service().on("GET", kAssets, acctFixedAssetsPageListReply());
        bed_->service().on("GET", kSeries, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("POST", kAssets,
                           FakeReply::envelope(2003, nullptr, u"该资产已处置，不能重复处置"_s));
        QVERIFY(open());
        QTRY_VERIFY(chart(2));

        // The first argument is the card's id, the second the action: 0 opens the update dialog
        // and 1 the disposal dialog.
        page_->openCardAction(2, 0);
        QTRY_VERIFY(dialog(u"fixed_asset_update_dialog"_s));
        AppDialog* u = dialog(u"fixed_asset_update_dialog"_s);
        // The stored 0.05 is shown as 5 and has to return to 0.05 in the body.
        QCOMPARE(u->findChild<QLineEdit*>(u"fixed_asset_update_rate"_s)->text(), u"5"_s);
        u->findChild<QLineEdit*>(u"fixed_asset_update_life"_s)->setText(u"0"_s);
        // Unlike the add and disposal dialogs, this one lets the button be pressed with bad input:
        // it stays open, shows the error in its own label and sends nothing until the life is
        // mended.
        u->findChild<QPushButton*>(u"fixed_asset_update_submit"_s)->click();
        QVERIFY(dialog(u"fixed_asset_update_dialog"_s));
        QCOMPARE(u->findChild<QLabel*>(u"fixed_asset_update_error"_s)->text(), u"折旧年限至少 1 年"_s);
        u->findChild<QLineEdit*>(u"fixed_asset_update_life"_s)->setText(u"8"_s);
        u->findChild<QPushButton*>(u"fixed_asset_update_submit"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"该资产已处置，不能重复处置"_s);
        // The name and rate were left alone but are sent along with the new life.
        QCOMPARE(json::dump(lastPost()),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"action":"update","id":2,
                     "name":"货架","useful_life":8,"residual_rate":0.05})")));

        page_->openCardAction(1, 1);
        QTRY_VERIFY(dialog(u"fixed_asset_dispose_dialog"_s));
        AppDialog* d = dialog(u"fixed_asset_dispose_dialog"_s);
        auto* confirm = d->findChild<QPushButton*>(u"fixed_asset_dispose_submit"_s);
        QVERIFY(!confirm->isEnabled());
        // Here the two empty amounts complain at once, before anything is typed, with income ahead
        // of expense.
        QCOMPARE(errors(d),
                 (QStringList{u"请填写清理收入（不发生可填 0）"_s, u"请填写清理费用（不发生可填 0）"_s}));
        d->findChild<QLineEdit*>(u"fixed_asset_dispose_income"_s)->setText(u"0"_s);
        d->findChild<QLineEdit*>(u"fixed_asset_dispose_expense"_s)->setText(u"0"_s);
        QVERIFY(confirm->isEnabled());
        // There is no month 13, so the button is locked again although both amounts are fine.
        d->findChild<QLineEdit*>(u"fixed_asset_dispose_date"_s)->setText(u"2026-13-01"_s);
        QVERIFY(!confirm->isEnabled());
        QCOMPARE(errors(d), QStringList{u"处置日期格式应为 yyyy-MM-dd"_s});
        d->findChild<QLineEdit*>(u"fixed_asset_dispose_date"_s)->setText(u"2026-12-10"_s);
        auto* type = d->findChild<QComboBox*>(u"fixed_asset_dispose_type"_s);
        // Chosen by its stored code, so the test does not depend on the wording or order of the
        // list.
        type->setCurrentIndex(type->findData(u"SELL"_s));
        d->findChild<QLineEdit*>(u"fixed_asset_dispose_income"_s)->setText(u"500.5"_s);
        confirm->click();
        // The disposal puts its own words in front of the service's message, while the update
        // above shows that message bare.
        QTRY_COMPARE(bed_->toastText(), u"处置失败：该资产已处置，不能重复处置"_s);
        QCOMPARE(json::dump(lastPost()),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"action":"dispose","id":1,
                     "dispose_type":"SELL","dispose_date":"2026-12-10","income":500.5,"expense":0.0})")));
        // A failed action reloads nothing.
        QCOMPARE(bed_->service().countOf("GET", kAssets), 1);
    }

    // Asked once; a second press while the first runs sends nothing more.
    void depreciateOnce() {
        bed_->service().on("GET", kAssets, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        // Holding the reply keeps the first depreciation running while the button is tried again.
        bed_->service().on(
            "POST", kAssets,
            FakeReply::envelope(2003, nullptr, u"本月没有需要计提折旧的资产"_s).held(u"post"_s));
        QVERIFY(open());
        page_->openDepreciate();
        QTRY_VERIFY(bed_->find<QPushButton>(u"fixed_asset_depreciate_confirm"_s));
        // The month in the question comes from the fake clock, and the same month is sent as the
        // period.
        QCOMPARE(bed_->find<QLabel>(u"dialogMessage"_s)->text(),
                 u"将按 2026-12 为全部在用资产生成折旧凭证草稿，确认吗？"_s);
        bed_->find<QPushButton>(u"fixed_asset_depreciate_confirm"_s)->click();
        // The second attempt must wait until the first request has reached the service, or it
        // would not test the overlap.
        QTRY_COMPARE(bed_->service().heldCount(u"post"_s), 1);
        page_->openDepreciate();
        // Checked at once, without waiting: the second attempt is dropped before the question is
        // even asked.
        QVERIFY(!bed_->find<QPushButton>(u"fixed_asset_depreciate_confirm"_s));
        bed_->service().release(u"post"_s);
        QTRY_COMPARE(bed_->toastText(), u"计提失败：本月没有需要计提折旧的资产"_s);
        // Counted after the first run has ended, so a request merely put off until then would show
        // up too.
        QCOMPARE(bed_->service().countOf("POST", kAssets), 1);
        QCOMPARE(json::dump(lastPost()),
                 json::dump(Json::parse(
                     R"({"phone":"13800138000","ledger_id":42,"action":"depreciate","period":"2026-12"})")));
    }
};

MOSS_GUI_TEST(TestAcctFixedAssetsPage, ui)

#include "test_acct_fixed_assets_page.moc"
