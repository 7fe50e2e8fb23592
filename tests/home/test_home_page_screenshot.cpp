#include "base/seam.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/unread_count.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/kit/navigator.h"
#include "ui/ledger/record_page.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPhone = u"13800138000"_s;
const QDate kToday(2026, 12, 14);

Json row(qint64 id, const char* category, const char* amount, bool isExpense, const char* time,
         const char* description = "") {
    Json r = Json::object();
    r["id"] = id;
    r["category"] = category;
    r["amount"] = Json::parse(amount);
    r["description"] = description;
    r["is_expense"] = isExpense;
    r["is_posted"] = true;
    r["has_attachment"] = false;
    r["ledger"] = "私人";
    r["record_date"] = "2026-12-14";
    r["record_time"] = time;
    return r;
}

}  // namespace

// The home screen with a day of records: the records tab under the tab bar with its unread badge,
// the statistics tab with the current-ledger toast, and the ledger quick switch open. The pictures
// are saved for a person to look at.
class TestHomePageScreenshot : public QObject {
    Q_OBJECT

    FakeClock clock_{QDateTime(kToday, QTime(21, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    std::optional<PageTestBed> bed_;

private slots:
    void init() {
        useClock_.emplace(clock_);
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(480, 820)});
    }
    void cleanup() {
        bed_.reset();
        useClock_.reset();
    }

    void homeWithRecords() {
        awaitTask(bed_->loginManager().saveLoginState(kPhone, {.accessToken = u"acc"_s}));
        FakeService& service = bed_->service();
        service.on("GET", u"/mosstally/ledger/list/13800138000"_s, FakeReply::envelope(1000, Json::parse(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": 2, "name": "个体户", "ledger_type": "business"},
            {"id": 7, "name": "小店", "ledger_type": "business"}])")));
        service.on("GET", u"/mosstally/category/list/13800138000"_s,
                   FakeReply::envelope(1000, Json::array()));
        service.on("GET", u"/mosstally/record/list/13800138000"_s, [](const FakeRequest& r) {
            if (r.queryValue(u"date"_s).isEmpty()) return FakeReply::envelope(1000, Json::array());
            return FakeReply::envelope(1000,
                                       Json::array({row(1, "餐饮", "28.5", true, "12:10", "和同事的午饭"),
                                                    row(2, "交通", "36", true, "18:42", "下班打车回家"),
                                                    row(3, "购物", "199", true, "20:05", "冬季外套"),
                                                    row(4, "工资", "8600", false, "09:00", "十二月工资")}));
        });
        service.on("GET", u"/mosstally/record/stats/13800138000"_s, FakeReply::envelope(1000, Json::array()));
        service.on("GET", u"/mosstally/message/unread/count/13800138000"_s,
                   FakeReply::envelope(1000, {{"count", 4}}));
        service.on("GET", u"/mosstally/customer_service/unread/count/13800138000"_s,
                   FakeReply::envelope(1000, {{"count", 1}}));
        service.on("GET", u"/mosstally/ranking/authorization/13800138000"_s,
                   FakeReply::envelope(1000, {{"authorized", true}}));
        QVERIFY(bed_->open());
        auto* page = new HomePage(kPhone, bed_->loginManager());
        bed_->navigator()->replaceAll(page);
        QTRY_COMPARE(page->unreadCount().count(), 5);
        QTRY_VERIFY(page->rankingAuthorized());
        grabAndSave(bed_->window(), u"home_statistics_tab.png"_s);

        QTest::mouseClick(page->tabBar()->button(0), Qt::LeftButton);
        auto* records = qobject_cast<RecordPage*>(page->tabPage(0));
        QTRY_COMPARE(records->day().dayEntries.size(), 4);
        QVERIFY(page->ledgerToast());
        grabAndSave(bed_->window(), u"home_records_tab_toast.png"_s);
        page->dismissToast();
        grabAndSave(bed_->window(), u"home_records_tab.png"_s);

        spawn(page->showLedgerQuickSwitch(0), u"测试"_s);
        QTRY_VERIFY(bed_->find<QPushButton>(u"home_ledger_switch_小店"_s));
        grabAndSave(bed_->window(), u"home_ledger_quick_switch.png"_s);
    }
};

MOSS_GUI_TEST(TestHomePageScreenshot, x11)
#include "test_home_page_screenshot.moc"
