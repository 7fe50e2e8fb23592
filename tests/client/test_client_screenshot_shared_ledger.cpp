#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "platform/native_host.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/client_session.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/text_pictures.h"
#include "ui/home/home_page.h"
#include "ui/kit/app_toast.h"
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
    qint64 share_ = 0;
    QPointer<HomePage> home_;

    int recordsIn(qint64 ledgerId) const {
        return service_.queryValue(u"SELECT COUNT(*) FROM records WHERE ledger_id = ?"_s, {ledgerId}).toInt();
    }
    int ownerPosts(const QString& path, Json body) {
        body["phone"] = json::str(kScreenshotSharedOwner);
        body["ledger_id"] = shared_;
        body["share_id"] = share_;
        return awaitTask(service_.post(path, body, ownerToken_)).code();
    }
    // The floating notice the host shows over the window; "" when none.
    static QString hostNotice() {
        AppToastHost* host = AppToastHost::existing(startedClientWindow());
        return host && host->current() ? host->current()->text() : QString();
    }

    // A payment screenshot the host reports once the user has captured it, recognised and shown in
    // the host's table, on "共享账" with its own category "团建" picked by the user; null when a step
    // failed.
    RecognizeConfirmDialog* tableOnTheSharedLedger(const QString& fileName, const QStringList& printed) {
        QDir().mkpath(NativeHost::captureFolderPath());
        const QString path = NativeHost::captureFolderPath() + u'/' + fileName;
        if (!writePrintedTextPng(path, printed)) return nullptr;
        // A table closed before may not have been deleted yet.
        const QList<RecognizeConfirmDialog*> before =
            startedClientWindow()->findChildren<RecognizeConfirmDialog*>();
        if (awaitTask(PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
                          .invokeFromHost(u"captureResult"_s, QVariantMap{{u"file_path"_s, path}})) !=
            QVariant(true))
            return nullptr;
        RecognizeConfirmDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (RecognizeConfirmDialog* d :
                     startedClientWindow()->findChildren<RecognizeConfirmDialog*>())
                    if (d->isVisible() && !before.contains(d)) dialog = d;
                return dialog != nullptr;
            },
            kScreenshotSharedRecognitionWaitMs);
        if (!shown ||
            !QTest::qWaitFor([dialog] { return dialog->offeredLedgers().contains(u"共享账"_s); },
                             kScreenshotSharedServiceWaitMs) ||
            !chooseComboEntry(dialog->findChild<QComboBox*>(u"confirmLedger"_s), u"共享账"_s) ||
            !QTest::qWaitFor([dialog] { return dialog->chosenLedger() == u"共享账"_s; }))
            return nullptr;
        // The shared ledger's own category, offered by the picker of its row.
        QTest::mouseClick(dialog->cell(0, 1)->viewport(), Qt::LeftButton);
        QListWidget* names = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    QWidget* popup = QApplication::activePopupWidget();
                    names = popup ? popup->findChild<QListWidget*>(u"categoryPopupList"_s) : nullptr;
                    return names != nullptr;
                },
                kScreenshotSharedServiceWaitMs))
            return nullptr;
        const QList<QListWidgetItem*> own = names->findItems(u"团建"_s, Qt::MatchExactly);
        if (own.size() != 1 || !clickItem(names, own.first()) ||
            !QTest::qWaitFor([dialog] { return dialog->cell(0, 1)->text() == u"团建"_s; }))
            return nullptr;
        return dialog;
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
        share_ = service_.shareLedger(kScreenshotSharedOwner, ownerToken_, shared_, kScreenshotSharedFriend,
                                      u"write"_s);
        QVERIFY(share_ > 0);
        home_ = signInOnLoginPage(kScreenshotSharedFriend, ServiceTestBed::kPassword);
        QVERIFY(home_);
        QCOMPARE(AppContext::instance().loginManager().session()->currentLedger, u"私人"_s);
    }
    void cleanupTestCase() {
        settings_.reset();
        awaitTask(service_.stop());
    }

    void aScreenshotIsBookedIntoTheSharedLedgerPickedInTheTable() {
        RecognizeConfirmDialog* dialog = tableOnTheSharedLedger(
            u"shared_pay.png"_s, {u"支付成功"_s, u"老王面馆"_s, u"实付款 ¥36.50"_s, u"2026-02-03 09:05"_s});
        QVERIFY(dialog);
        QCOMPARE(dialog->cell(0, 2)->text(), u"36.50"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(shared_), 1, kScreenshotSharedServiceWaitMs);
        QCOMPARE(
            service_.queryValue(u"SELECT category FROM records WHERE ledger_id = ?"_s, {shared_}).toString(),
            u"团建"_s);
        QCOMPARE(recordsIn(service_.ledgerIdOf(kScreenshotSharedFriend, u"私人"_s)), 0);
        QCOMPARE(AppContext::instance().loginManager().session()->currentLedger, u"私人"_s);
    }

    // The owner turns the share read-only, or withdraws it, while the friend's table is open on it:
    // the host's notice gives the share's own words for the refused row, and nothing is stored.
    void aShareChangedMeanwhileIsNamed_data() {
        QTest::addColumn<bool>("withdrawn");
        QTest::addColumn<QString>("notice");
        QTest::newRow("read-only")
            << false
            << u"记账失败 1 笔：该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。"_s;
        QTest::newRow("withdrawn")
            << true
            << u"记账失败 1 笔：该账本不存在或已取消共享，不能再记账或修改。需要继续记账时，请让账本所有者重新共享。"_s;
    }
    void aShareChangedMeanwhileIsNamed() {
        QFETCH(bool, withdrawn);
        QFETCH(QString, notice);
        QCOMPARE(
            ownerPosts(u"/mosstally/api/ledger/share/permission"_s, jsonObject({{"permission", "write"}})),
            1000);
        const QString file = withdrawn ? u"shared_withdrawn.png"_s : u"shared_read_only.png"_s;
        RecognizeConfirmDialog* dialog = tableOnTheSharedLedger(
            file, {u"支付成功"_s, u"老王面馆"_s, withdrawn ? u"实付款 ¥52.00"_s : u"实付款 ¥27.00"_s,
                   u"2026-02-04 12:10"_s});
        QVERIFY(dialog);
        if (withdrawn) {
            QCOMPARE(ownerPosts(u"/mosstally/api/ledger/share/delete"_s, Json::object()), 1000);
        } else {
            QCOMPARE(
                ownerPosts(u"/mosstally/api/ledger/share/permission"_s, jsonObject({{"permission", "read"}})),
                1000);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(hostNotice(), notice, kScreenshotSharedServiceWaitMs);
        grabAndSave(startedClientWindow(), withdrawn ? u"client_screenshot_share_withdrawn.png"_s
                                                     : u"client_screenshot_share_read_only.png"_s);
        QCOMPARE(recordsIn(shared_), 1);
        QCOMPARE(recordsIn(service_.ledgerIdOf(kScreenshotSharedFriend, u"私人"_s)), 0);
    }
};

MOSS_GUI_TEST(TestClientScreenshotSharedLedger, e2e)
#include "test_client_screenshot_shared_ledger.moc"
