/*
 * Drives the customer-service chat page through its widgets and public methods and checks both
 * what it shows and what it sends. Before a test, init signs in on a new test bed, scripts the
 * common service replies and puts fakes in place of the media players, the recorder and the file
 * picker. Most tests then call openWith, which scripts the history, opens the page and waits for
 * the fetch to end, so their checks start from a settled list. Actions that wait for the user are
 * spawned and finished by clicks from the test, while results that arrive through the event loop
 * are polled with the QTRY macros. The fakes must outlive the page, which fixes the order in
 * cleanup.
 */
#include "base/json_util.h"
#include "base/spawn.h"
#include "core/message/cs_conversation.h"
#include "core/recognition/voice_recorder_helper.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_pcm_recorder.h"
#include "support/media_fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/message/cs_chat_list_view.h"
#include "ui/message/customer_service_chat_page.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <limits>

namespace {

const QString kCsChatPagePhone = QStringLiteral("13800138000");
// Ends in the same number as kCsChatPagePhone, as do the profile and web socket paths in init.
// Change them together, or the page asks for paths that have no scripted reply.
const QString kCsChatPageHistory = QStringLiteral("/mosstally/customer_service/messages/13800138000");
const QString kSend = QStringLiteral("/mosstally/customer_service/message/send");
const QString kCsChatPageMarkRead = QStringLiteral("/mosstally/customer_service/message/markRead");

// Builds one record of the scripted history. Fields that a type does not use are still present, as
// an empty string or a zero duration. The time is text such as 2026-12-14 09:00:00.
Json csChatPageItem(qint64 id, const QString& role, const QString& type, const QString& content,
                    const QString& url, int duration, const QString& at) {
    Json object = Json::object();
    object["id"] = id;
    object["role"] = json::str(role);
    object["type"] = json::str(type);
    object["content"] = json::str(content);
    object["url"] = json::str(url);
    object["duration"] = duration;
    object["created_at"] = json::str(at);
    return object;
}

}  // namespace

// The customer-service chat screen against a scripted service, with stand-in players, recorder
// and picker.
class TestCsChatPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    std::unique_ptr<FakeMediaPlayers> players_;
    std::unique_ptr<FakePcmRecorderFactory> recorders_;
    std::unique_ptr<FakeFilePicker> picker_;
    // Refers to the object in picker_, so it must be reset before picker_ is.
    std::unique_ptr<ScopedOverride<FilePicker>> usePicker_;
    // Set by openWith, or by the first-frame test itself. It is not deleted here, and cleanup
    // clears it before the bed closes.
    CustomerServiceChatPage* page_ = nullptr;

    // Address of a media file on the scripted service itself. It falls under the wildcard media
    // route from init, so any name gets a reply, and the page accepts it as a source for voice and
    // video.
    QString media(const QString& name) {
        return bed_->service().baseUrl() + u"/mosstally/media/file/"_qs + name;
    }

    // The reply is scripted before the page exists, because the page asks for its history by
    // itself. Waiting for the request first matters: before it goes out, the conversation might
    // not be fetching yet, and the second wait could pass too early.
    void openWith(const Json& history) {
        bed_->service().on("GET", kCsChatPageHistory, FakeReply::envelope(1000, history));
        page_ = new CustomerServiceChatPage(kCsChatPagePhone, 0, bed_->loginManager());
        QVERIFY(bed_->open(page_));
        QTRY_COMPARE(bed_->service().countOf("GET", kCsChatPageHistory), 1);
        QTRY_VERIFY(!page_->conversation().isFetchingHistory());
    }

    // The cast gives null if the list ever uses another delegate, and pointOf uses the result
    // unchecked.
    CsChatDelegate* delegate() const {
        return qobject_cast<CsChatDelegate*>(page_->listView()->itemDelegate());
    }

    // A point of row `row` that holds `hit`; null when none does.
    std::optional<QPoint> pointOf(int row, CsChatDelegate::Hit hit) const {
        // Finds a target by asking the delegate's own hit test, so the tests hold no pixel
        // positions of their own. The point is in viewport coordinates and can go straight into a
        // mouse event on the viewport.
        QListView* view = page_->listView();
        const QModelIndex index = view->model()->index(row, 0);
        const QRect rect = view->visualRect(index);
        // Samples every third pixel, row by row from the top left, and returns the first match. A
        // target under 3 pixels wide or high can fall between the samples, and an empty rectangle
        // gives no match.
        for (int y = rect.top(); y < rect.bottom(); y += 3)
            for (int x = rect.left(); x < rect.right(); x += 3)
                if (delegate()->hitAt(index, rect, {x, y}) == hit) return QPoint(x, y);
        return std::nullopt;
    }

    // Chooses a row of the open bottom sheet.
    void chooseSheetAction(const QString& text) {
        // Waits for the sheet, since a spawned menu may not have opened yet. The label must match
        // exactly, and a missing one fails with its text in the message.
        [&] {
            QTRY_VERIFY(bed_->find<QWidget>(u"bottomSheet"_qs));
            for (QPushButton* row :
                 bed_->find<QWidget>(u"bottomSheet"_qs)->findChildren<QPushButton*>(u"sheetAction"_qs))
                if (row->text() == text) {
                    // Returns right after the click, so the loop does not go on over the rows of a
                    // sheet that the click may be closing.
                    row->click();
                    return;
                }
            QFAIL(qPrintable(u"no sheet row "_qs + text));
        }();
    }

