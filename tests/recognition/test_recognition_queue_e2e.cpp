/*
 * Runs screenshot files through the AutoBookkeepingManager singleton against a locally started
 * service and checks what comes out. The service starts once and its sign-in reply is kept; init()
 * builds a fresh page bed and fake host for a test, hooks two handlers that collect notices and
 * batches, then signs in and binds the session. A test saves a picture in the capture folder,
 * waits for processScreenshotFile, and compares notices_ and batches_.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kRecognitionQueueE2ePhone = u"13600000093"_s;
}

// A capture's whole way through recognition on the local service: a drawn payment page reaches the
// batch handler as one entry; a blank capture gives the no-amount notice.
class TestRecognitionQueueE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    Json login_;
    std::optional<PageTestBed> bed_;
    std::optional<FakeNativeHost> host_;
    QStringList notices_;
    QList<QList<AutoBookkeepingTrigger>> batches_;

    AutoBookkeepingManager& manager() { return AutoBookkeepingManager::instance(); }
    QString captureFolder() {
        QDir().mkpath(NativeHost::captureFolderPath());
        return NativeHost::captureFolderPath();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kRecognitionQueueE2ePhone).body;
        QVERIFY(!json::text(login_, "access_token").isEmpty());
    }
    // The answer for takeCaptureFiles is set before the manager's init, so a lookup made there
    // gets an empty list. The manager is a singleton that outlives the bed, hence the cleared
    // lists and newly set handlers.
    void init() {
        bed_.emplace(PageTestBedOptions{.show = false, .logLevel = LogLevel::info});
        bed_->pointAt(service_);
        AppContext::instance().bind();
        host_.emplace();
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        awaitTask(manager().init());
        notices_.clear();
        batches_.clear();
        manager().messageHandler = [this](const QString& text) { notices_ << text; };
        manager().setBatchShowHandler([this](QList<AutoBookkeepingTrigger> batch) -> QCoro::Task<> {
            batches_ << batch;
            co_return;
        });
        bed_->signIn(kRecognitionQueueE2ePhone, TestSession::ofLoginReply(login_));
        manager().bindSession(&bed_->loginManager());
    }
    // Unbinding comes first because the manager was given the address of the bed's login manager,
    // which dies with the bed.
    void cleanup() {
        manager().unbindSession(false);
        host_.reset();
        bed_.reset();
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    // The empty notice list is compared first, so a failed recognition shows its message in the
    // test output. The printed lines must come back as fields: "实付款 ¥36.50" as an expense of 36.5,
    // and "2026-02-03 09:05" as a local QDateTime.
    void paymentPageBecomesOneEntry() {
        const QString path = captureFolder() + u"/pay.png"_s;
        QVERIFY(writePrintedTextPng(
            path, {u"支付成功"_s, u"老王面馆"_s, u"实付款 ¥36.50"_s, u"2026-02-03 09:05"_s}));
        awaitTask(manager().processScreenshotFile(path), std::chrono::seconds(90));
        QCOMPARE(notices_, QStringList());
        QCOMPARE(batches_.size(), 1);
        QCOMPARE(batches_[0].size(), 1);
        const AutoBookkeepingTrigger& entry = batches_[0][0];
        QCOMPARE(entry.amount, 36.5);
        QVERIFY(entry.isExpense);
        QCOMPARE(entry.merchant, u"老王面馆"_s);
        QCOMPARE(entry.suggestedCategory, std::optional<QString>(u"餐饮"_s));
        QCOMPARE(entry.occurredAt, QDateTime(QDate(2026, 2, 3), QTime(9, 5)));
        QCOMPARE(entry.extraText("file_path"), path);
        QVERIFY(!entry.extraText("category_business").isEmpty());
        QVERIFY(!entry.extraText("attachment_name").isEmpty());
    }

    // The white picture is a valid PNG, so the notice comes from the missing amount and not from
    // an unreadable file.
    void blankCaptureSaysNoAmount() {
        const QString path = captureFolder() + u"/blank.png"_s;
        QImage blank(320, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(blank.save(path));
        awaitTask(manager().processScreenshotFile(path), std::chrono::seconds(90));
        QCOMPARE(notices_,
                 QStringList{u"截图中未识别到金额/消费信息，可能当前页面禁止截屏，请手动记账或稍后重试"_s});
        QVERIFY(batches_.isEmpty());
    }
};

MOSS_GUI_TEST(TestRecognitionQueueE2e, e2e)
#include "test_recognition_queue_e2e.moc"
