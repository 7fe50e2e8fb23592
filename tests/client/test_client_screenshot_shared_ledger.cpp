#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "platform/native_host.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/client_session.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/home/home_page.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kScreenshotSharedOwner = u"13600000165"_s;
const QString kScreenshotSharedFriend = u"13600000166"_s;
// Picture recognition on the real service, on a busy machine.
constexpr int kScreenshotSharedRecognitionWaitMs = 120000;
constexpr int kScreenshotSharedServiceWaitMs = 30000;

}  // namespace

// Two accounts on the local service and the client started as a user starts it (its own main(),
// the login page, the password typed). The owner shares "共享账", with a category of its own,
// for writing; the friend's current ledger stays "私人". A payment screenshot the host reports is
// recognised, and the friend picks "共享账" and its own category "团建" in the host's confirm
// table: the record is saved into the shared ledger by its id, its category checked against that
// ledger's own.
class TestClientScreenshotSharedLedger : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<ServiceProcessSettings> settings_;
    QString ownerToken_;
    qint64 shared_ = 0;
    QPointer<HomePage> home_;

    int recordsIn(qint64 ledgerId) const {
        return service_.queryValue(u"SELECT COUNT(*) FROM records WHERE ledger_id = ?"_s, {ledgerId}).toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The client's start waits at its login page, which sends nothing until the user acts.
        settings_.emplace(service_);
        ownerToken_ = service_.signIn(kScreenshotSharedOwner);
        QVERIFY(!ownerToken_.isEmpty());
        QVERIFY(!service_.signIn(kScreenshotSharedFriend).isEmpty());
        shared_ = service_.addLedger(kScreenshotSharedOwner, ownerToken_, u"共享账"_s);
        QVERIFY(shared_ > 0);
        QCOMPARE(awaitTask(service_.post(u"/mosstally/category/add"_s,
                                         jsonObject({{"phone", json::str(kScreenshotSharedOwner)},
                                                     {"name", "团建"},
                                                     {"type", "expense"},
                                                     {"ledger", "共享账"}}),
                                         ownerToken_))
                     .code(),
                 1000);
        QVERIFY(service_.shareLedger(kScreenshotSharedOwner, ownerToken_, shared_, kScreenshotSharedFriend, u"write"_s) > 0);
        home_ = signInOnLoginPage(kScreenshotSharedFriend, ServiceTestBed::kPassword);
        QVERIFY(home_);
        QCOMPARE(AppContext::instance().loginManager().session()->currentLedger, u"私人"_s);
    }
    void cleanupTestCase() {
        settings_.reset();
        awaitTask(service_.stop());
    }

    void aScreenshotIsBookedIntoTheSharedLedgerPickedInTheTable() {
        QDir().mkpath(NativeHost::captureFolderPath());
        const QString path = NativeHost::captureFolderPath() + u"/shared_pay.png"_s;
        QVERIFY(writePrintedTextPng(
            path, {u"支付成功"_s, u"老王面馆"_s, u"实付款 ¥36.50"_s, u"2026-02-03 09:05"_s}));
        // What the native host reports once the user has captured a region.
        QCOMPARE(awaitTask(PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
                               .invokeFromHost(u"captureResult"_s, QVariantMap{{u"file_path"_s, path}})),
                 QVariant(true));
        RecognizeConfirmDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = startedClientWindow()->findChild<RecognizeConfirmDialog*>()) && dialog->isVisible(),
            kScreenshotSharedRecognitionWaitMs);
        QCOMPARE(dialog->cell(0, 2)->text(), u"36.50"_s);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->offeredLedgers().contains(u"共享账"_s),
                                 kScreenshotSharedServiceWaitMs);
        QVERIFY(chooseComboEntry(dialog->findChild<QComboBox*>(u"confirmLedger"_s), u"共享账"_s));
        QTRY_COMPARE(dialog->chosenLedger(), u"共享账"_s);

        // The shared ledger's own category, offered by the picker of its row.
        QTest::mouseClick(dialog->cell(0, 1)->viewport(), Qt::LeftButton);
        QListWidget* names = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (names = QApplication::activePopupWidget()
                         ? QApplication::activePopupWidget()->findChild<QListWidget*>(u"categoryPopupList"_s)
                         : nullptr),
            kScreenshotSharedServiceWaitMs);
        const QList<QListWidgetItem*> own = names->findItems(u"团建"_s, Qt::MatchExactly);
        QCOMPARE(own.size(), 1);
        QVERIFY(clickItem(names, own.first()));
        QTRY_COMPARE(dialog->cell(0, 1)->text(), u"团建"_s);

        QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(shared_), 1, kScreenshotSharedServiceWaitMs);
        QCOMPARE(
            service_.queryValue(u"SELECT category FROM records WHERE ledger_id = ?"_s, {shared_}).toString(),
            u"团建"_s);
        QCOMPARE(recordsIn(service_.ledgerIdOf(kScreenshotSharedFriend, u"私人"_s)), 0);
        QCOMPARE(AppContext::instance().loginManager().session()->currentLedger, u"私人"_s);
    }
};

MOSS_GUI_TEST(TestClientScreenshotSharedLedger, e2e)
#include "test_client_screenshot_shared_ledger.moc"
