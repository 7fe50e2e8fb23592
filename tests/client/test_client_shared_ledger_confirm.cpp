#include "core/ai/chat/ai_chat_input.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/client_session.h"
#include "support/key_typing.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/home/home_page.h"
#include "ui/home/home_tab_bar.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kConfirmSharedOwner = u"13600000161"_s;
const QString kConfirmSharedFriend = u"13600000162"_s;
// Recognition and saves on the real service, on a busy machine.
constexpr int kConfirmSharedServiceWaitMs = 30000;

}  // namespace

// Two accounts on the local service and the client started as a user starts it (its own main(),
// the login page of a first start, the password typed): the owner shares "共享账" with the friend
// for writing and "只读账" for reading. The friend books a typed sentence from the AI tab into the
// ledger picked in the confirm table's "记账账本：", whichever ledger is current; the read-only one is
// not offered.
class TestClientSharedLedgerConfirm : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<ServiceProcessSettings> settings_;
    QString ownerToken_;
    qint64 writable_ = 0;
    qint64 writableShare_ = 0;
    qint64 readable_ = 0;
    QPointer<HomePage> home_;

    qint64 addLedger(const QString& name) {
        return service_.addLedger(kConfirmSharedOwner, ownerToken_, name);
    }
    qint64 share(qint64 ledgerId, const char* permission) {
        return service_.shareLedger(kConfirmSharedOwner, ownerToken_, ledgerId, kConfirmSharedFriend,
                                    QString::fromLatin1(permission));
    }
    // What the owner does on the share page meanwhile: the friend's share of "共享账" to
    // `permission`, or withdrawn.
    int ownerSetsPermission(const char* permission) {
        return awaitTask(service_.post(u"/mosstally/api/ledger/share/permission"_s,
                                       jsonObject({{"phone", json::str(kConfirmSharedOwner)},
                                                   {"ledger_id", writable_},
                                                   {"share_id", writableShare_},
                                                   {"permission", permission}}),
                                       ownerToken_))
            .code();
    }
    int ownerWithdrawsTheShare() {
        return awaitTask(service_.post(u"/mosstally/api/ledger/share/delete"_s,
                                       jsonObject({{"phone", json::str(kConfirmSharedOwner)},
                                                   {"ledger_id", writable_},
                                                   {"share_id", writableShare_}}),
                                       ownerToken_))
            .code();
    }
    // The table of the typed sentence, on "共享账" as the friend picks it there.
    RecognizeConfirmDialog* tableOnTheSharedLedger(AiChatPage* page, const QString& sentence) {
        RecognizeConfirmDialog* dialog = bookThroughTheTable(page, sentence);
        if (!dialog || !QTest::qWaitFor([dialog] { return dialog->offeredLedgers().contains(u"共享账"_s); },
                                        kConfirmSharedServiceWaitMs))
            return nullptr;
        if (!chooseComboEntry(ledgerBox(dialog), u"共享账"_s) ||
            !QTest::qWaitFor([dialog] { return dialog->chosenLedger() == u"共享账"_s; }))
            return nullptr;
        return dialog;
    }
    QString lastMessage(AiChatPage* page) const { return page->conversation().messages().last().content; }
    int recordsIn(qint64 ledgerId) const {
        return service_.queryValue(u"SELECT COUNT(*) FROM records WHERE ledger_id = ?"_s, {ledgerId}).toInt();
    }
    LoginManager& manager() const { return AppContext::instance().loginManager(); }

    AiChatPage* openAiTab() {
        QTest::mouseClick(home_->tabBar()->button(HomePage::kAiTab), Qt::LeftButton);
        auto* page = qobject_cast<AiChatPage*>(home_->tabPage(HomePage::kAiTab));
        if (!page) return nullptr;
        if (!QTest::qWaitFor([page] { return page->isVisible() && page->chatInput().isModeLoaded(); },
                             kConfirmSharedServiceWaitMs))
            return nullptr;
        return page;
    }
    // Types the sentence and sends it as a user of the manual mode does (Enter queues it, Send
    // runs the queue); the confirm table it opens.
    RecognizeConfirmDialog* bookThroughTheTable(AiChatPage* page, const QString& sentence) {
        if (page->chatInput().sendMode() != AiSendMode::manual) page->longPressSend();
        QPlainTextEdit* field = page->inputField();
        field->setFocus();
        typeText(field, sentence);
        QTest::keyClick(field, Qt::Key_Return);
        if (!QTest::qWaitFor([page] { return page->chatInput().pendingQueue().size() == 1; },
                             kConfirmSharedServiceWaitMs))
            return nullptr;
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        RecognizeConfirmDialog* shown = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // A table closed before may not have been deleted yet.
                for (RecognizeConfirmDialog* dialog :
                     startedClientWindow()->findChildren<RecognizeConfirmDialog*>())
                    if (dialog->isVisible()) shown = dialog;
                return shown != nullptr;
            },
            kConfirmSharedServiceWaitMs);
        return shown;
    }
    static QPushButton* confirmButton(RecognizeConfirmDialog* dialog) {
        return dialog->findChild<QPushButton*>(u"confirmSave"_s);
    }
    static QComboBox* ledgerBox(RecognizeConfirmDialog* dialog) {
        return dialog->findChild<QComboBox*>(u"confirmLedger"_s);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The client's start waits at its login page, which sends nothing until the user acts.
        settings_.emplace(service_);
        ownerToken_ = service_.signIn(kConfirmSharedOwner);
        QVERIFY(!ownerToken_.isEmpty());
        QVERIFY(!service_.signIn(kConfirmSharedFriend).isEmpty());
        writable_ = addLedger(u"共享账"_s);
        readable_ = addLedger(u"只读账"_s);
        QVERIFY(writable_ > 0 && readable_ > 0);
        writableShare_ = share(writable_, "write");
        QVERIFY(writableShare_ > 0);
        QVERIFY(share(readable_, "read") > 0);
        home_ = signInOnLoginPage(kConfirmSharedFriend, ServiceTestBed::kPassword);
        QVERIFY(home_);
        QCOMPARE(manager().session()->currentLedger, u"私人"_s);
    }
    void cleanupTestCase() {
        settings_.reset();
        awaitTask(service_.stop());
    }

    // The friend's current ledger stays "私人"; the shared ledger picked in the table takes the
    // record, by its id.
    void aSharedLedgerPickedInTheTableTakesTheRecord() {
        AiChatPage* page = openAiTab();
        QVERIFY(page);
        RecognizeConfirmDialog* dialog = bookThroughTheTable(page, u"晚饭花了41元"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->chosenLedger(), u"私人"_s);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->offeredLedgers().contains(u"共享账"_s), kConfirmSharedServiceWaitMs);
        // A ledger shared read-only takes no records: it is not offered.
        QVERIFY(!dialog->offeredLedgers().contains(u"只读账"_s));
        QVERIFY(chooseComboEntry(ledgerBox(dialog), u"共享账"_s));
        QTRY_COMPARE(dialog->chosenLedger(), u"共享账"_s);
        QCOMPARE(dialog->chosenSharedLedgerId(), std::optional<qint64>(writable_));
        QTest::mouseClick(confirmButton(dialog), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            page->conversation().messages().last().content.startsWith(u"✅ 记账成功！已记录 1 笔"_s),
            kConfirmSharedServiceWaitMs);

        QCOMPARE(recordsIn(writable_), 1);
        QCOMPARE(service_.queryValue(u"SELECT amount_micros FROM records WHERE ledger_id = ?"_s, {writable_})
                     .toLongLong(),
                 41'000'000LL);
        QCOMPARE(recordsIn(service_.ledgerIdOf(kConfirmSharedFriend, u"私人"_s)), 0);
        QCOMPARE(recordsIn(readable_), 0);
        QCOMPARE(manager().session()->currentLedger, u"私人"_s);
    }

    // The owner turns the share read-only, or withdraws it, while the friend's table is open on it:
    // the save is refused, the chat says so in the share's own words rather than as a failure to
    // retry, and nothing is stored anywhere.
    void aShareChangedMeanwhileIsNamed_data() {
        QTest::addColumn<bool>("withdrawn");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("said");
        QTest::newRow("read-only")
            << false << u"午饭花了23元"_s
            << u"❌ 记账失败：该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。"_s;
        QTest::newRow("withdrawn")
            << true << u"打车花了18元"_s
            << u"❌ 记账失败：该账本不存在或已取消共享，不能再记账或修改。需要继续记账时，请让账本所有者重新共享。"_s;
    }
    void aShareChangedMeanwhileIsNamed() {
        QFETCH(bool, withdrawn);
        QFETCH(QString, sentence);
        QFETCH(QString, said);
        QCOMPARE(ownerSetsPermission("write"), 1000);
        AiChatPage* page = openAiTab();
        QVERIFY(page);
        RecognizeConfirmDialog* dialog = tableOnTheSharedLedger(page, sentence);
        QVERIFY(dialog);
        QCOMPARE(withdrawn ? ownerWithdrawsTheShare() : ownerSetsPermission("read"), 1000);
        const qsizetype before = page->conversation().messages().size();
        QTest::mouseClick(confirmButton(dialog), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            page->conversation().messages().size() > before && lastMessage(page).startsWith(u"❌"_s),
            kConfirmSharedServiceWaitMs);
        QCOMPARE(lastMessage(page), said);
        // The picture shows the refusal: the chat scrolled to its end, the last row in full.
        page->scrollToBottom();
        QListView* view = page->listView();
        QTRY_VERIFY(view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum() &&
                    view->visualRect(page->model().index(page->model().rowCount() - 1)).bottom() <
                        view->viewport()->height());
        grabAndSave(startedClientWindow(), withdrawn ? u"client_confirm_share_withdrawn.png"_s
                                                     : u"client_confirm_share_read_only.png"_s);
        QCOMPARE(recordsIn(writable_), 1);
        QCOMPARE(recordsIn(service_.ledgerIdOf(kConfirmSharedFriend, u"私人"_s)), 0);
    }
};

MOSS_GUI_TEST(TestClientSharedLedgerConfirm, e2e)
#include "test_client_shared_ledger_confirm.moc"
