/*
 * Drives the bookkeeping manager from a capture reported by a fake host to rows in the service's
 * database. The service and its registered books last for the class, while window, host and
 * session binding are made anew for each test. The manager is a process-wide singleton, so it has
 * to be initialised after the fake host exists, bound to the new window's login manager, and
 * unbound before that window goes. One test goes through the dialog and checks the stored records,
 * attachment and vouchers; the other calls the manager's save directly and expects refusals.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/fake_native_host.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/recognition/recognize_confirm_dialog.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The first phone is the window's user in both tests; the second owns the ledger that is shared
// read-only.
const QString kScreenshotRoadE2ePhone = u"13600000095"_s;
const QString kScreenshotRoadE2eOwner = u"13600000096"_s;
}

// A screenshot's whole road on the local service, the host layer's capture replaced by a drawn
// picture in the capture folder: reported, recognised, confirmed in the host's table in "个体户"
// with the upload, saved, and the one screenshot bound to every record of the batch.
class TestScreenshotRoadE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    Json login_;
    std::optional<PageTestBed> bed_;
    std::optional<FakeNativeHost> host_;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kScreenshotRoadE2ePhone).body;
        const QString token = json::text(login_, "access_token");
        QVERIFY(!token.isEmpty());
        // Registered double-entry books on "个体户" with a map row, so saved records get voucher drafts.
        const qint64 business = service_.ledgerIdOf(kScreenshotRoadE2ePhone, u"个体户"_s);
        QCOMPARE(awaitTask(service_.post(u"/mosstally/api/acct/profile/save"_s,
                                         jsonObject({{"phone", json::str(kScreenshotRoadE2ePhone)},
                                                     {"ledger_id", business},
                                                     {"enabled", true},
                                                     {"book_type", "FULL"},
                                                     {"registered_capital", 0.0},
                                                     {"monthly_sales", 0.0},
                                                     {"filed", false},
                                                     {"filed_at", ""},
                                                     {"basic_forms", Json::array()},
                                                     {"start_year", 2026},
                                                     {"start_month", 1}}),
                                         token))
                     .code(),
                 1000);
        // Both rows of the capture test are given this category as expenses, so this one mapping
        // serves both voucher drafts.
        Json row = jsonObject(
            {{"category", "商品采购"}, {"is_expense", true}, {"subject_code", "121"}, {"counter_subject_code", "101"}});
        QCOMPARE(awaitTask(service_.post(u"/mosstally/api/acct/category-map/save"_s,
                                         jsonObject({{"phone", json::str(kScreenshotRoadE2ePhone)},
                                                     {"ledger_id", business},
                                                     {"rows", Json::array({row})}}),
                                         token))
                     .code(),
                 1000);
    }
    void init() {
        // The read-only test counts response lines in this bed's log, so the log level set here
        // matters to its last check.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(720, 900), .logLevel = LogLevel::info});
        bed_->pointAt(service_);
        AppContext::instance().bind();
        host_.emplace();
        // The answers are in place before the manager's init() below, so calls it makes to the
        // host find them. The empty list means no earlier capture is waiting, and the only picture
        // is the one the test reports.
        host_->answer(u"takeCaptureFiles"_s, QVariantList());
        host_->answer(u"showMainWindow"_s, true);
        awaitTask(AutoBookkeepingManager::instance().init());
        bed_->signIn(kScreenshotRoadE2ePhone, TestSession::ofLoginReply(login_));
        QVERIFY(bed_->open());
        // The address belongs to the current bed, so this binding has to be renewed for each test
        // and released in cleanup().
        AutoBookkeepingManager::instance().bindSession(&bed_->loginManager());
        awaitTask(LedgerTypeStore::ensureLoaded(kScreenshotRoadE2ePhone));
    }
    void cleanup() {
        // Unbinding comes first because the manager outlives the bed; otherwise it would stay
        // bound to a login manager that has been destroyed. The fake host goes next and the window
        // last.
        AutoBookkeepingManager::instance().unbindSession(false);
        host_.reset();
        bed_.reset();
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void captureToRecordsWithOneAttachment() {
        QDir().mkpath(NativeHost::captureFolderPath());
        const QString path = NativeHost::captureFolderPath() + u"/pay.png"_s;
        // The third printed line, 36.50, is the amount the table must show after recognition.
        QVERIFY(writePrintedTextPng(
            path, {u"支付成功"_s, u"老王面馆"_s, u"实付款 ¥36.50"_s, u"2026-02-03 09:05"_s}));
        // Plays the host's part by reporting the file to the app. The true answer comes before the
        // dialog is up; recognition may take longer, so the dialog gets up to a minute to appear.
        QCOMPARE(awaitTask(host_->callApp(u"captureResult"_s, QVariantMap{{u"file_path"_s, path}})),
                 QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(bed_->find<RecognizeConfirmDialog>(), 60000);
        RecognizeConfirmDialog* dialog = bed_->find<RecognizeConfirmDialog>();
        QCOMPARE(dialog->cell(0, 2)->text(), u"36.50"_s);
        dialog->pickLedger(u"个体户"_s);
        // Polled, so that the remaining edits are made with the new ledger in force.
        QTRY_COMPARE(dialog->chosenLedger(), u"个体户"_s);
        // The test does not switch the upload on itself; it must already be chosen, or the
        // attachment counts below could not hold.
        QVERIFY(dialog->uploadChoice());
        // Replaces whatever category was recognised with the one mapped in initTestCase(); without
        // a mapped category the voucher count below has nothing to rest on.
        dialog->cell(0, 1)->setText(u"商品采购"_s);
        // A second record of the same screenshot, added by hand.
        dialog->addRow();
        dialog->cell(1, 1)->setText(u"商品采购"_s);
        // The amount is typed without decimals, unlike the recognised 36.50.
        dialog->cell(1, 2)->setText(u"5"_s);
        dialog->handleConfirm();
        // The toast reports two saved records and marks the point from which the database is read.
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), u"已记入个体户账本 2 笔"_s, 30000);

        // The id narrows the record and voucher counts to this ledger. Records are counted once
        // after the toast, while the voucher count is retried for up to 30 seconds, so drafts may
        // follow the save.
        const qint64 ledgerId = service_.ledgerIdOf(kScreenshotRoadE2ePhone, u"个体户"_s);
        QCOMPARE(
            service_.queryValue(u"SELECT COUNT(*) FROM records WHERE ledger_id = ?"_s, {ledgerId}).toInt(),
            2);
        // This counts the whole table, not one ledger, so a test that stored an attachment in the
        // same service beforehand would change the result.
        QCOMPARE(service_.queryValue(u"SELECT COUNT(*) FROM attachments"_s).toInt(), 1);
        // One file, bound to both records.
        QCOMPARE(service_.queryValue(u"SELECT COUNT(DISTINCT record_id) FROM attachment_refs"_s).toInt(), 2);
        // A voucher draft for each saved record.
        QTRY_COMPARE_WITH_TIMEOUT(
            service_
                .queryValue(u"SELECT COUNT(DISTINCT source_record_id) FROM acct_vouchers WHERE ledger_id = ?"_s,
                            {ledgerId})
                .toInt(),
            2, 30000);
    }

    // Rows confirmed into a ledger another user shares read-only: the service refuses each save
    // (2310) and the rows count as failed, nothing stored.
    void readOnlySharedLedgerFailsTheRows() {
        // The owner acts through the service alone; the window stays signed in as the other user,
        // who receives the share.
        const QString ownerToken = service_.signIn(kScreenshotRoadE2eOwner);
        const ServiceReply added =
            awaitTask(service_.post(u"/mosstally/ledger/add"_s,
                                    jsonObject({{"phone", json::str(kScreenshotRoadE2eOwner)},
                                                {"name", "合伙"},
                                                {"ledger_type", "personal"}}),
                                    ownerToken));
        const qint64 ledgerId = json::integerOr(added.data(), "id", 0);
        QVERIFY(ledgerId > 0);
        const Json target = jsonObject({{"phone", json::str(kScreenshotRoadE2eOwner)},
                                        {"ledger_id", ledgerId},
                                        {"target_phone", json::str(kScreenshotRoadE2ePhone)}});
        QCOMPARE(awaitTask(service_.post(u"/mosstally/api/send_code/ledger_share"_s, target, ownerToken)).code(),
                 1000);
        // The code is requested for the same owner, ledger and recipient that the share then
        // names, so the body is copied and the code added.
        Json share = target;
        share["code"] = json::str(service_.lastCode(kScreenshotRoadE2eOwner, u"ledger_share"_s));
        QCOMPARE(awaitTask(service_.post(u"/mosstally/api/ledger/share"_s, share, ownerToken)).code(), 1000);
        // The save below passes the ledger's name without an id, so the id, the shared flag and
        // the read permission are put into the session here first.
        awaitTask(bed_->loginManager().updateCurrentLedger(
            u"合伙"_s, {.ledgerId = ledgerId, .isShared = true, .permission = SharePermission::read}));

        // The shape of a table row as the save takes it: text values throughout, the amount
        // included, and an empty id.
        const QVariantMap row{{u"id"_s, QString()},         {u"type"_s, u"支出"_s},
                              {u"category"_s, u"餐饮"_s},   {u"amount"_s, u"8.00"_s},
                              {u"date"_s, u"2026-02-03"_s}, {u"time"_s, u"09:05"_s},
                              {u"desc"_s, u"早餐"_s}};
        // The same row is passed twice, so two saves are attempted and both counts below are out
        // of two. A refusal comes back in the answer's counts.
        const QVariantMap answer = awaitTask(AutoBookkeepingManager::instance().saveScreenshotRowsForConfirm(
            {row, row}, u"合伙"_s, QString(), std::nullopt, false));
        QCOMPARE(answer.value(u"saved"_s).toInt(), 0);
        QCOMPARE(answer.value(u"failed"_s).toInt(), 2);
        QCOMPARE(
            service_.queryValue(u"SELECT COUNT(*) FROM records WHERE ledger_id = ?"_s, {ledgerId}).toInt(), 0);
        // Refused as read-only (HTTP 403), not as an unknown ledger of the user's own.
        QCOMPARE(bed_->log().linesContaining(u"接收响应：403 POST"_s).size(), 2);
    }
};

MOSS_GUI_TEST(TestScreenshotRoadE2e, e2e)
#include "test_screenshot_road_e2e.moc"