private slots:
    // Qt Test runs this before each test function. The history and send routes are left out on
    // purpose: each test scripts those to suit its case.
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        bed_->signIn(kCsChatPagePhone);
        bed_->service().on("POST", kCsChatPageMarkRead, FakeReply::envelope(1000, {{"updated", 0}}));
        bed_->service().on("GET", u"/mosstally/user/info/13800138000"_qs,
                           FakeReply::envelope(1000, {{"avatar_url", ""}}));
        bed_->service().onWebSocket(u"/mosstally/ws/customer_service/13800138000"_qs);
        // One body serves every media name, including images and videos. That is enough here,
        // because the tests check only that a downloaded file exists and the fake players supply
        // the state and pictures.
        bed_->service().on("GET", u"/mosstally/media/file/*"_qs, FakeReply::raw("RIFF-voice", "audio/wav"));
        players_ = std::make_unique<FakeMediaPlayers>();
        recorders_ = std::make_unique<FakePcmRecorderFactory>();
        picker_ = std::make_unique<FakeFilePicker>();
        usePicker_ = std::make_unique<ScopedOverride<FilePicker>>(*picker_);
        // The granted state is reached through static calls and would otherwise last from one test
        // to the next. Both microphone tests wait for the notice, which needs a state where
        // nothing has been granted.
        MicPermissionNotice::resetForTesting();
    }
    void cleanup() {
        page_ = nullptr;
        // The bed closes while the players, recorders and picker still exist, so nothing in the
        // page is left using a destroyed fake. The override then goes before the picker it refers
        // to, and the bed itself goes last.
        bed_->close();
        usePicker_.reset();
        picker_.reset();
        recorders_.reset();
        players_.reset();
        bed_.reset();
    }

    // A long history is laid out with estimated text sizes at first; once the texts are measured
    // off the event loop every row has its real height and the list still stands at its end.
    void aLongConversationSettlesToItsMeasuredHeights() {
        Json history = Json::array();
        // Three kinds of text alternate, so that a wrong height estimate shows: a very short one,
        // a sentence long enough to wrap, and an address with no spaces to break at. Row 0 is
        // short, row 1 the sentence, row 2 the address, row 3 short again.
        for (int i = 0; i < 400; ++i) {
            const QString text = i % 3 == 0 ? u"好的"_qs
                                 : i % 3 == 1
                                     ? u"请问在另一台电脑上看不到最新的记录，需要怎么同步？第 %1 条"_qs.arg(i)
                                     : u"https://example.com/a/very/long/address/without/spaces/%1"_qs.arg(i);
            // Ids run from 1 to 400, and even values of i are the user's. The minute is padded to
            // two digits and starts again every 60 rows: i = 7 gives 08:07:00, and i = 67 gives
            // the same.
            history.push_back(csChatPageItem(i + 1, i % 2 ? u"service"_qs : u"user"_qs, u"text"_qs, text, {},
                                             0, u"2026-01-01 08:%1:00"_qs.arg(i % 60, 2, 10, QChar(u'0'))));
        }
        openWith(history);
        QListView* view = page_->listView();
        QTRY_COMPARE(view->model()->rowCount(), 400);
        // Every text measured at once, by a delegate of its own: the heights the rows must end with.
        const auto* model = qobject_cast<const CsChatModel*>(view->model());
        // Shares the model with the page's delegate but keeps its own measurements. The width is
        // read through a callback, so it follows the viewport, for instance when a scroll bar
        // appears and narrows it.
        CsChatDelegate exact({.model = model, .rowWidth = [view] { return view->viewport()->width(); }});
        QScrollBar* bar = view->verticalScrollBar();
        // Polled until true, so it recomputes everything on each call. The largest int as the
        // limit lets the reference delegate measure all 400 rows at once, and a single row of a
        // different height means the list has not settled.
        const auto settled = [&] {
            exact.measureTail(std::numeric_limits<int>::max());
            QStyleOptionViewItem option;
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (view->visualRect(index).height() != exact.sizeHint(option, index).height()) return false;
            }
            // The maximum must be above zero, because a list too short to scroll would otherwise
            // pass with 0 == 0.
            return bar->value() == bar->maximum() && bar->maximum() > 0;
        };
        QTRY_VERIFY(settled());
    }

    // The first frame shows the spinner: the conversation's work starts on the turn after it, and
    // until then the chat is loading, never the empty chat, and nothing has gone to the service.
    void theFirstFrameShowsTheSpinner() {
        bed_->service().on("GET", kCsChatPageHistory, FakeReply::envelope(1000, Json::array()));
        // The window opens without the chat first, so that whatever the bed sends by itself is
        // already in sentBefore and only the chat's requests could raise the count.
        QVERIFY(bed_->open());
        const int sentBefore = bed_->sentCount();
        page_ = bed_->push(new CustomerServiceChatPage(kCsChatPagePhone, 0, bed_->loginManager()));
        // These checks do not wait, and must not: a QTRY macro would run the event loop, which
        // starts the conversation's work and ends the very state under test.
        QVERIFY(page_->isVisible());
        QCOMPARE(page_->findChild<LoadStateStack*>()->state(), LoadStateStack::State::loading);
        QVERIFY(!bed_->find<QLabel>(u"csEmpty"_qs)->isVisible());
        QCOMPARE(bed_->sentCount(), sentBefore);
        // Then it starts: the history is asked for and a new chat shows its welcome.
        QTRY_COMPARE(bed_->service().countOf("GET", kCsChatPageHistory), 1);
        QTRY_VERIFY(page_->conversation().isShowingWelcome());
    }

    // The service's picture, which the header and every service bubble show, reads as the PNG it
    // is without its format being guessed.
    void theServicePictureReads() { QCOMPARE(csServicePicture().size(), QSize(256, 256)); }

    // With no history the page adds its welcome, so the count goes from 1 to 0 on clearing. The
    // welcome does not come back afterwards; the empty text takes its place, and the buttons that
    // need messages disappear while the input stays usable.
    void clearingLeavesTheEmptyChat() {
        openWith(Json::array());
        // A new conversation: the welcome message, the header's chips and the scroll buttons.
        QCOMPARE(page_->conversation().messages().size(), 1);
        QVERIFY(page_->conversation().isShowingWelcome());
        QVERIFY(bed_->find<QPushButton>(u"csClear"_qs)->isVisible());
        QVERIFY(bed_->find<QPushButton>(u"csShare"_qs)->isVisible());
        QVERIFY(bed_->find<QWidget>(u"csFloatButtons"_qs)->isVisible());
        // The header's picture is decoded off the event loop and arrives; not the fallback icon.
        const auto* picture = bed_->find<QLabel>(u"csHeaderPicture"_qs);
        QTRY_VERIFY(!picture->pixmap().isNull());
        QCOMPARE(picture->pixmap().size(), QSize(34, 34));
        QVERIFY(!picture->property("fallback").toBool());
        bed_->find<QPushButton>(u"csClear"_qs)->click();
        QTRY_VERIFY(bed_->find<QPushButton>(u"csClearConfirm"_qs));
        QCOMPARE(bed_->find<QLabel>(u"dialogMessage"_qs)->text(),
                 u"确定要清空所有对话记录吗？此操作不可撤销。"_qs);
        bed_->find<QPushButton>(u"csClearConfirm"_qs)->click();
        QTRY_VERIFY(page_->conversation().messages().isEmpty());
        QTRY_VERIFY(bed_->find<QLabel>(u"csEmpty"_qs)->isVisible());
        QCOMPARE(bed_->find<QLabel>(u"csEmpty"_qs)->text(), u"开始和人工客服对话吧"_qs);
        QVERIFY(!bed_->find<QPushButton>(u"csClear"_qs)->isVisible());
        QVERIFY(!bed_->find<QPushButton>(u"csShare"_qs)->isVisible());
        QVERIFY(!bed_->find<QWidget>(u"csFloatButtons"_qs)->isVisible());
        QVERIFY(bed_->find<QPlainTextEdit>(u"csInput"_qs)->isEnabled());
    }

    // The buttons to the top and to the end sit beside the bubbles: at the list's end the last
    // message is not under them.
    void theScrollButtonsSitBesideTheLastBubble() {
        // Thirty messages are meant to overflow the page. The test waits for a scroll range before
        // it moves to the end, since the bar has nowhere to go until the rows are laid out.
        Json history = Json::array();
        for (int i = 1; i <= 30; ++i)
            history.push_back(csChatPageItem(i, i % 2 ? u"user"_qs : u"service"_qs, u"text"_qs,
                                             u"第 %1 条：这个月的账单怎么导出成表格？"_qs.arg(i), QString(),
                                             0, u"2026-12-14 10:%1:00"_qs.arg(i, 2, 10, QChar(u'0'))));
        openWith(history);
        QListView* view = page_->listView();
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        // The row rectangle is in viewport coordinates and the buttons have their own parent, so
        // both are mapped to the page before they are compared. The full row is used, which is
        // stricter than the painted bubble alone.
        const QRect lastRow = view->visualRect(last).translated(view->viewport()->mapTo(page_, QPoint()));
        auto* buttons = bed_->find<QWidget>(u"csFloatButtons"_qs);
        QVERIFY(buttons->isVisible());
        const QRect placed(buttons->mapTo(page_, QPoint()), buttons->size());
        QVERIFY2(
            !placed.intersects(lastRow),
            qPrintable(
                u"%1,%2 %3x%4"_qs.arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        // Buttons placed outside the page would also miss the last row, so the check above needs
        // this one beside it. Both print the geometry on failure.
        QVERIFY2(page_->rect().contains(placed), qPrintable(u"%1,%2 %3x%4 in %5x%6"_qs.arg(placed.x())
                                                                .arg(placed.y())
                                                                .arg(placed.width())
                                                                .arg(placed.height())
                                                                .arg(page_->width())
                                                                .arg(page_->height())));
        grabAndSave(bed_->window(), u"cs_chat_scroll_buttons.png"_qs);
    }

    void sendingShowsTheLoadingBubbleAndLocksTheInput() {
        openWith(Json::array());
        // The reply is held under a label until the test releases it, which keeps the sending
        // state open long enough to be examined.
        bed_->service().on("POST", kSend, FakeReply::envelope(1000, {{"id", 7}}).held(u"send"_qs));
        auto* input = bed_->find<QPlainTextEdit>(u"csInput"_qs);
        // Blanks alone send nothing and stay in the field.
        input->setPlainText(u"   "_qs);
        bed_->find<QToolButton>(u"csSend"_qs)->click();
        QCOMPARE(input->toPlainText(), u"   "_qs);
        QCOMPARE(bed_->sentCount(kSend), 0);
        // Blanks around a text are trimmed before it is stored: two spaces on each side go in, and
        // the message checked below holds only the two characters.
        input->setPlainText(u"  你好  "_qs);
        bed_->find<QToolButton>(u"csSend"_qs)->click();
        QCOMPARE(input->toPlainText(), QString());
        QAbstractItemModel* model = page_->listView()->model();
        // Three rows are the welcome, the new message and the loading bubble. The bubble is a row
        // of the model only, so the conversation's last message is still the sent text at this
        // point.
        QTRY_COMPARE(model->rowCount(), 3);
        QVERIFY(model->index(2, 0).data(CsChatModel::LoadingRole).toBool());
        QCOMPARE(page_->conversation().messages().last().content, u"你好"_qs);
        QVERIFY(!input->isEnabled());
        QCOMPARE(input->placeholderText(), u"发送中..."_qs);
        QVERIFY(!bed_->find<QToolButton>(u"csSend"_qs)->isEnabled());
        QVERIFY(!bed_->find<QToolButton>(u"csAttach"_qs)->isEnabled());
        // The request must have reached the service before the release, so that there is a held
        // reply to let go. The loading row then leaves, 3 rows become 2, and the id 7 from the
        // reply ends up on the message.
        QTRY_COMPARE(bed_->service().heldCount(u"send"_qs), 1);
        bed_->service().release(u"send"_qs);
        QTRY_COMPARE(model->rowCount(), 2);
        QVERIFY(input->isEnabled());
        QCOMPARE(input->placeholderText(), u"输入消息..."_qs);
        QCOMPARE(page_->conversation().messages().last().serverId, std::optional<qint64>(7));
    }

    void aFailedMessageIsRetriedFromItsMark() {
        openWith(Json::array());
        // The replies are used in order: the first send loses its connection, and the retry
        // succeeds with id 3.
        bed_->service().onSequence("POST", kSend,
                                   {FakeReply::dropped(), FakeReply::envelope(1000, {{"id", 3}})});
        bed_->find<QPlainTextEdit>(u"csInput"_qs)->setPlainText(u"在吗"_qs);
        bed_->find<QToolButton>(u"csSend"_qs)->click();
        QTRY_VERIFY(page_->conversation().messages().last().failed);
        QTRY_COMPARE(bed_->toastText(), u"网络异常，请稍后重试"_qs);
        // Row 0 is the welcome, so the failed message is row 1.
        const std::optional<QPoint> mark = pointOf(1, CsChatDelegate::Hit::retry);
        QVERIFY(mark);
        // Held over, the mark says what a click does.
        QWidget* viewport = page_->listView()->viewport();
        // The tooltip event is sent directly, which spares the test the real hover delay. It
        // carries the point twice, in viewport and in screen coordinates.
        QHelpEvent hover(QEvent::ToolTip, *mark, viewport->mapToGlobal(*mark));
        QApplication::sendEvent(viewport, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), u"发送失败，点击重试"_qs);
        grabAndSave(bed_->window(), u"cs_chat_failed_tooltip.png"_qs);
        // The tooltip is hidden before the click, so it is not left over the mark. The retry
        // reuses the failed message: the last one gets its id, loses the failed flag, and its mark
        // can no longer be hit.
        QToolTip::hideText();
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, *mark);
        QTRY_COMPARE(page_->conversation().messages().last().serverId, std::optional<qint64>(3));
        QVERIFY(!page_->conversation().messages().last().failed);
        QVERIFY(!pointOf(1, CsChatDelegate::Hit::retry));
    }

    void menuCopiesSelectsAndDeletes() {
        Json history = Json::array();
        history.push_back(csChatPageItem(1, u"service"_qs, u"image"_qs, QString(), media(u"1"_qs), 0,
                                         u"2026-12-14 09:00:00"_qs));
        history.push_back(csChatPageItem(2, u"service"_qs, u"text"_qs, u"第二条"_qs, QString(), 0,
                                         u"2026-12-14 09:01:00"_qs));
        history.push_back(csChatPageItem(3, u"service"_qs, u"text"_qs, u"第三条"_qs, QString(), 0,
                                         u"2026-12-14 09:02:00"_qs));
        openWith(history);
        QCOMPARE(page_->conversation().messages().size(), 3);

        // Spawned and not awaited, because the menu waits for a choice that this same function has
        // to make.
        spawn(page_->showMessageMenu(0), u"test"_qs);
        QTRY_VERIFY(bed_->find<QWidget>(u"bottomSheet"_qs));
        QStringList rows;
        for (QPushButton* row :
             bed_->find<QWidget>(u"bottomSheet"_qs)->findChildren<QPushButton*>(u"sheetAction"_qs))
            rows << row->text();
        QCOMPARE(rows, (QStringList{"复制", "选择文字", "多选", "分享", "删除"}));
        chooseSheetAction(u"复制"_qs);
        // An image has no text of its own, so copying it puts a placeholder on the clipboard.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"[图片消息]"_qs);
        QTRY_COMPARE(bed_->toastText(), u"已复制到剪贴板"_qs);

        spawn(page_->showMessageMenu(1), u"test"_qs);
        chooseSheetAction(u"选择文字"_qs);
        QTRY_VERIFY(bed_->find<QPlainTextEdit>(u"selectableText"_qs));
        QCOMPARE(bed_->find<QPlainTextEdit>(u"selectableText"_qs)->toPlainText(), u"第二条"_qs);
        bed_->find<QPushButton>(u"selectableTextClose"_qs)->click();
        QTRY_VERIFY(!bed_->find<QPlainTextEdit>(u"selectableText"_qs));

        // "删除" in the menu removes at once.
        spawn(page_->showMessageMenu(2), u"test"_qs);
        chooseSheetAction(u"删除"_qs);
        QTRY_COMPARE(page_->conversation().messages().size(), 2);
        QCOMPARE(page_->conversation().messages().last().content, u"第二条"_qs);
        // No confirmation appears on this path, unlike the swipe in the next test. Row 2 was the
        // third message, so the second is now the last.
        QVERIFY(!bed_->find<QPushButton>(u"dialogConfirm"_qs));
    }

    void swipingAsksBeforeDeleting() {
        Json history = Json::array();
        history.push_back(csChatPageItem(1, u"service"_qs, u"text"_qs, u"要删的"_qs, QString(), 0,
                                         u"2026-12-14 09:00:00"_qs));
        openWith(history);
        QListView* view = page_->listView();
        const QRect row = view->visualRect(view->model()->index(0, 0));
        const QPoint from = row.center();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        // The drag goes in twelve steps of 10 pixels, up to 120, so the view receives a series of
        // moves as from a real pointer and not a single jump.
        for (int dx = 10; dx <= 120; dx += 10) QTest::mouseMove(view->viewport(), from + QPoint(dx, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from + QPoint(120, 0));
        QTRY_VERIFY(bed_->find<QLabel>(u"dialogMessage"_qs));
        QCOMPARE(bed_->find<QLabel>(u"dialogMessage"_qs)->text(), u"确定要删除这条消息吗？"_qs);
        // The message must still be there while the dialog is open; only the confirm button
        // removes it.
        QCOMPARE(page_->conversation().messages().size(), 1);
        bed_->find<QPushButton>(u"dialogConfirm"_qs)->click();
        QTRY_VERIFY(page_->conversation().messages().isEmpty());
    }

    void selectionModeComesAndGoes() {
        Json history = Json::array();
        history.push_back(
            csChatPageItem(1, u"service"_qs, u"text"_qs, u"一"_qs, QString(), 0, u"2026-12-14 09:00:00"_qs));
        history.push_back(
            csChatPageItem(2, u"user"_qs, u"text"_qs, u"二"_qs, QString(), 0, u"2026-12-14 09:01:00"_qs));
        openWith(history);
        // Entering through the menu selects the row it was opened on, so the mode starts with one
        // message, index 1, already chosen.
        spawn(page_->showMessageMenu(1), u"test"_qs);
        chooseSheetAction(u"多选"_qs);
        QTRY_VERIFY(page_->isSelectionMode());
        QCOMPARE(bed_->find<QLabel>(u"csTitle"_qs)->text(), u"已选 1 条"_qs);
        QVERIFY(bed_->find<QWidget>(u"csSelectionBar"_qs)->isVisible());
        QVERIFY(bed_->find<QPushButton>(u"csSelectionCancel"_qs)->isVisible());
        QVERIFY(!bed_->find<QPushButton>(u"csClear"_qs)->isVisible());
        QVERIFY(!bed_->find<QWidget>(u"csFloatButtons"_qs)->isVisible());
        // A tap on a bubble toggles it; the last one off ends the mode.
        const std::optional<QPoint> first = pointOf(0, CsChatDelegate::Hit::bubble);
        QVERIFY(first);
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, *first);
        QTRY_COMPARE(page_->selectedIndices(), (QSet<int>{0, 1}));
        QCOMPARE(bed_->find<QLabel>(u"csTitle"_qs)->text(), u"已选 2 条"_qs);
        // Taking off index 0 leaves one selected and the mode on. Taking off index 1 empties the
        // set, which restores the normal title and input bar without the cancel button.
        page_->toggleSelection(0);
        page_->toggleSelection(1);
        QVERIFY(!page_->isSelectionMode());
        QCOMPARE(bed_->find<QLabel>(u"csTitle"_qs)->text(), u"人工客服"_qs);
        QVERIFY(bed_->find<QWidget>(u"csInputBar"_qs)->isVisible());
        // "取消" empties the set.
        page_->enterSelection(0);
        bed_->find<QPushButton>(u"csSelectionCancel"_qs)->click();
        QVERIFY(!page_->isSelectionMode());
        QVERIFY(page_->selectedIndices().isEmpty());
    }

    void voiceMessagesPlayOneAtATime() {
        Json history = Json::array();
        history.push_back(csChatPageItem(1, u"service"_qs, u"voice"_qs, u"不显示"_qs, media(u"1"_qs), 12,
                                         u"2026-12-14 09:00:00"_qs));
        history.push_back(csChatPageItem(2, u"service"_qs, u"voice"_qs, QString(), media(u"2"_qs), 0,
                                         u"2026-12-14 09:01:00"_qs));
        openWith(history);
        // Playback is tied to a message's key and not its row, so the keys are taken up front and
        // stay usable while the list changes. A playing key of 0 means that nothing plays.
        const quint64 first = page_->conversation().messages()[0].key;
        const quint64 second = page_->conversation().messages()[1].key;
        awaitTask(page_->togglePlayVoice(first));
        // The key is set as soon as the file has been handed to the player, before the player is
        // ready. Sound starts only after becomeReady, so the two are checked separately.
        QCOMPARE(page_->playingKey(), first);
        FakeMediaPlayer* player = players_->last();
        QVERIFY(player);
        QVERIFY(QFile::exists(player->opened));
        player->becomeReady();
        QVERIFY(player->playing);
        // The same again pauses.
        awaitTask(page_->togglePlayVoice(first));
        QCOMPARE(page_->playingKey(), 0u);
        QVERIFY(!player->playing);
        // Another one stops the first and plays the second.
        awaitTask(page_->togglePlayVoice(first));
        FakeMediaPlayer* firstPlayer = players_->last();
        firstPlayer->becomeReady();
        awaitTask(page_->togglePlayVoice(second));
        QCOMPARE(page_->playingKey(), second);
        // Three starts so far, the first message twice and the second once, each expected to have
        // made a player. The latest is therefore fetched again after every start.
        QVERIFY(players_->made.size() >= 3);
        FakeMediaPlayer* secondPlayer = players_->last();
        secondPlayer->becomeReady();
        QVERIFY(secondPlayer->playing);
        // Its end clears the mark.
        secondPlayer->durationMs = 1000;
        secondPlayer->positionMs = 1000;
        secondPlayer->pause();
        QCOMPARE(page_->playingKey(), 0u);

        // Deleting the message that plays stops it.
        awaitTask(page_->togglePlayVoice(first));
        FakeMediaPlayer* again = players_->last();
        again->becomeReady();
        page_->deleteMessage(first);
        QCOMPARE(page_->playingKey(), 0u);
        QCOMPARE(page_->conversation().messages().size(), 1);
    }

    // A video bubble shows the first frame of its video, in the video's shape; a service video off
    // the trusted host opens nothing and stays the dark box.
    void videoBubblesShowTheirFirstFrame() {
        Json history = Json::array();
        history.push_back(csChatPageItem(1, u"user"_qs, u"video"_qs, QString(), media(u"9"_qs), 0,
                                         u"2026-12-11 09:30:00"_qs));
        history.push_back(csChatPageItem(2, u"service"_qs, u"video"_qs, QString(),
                                         u"https://elsewhere.example/v.mp4"_qs, 0,
                                         u"2026-12-11 09:31:00"_qs));
        openWith(history);
        QListView* view = page_->listView();
        // Two videos are listed but only one player may be made, the one for the file on the
        // service's own address.
        QTRY_COMPARE(players_->made.size(), 1);
        FakeMediaPlayer* player = players_->last();
        QVERIFY(QFile::exists(player->opened));
        // Taken before the size is known, so it is the row height with the default box. Adding 120
        // to it later leaves out the row's margins and time label, whatever they measure.
        const int before = view->visualRect(view->model()->index(0, 0)).height();
        QVERIFY(pointOf(0, CsChatDelegate::Hit::video));
        // The reported size and the picture share one shape, 1080 by 1920 and 108 by 192, both 9
        // to 16. The picture is small because only its proportions matter here.
        player->size = QSize(1080, 1920);
        player->picture = QImage(QSize(108, 192), QImage::Format_RGB32);
        player->picture.fill(Qt::darkCyan);
        player->becomeReady();
        // Tall: 240 high instead of the 120 of an unknown video.
        QTRY_COMPARE(view->visualRect(view->model()->index(0, 0)).height(), before + 120);
        // The entry turns null once the player is destroyed, which shows that it is kept only
        // until its frame has been taken.
        QTRY_VERIFY(players_->made.at(0).isNull());
        // A few turns of the event loop give a late player for the second video the chance to
        // appear before the count is checked again.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCOMPARE(players_->made.size(), 1);
        QVERIFY(pointOf(1, CsChatDelegate::Hit::video));
    }

    // The voice address here is a local path and not one of the service's. The task still
    // completes, but it makes no player, sets no playing key and only shows the failure toast.
    void untrustedServiceVoiceOpensNoFile() {
        Json history = Json::array();
        history.push_back(csChatPageItem(1, u"service"_qs, u"voice"_qs, QString(), u"/home/u/secret.wav"_qs,
                                         3, u"2026-12-14 09:00:00"_qs));
        openWith(history);
        awaitTask(page_->togglePlayVoice(page_->conversation().messages()[0].key));
        QVERIFY(players_->made.isEmpty());
        QCOMPARE(page_->playingKey(), 0u);
        QTRY_COMPARE(bed_->toastText(), u"语音播放失败"_qs);
    }

    void pickerFailureIsTold() {
        openWith(Json::array());
        // Set before the picker is used. The fake still records the file types it was asked for,
        // so the image filter can be checked even though the choice fails, and the single message
        // left is the welcome.
        picker_->failure = u"no dialog"_qs;
        spawn(page_->pickMedia(), u"test"_qs);
        chooseSheetAction(u"从相册选择图片"_qs);
        QTRY_COMPARE(bed_->toastText(), u"选择文件失败，请检查相册权限"_qs);
        QCOMPARE(picker_->types.extensions, (QStringList{"png", "jpg", "jpeg", "gif", "webp", "bmp"}));
        QCOMPARE(page_->conversation().messages().size(), 1);
    }

    void refusedMicrophoneIsTold() {
        openWith(Json::array());
        // The refusal comes from the device, after the user has accepted the page's own notice.
        // Text input must stay usable, since the toast points the user to it.
        recorders_->mic->available = false;
        spawn(page_->startVoiceRecording(), u"test"_qs);
        QTRY_VERIFY(bed_->find<QPushButton>(u"micNoticeAllow"_qs));
        bed_->find<QPushButton>(u"micNoticeAllow"_qs)->click();
        QTRY_COMPARE(bed_->toastText(), u"未获得麦克风权限，暂时不能发送语音，可继续用文字沟通"_qs);
        QVERIFY(recorders_->mic->started.isEmpty());
        QVERIFY(bed_->find<QPlainTextEdit>(u"csInput"_qs)->isEnabled());
    }

    // Covers a stop that overtakes its start: the start is still waiting on the notice when the
    // button is let go. Accepting the notice later is remembered as granted, but the ended press
    // must not begin a recording or add a message.
    void releasedBeforeTheRecorderStartedRecordsNothing() {
        openWith(Json::array());
        spawn(page_->startVoiceRecording(), u"test"_qs);
        QTRY_VERIFY(bed_->find<QPushButton>(u"micNoticeAllow"_qs));
        // Let go while the notice asks.
        awaitTask(page_->stopVoiceRecording());
        bed_->find<QPushButton>(u"micNoticeAllow"_qs)->click();
        // Waits for the grant first, so the checks below run after the notice has been answered
        // and not while the start is still held up by it.
        QTRY_VERIFY(MicPermissionNotice::granted());
        QVERIFY(recorders_->mic->started.isEmpty());
        QVERIFY(!page_->isRecording());
        QCOMPARE(page_->conversation().messages().size(), 1);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
MOSS_GUI_TEST(TestCsChatPage, ui)

#include "test_cs_chat_page.moc"
