#include "core/foundation/offline/offline_cache.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/kit/page_factories.h"
#include "ui/ledger/expense_threshold_page.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPhone = u"13800138000"_s;

Json queued(const QString& requestId) {
    Json body = Json::object();
    body["phone"] = json::str(kPhone);
    body["category"] = "餐饮";
    body["amount"] = 9;
    body["description"] = "";
    body["is_expense"] = true;
    body["is_posted"] = false;
    body["record_date"] = "2026-12-14";
    body["record_time"] = "09:30";
    body["client_request_id"] = json::str(requestId);
    body["ledger"] = "私人";
    return body;
}

}  // namespace

// What the home screen does today beyond naming the phone: the queued records go up once at its
// start with one park result for them all, and the thresholds open from it.
class TestHomePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QList<std::pair<QWidget*, Json>> settlements_;

private slots:
    void init() {
        bed_.emplace();
        settlements_.clear();
    }
    void cleanup() {
        PageFactories::gameSettlementDialog = {};
        bed_.reset();
    }

    void startUploadsTheQueueWithOneParkResult() {
        for (const char* id : {"rec-1", "rec-2"})
            QVERIFY(awaitTask(OfflineCache::addRecord(queued(QString::fromLatin1(id)))));
        bed_->service().on("GET", u"/mosstally"_s, FakeReply::envelope(1000));
        int nextId = 40;
        bed_->service().on("POST", u"/mosstally/record/save"_s, [&nextId](const FakeRequest&) {
            return FakeReply::envelope(
                1000, {{"id", ++nextId}, {"gamification", {{"xp_gained", 5}, {"coins_gained", 1}}}});
        });
        // The window installs the standard factories; the park's dialog is caught after it.
        QVERIFY(bed_->open());
        PageFactories::gameSettlementDialog = [this](QWidget* context, Json result) -> QCoro::Task<> {
            settlements_.append({context, result});
            co_return;
        };
        auto* page = bed_->push(new HomePage(kPhone, bed_->loginManager()));
        QTRY_COMPARE(settlements_.size(), 1);
        QCOMPARE(settlements_.first().first, page);
        QCOMPARE(settlements_.first().second["xp_gained"], Json(10));
        QCOMPARE(settlements_.first().second["coins_gained"], Json(2));
        QVERIFY(awaitTask(OfflineCache::getAll()).isEmpty());
        QCOMPARE(bed_->service().countOf("POST", u"/mosstally/record/save"_s), 2);
    }

    void thresholdRowOpensTheThresholdsOfTheCurrentLedger() {
        awaitTask(bed_->loginManager().saveLoginState(kPhone, {.accessToken = u"acc"_s}));
        awaitTask(bed_->loginManager().updateCurrentLedger(u"个体户"_s, {.markDirty = false}));
        QVERIFY(bed_->open(new HomePage(kPhone, bed_->loginManager())));
        QTest::mouseClick(bed_->find<QPushButton>(u"home_expense_threshold"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->top<ExpenseThresholdPage>());
        QTRY_COMPARE(bed_->service().requestsTo(u"/mosstally/category/list/13800138000"_s).size(), 1);
        QCOMPARE(bed_->service()
                     .requestsTo(u"/mosstally/category/list/13800138000"_s)
                     .first()
                     .queryValue(u"ledger"_s),
                 u"个体户"_s);
    }
};

MOSS_GUI_TEST(TestHomePage, ui)
#include "test_home_page.moc"
