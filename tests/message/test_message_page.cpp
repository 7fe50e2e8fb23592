/*
 * Opens the message page in a test window against a fake service and works it with mouse, wheel
 * and key events. openWith() registers the replies, opens the page and waits for its first
 * requests, so that a test starts from a known state and can count from there. Results are read
 * from widgets found by object name, from recorded requests, toasts and log lines, and from
 * lowered_, which gathers the amounts the page passes to its callback. For links into account
 * pages, the page factories are replaced by ones that record their arguments in opened_.
 */
#include "core/message/message_list.h"
#include "platform/system_shell.h"
#include "support/await_task.h"
#include "support/calendar_clicks.h"
#include "support/device_fakes.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/list_swipe_to_delete.h"
#include "ui/kit/navigator.h"
#include "ui/message/message_list_view.h"
#include "ui/message/message_page.h"
#include "ui/shell/main_window.h"
#include "ui/ports/acct_pages.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kMessagePagePhone = QStringLiteral("13800138000");
const QString kMessagePageListPath = QStringLiteral("/mosstally/message/list/13800138000");
const QString kMessagePageCsCount = QStringLiteral("/mosstally/customer_service/unread/count/13800138000");

// Each pair is an id and its is_read value. Titles are made from the id and the order of the rows
// is kept, so row 0 of the view is the first pair as long as no filter holds.
Json messagePageMessages(std::initializer_list<std::pair<qint64, int>> rows) {
    Json list = Json::array();
    for (const auto& [id, read] : rows) {
        Json m = Json::object();
        m["id"] = id;
        m["title"] = json::str(QStringLiteral("消息%1").arg(id));
        m["content"] = "本月账单已生成，请查看。";
        m["created_at"] = "2026-12-01 09:00:00";
        m["is_read"] = read;
        list.push_back(std::move(m));
    }
    return list;
}

FakeReply csCount(int count) {
    Json data = Json::object();
    data["count"] = count;
    return FakeReply::envelope(1000, data);
}

}  // namespace

// The message tab against the fake service: taps, reading all, deleting by a sideways drag and by
// read state, selection mode, the customer-service badge and its chat, pull to refresh.
class TestMessagePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set when a test opens its page. Nothing here deletes the page: open() takes it, and
    // cleanup() only forgets the pointer before the bed goes.
    MessagePage* page_ = nullptr;
    // Amounts in the order they came. An empty list means the callback was not called at all,
    // which is not the same as an entry of 0.
    QList<int> lowered_;

    void openWith(const Json& rows, int csUnread = 0) {
        // Both replies are registered before the page exists, because it asks for them on its own
        // when it opens.
        bed_->service().on("GET", kMessagePageListPath, FakeReply::envelope(1000, rows));
        bed_->service().on("GET", kMessagePageCsCount, csCount(csUnread));
        page_ = new MessagePage(kMessagePagePhone, 0, bed_->loginManager(), [this](int n) { lowered_ << n; });
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!page_->list().isLoading());
        // This waits for the request only, not until its answer has been taken in, so tests that
        // look at the badge or the count still have to poll. Afterwards the list and the count
        // have each been asked for once.
        QTRY_COMPARE(bed_->service().countOf("GET", kMessagePageCsCount), 1);
    }
    // The row is a row of the view, counted after filtering, and not a position in the message
    // list. The point is in viewport coordinates, which is what the mouse events below need.
    QPoint rowCentre(int row) const {
        QListView* view = page_->listView();
        return view->visualRect(view->model()->index(row, 0)).center();
    }
    void click(int row) {
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, rowCentre(row));
    }
    // Sends the whole drag in steps of 10 pixels without going back to the event loop, so whatever
    // it starts can be checked right after the call. A distance of 40 gives moves at 10, 20, 30
    // and 40 and a release at 40, which is too short to delete; 90 is enough.
    void dragLeft(int row, int distance) {
        QWidget* viewport = page_->listView()->viewport();
        const QPoint start = rowCentre(row);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // As in a real drag, a move names no button of its own but reports the left one as held;
        // without the held button it would be mere hovering.
        for (int dx = 10; dx <= distance; dx += 10)
            send(QEvent::MouseMove, start - QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start - QPoint(distance, 0), Qt::LeftButton, Qt::NoButton);
    }
    // Waits for a dialog first, so it can be called right after the step that opens one, and
    // returns only once the dialog is closed.
    void answerDialog(bool confirm) {
        QTRY_VERIFY(bed_->find<AppDialog>());
        auto* button = bed_->find<QPushButton>(confirm ? QStringLiteral("dialogConfirm") : QStringLiteral("dialogCancel"));
        QVERIFY(button);
        button->click();
        // A closed dialog may still exist for a moment until it is destroyed, so either "gone" or
        // "closed" ends the wait.
        QTRY_VERIFY(!bed_->find<AppDialog>() || bed_->find<AppDialog>()->isClosed());
    }
    // Counts the rows of the view's model, so messages hidden by a filter are left out.
    int visibleRows() const { return page_->listView()->model()->rowCount(); }

private slots:
    void init() {
        bed_.emplace();
        bed_->signIn(kMessagePagePhone);
        lowered_.clear();
        // opened_ is declared further down with the tests of the links. Like lowered_, it belongs
        // to the one object that serves all tests and has to be emptied each time.
        opened_.clear();
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void aTapMarksReadBeforeTheLinkOpens() {
        openWith(messagePageMessages({{1, 0}, {2, 1}}));
        // The reply is held to make the order visible: the tap lowers the badge at once, but the
        // message opens only after the service has answered.
        bed_->service().on("POST", MessageList::kMarkReadPath, FakeReply::envelope(1000).held(QStringLiteral("read")));
        QSignalSpy opened(page_, &MessagePage::messageOpened);
        click(0);
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("read")), 1);
        QCOMPARE(lowered_, QList<int>{1});
        QCOMPARE(opened.size(), 0);
        bed_->service().release(QStringLiteral("read"));
        QTRY_COMPARE(opened.size(), 1);
        // The signal carries the id of the message, not its row: row 0 is id 1.
        QCOMPARE(opened[0][0].toLongLong(), 1);
        // A read message sends nothing and opens at once.
        click(1);
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened[1][0].toLongLong(), 2);
        QCOMPARE(bed_->service().countOf("POST", MessageList::kMarkReadPath), 1);
        QCOMPARE(lowered_, QList<int>{1});
    }

    void markAllSendsOneRequestPerId() {
        openWith(messagePageMessages({{1, 0}, {2, 1}, {3, 0}}));
        auto* markAll = bed_->find<QPushButton>(QStringLiteral("messageMarkAll"));
        QVERIFY(markAll->isVisible());
        bed_->service().on("POST", MessageList::kMarkReadPath, FakeReply::envelope(1000));
        markAll->click();
        // There is no wait before these two checks: the badge and the button change with the
        // click, ahead of any reply.
        QCOMPARE(lowered_, QList<int>{2});
        QVERIFY(!markAll->isVisible());
        // Three requests for three messages, although message 2 was already read: the receipts go
        // by id, while the amount above counts only the two unread.
        QTRY_COMPARE(bed_->service().countOf("POST", MessageList::kMarkReadPath), 3);
    }

    // The last column is the number of rows left out of two. A refusal and a lost connection both
    // keep the row and show a toast; success shows none.
    void swipeDeletes_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("rows");
        QTest::newRow("ok") << FakeReply::envelope(1000) << QString() << 1;
        QTest::newRow("refused") << FakeReply::envelope(5999) << QStringLiteral("未知错误") << 2;
        QTest::newRow("failed") << FakeReply::dropped() << QStringLiteral("网络连接失败，请检查网络后重试") << 2;
    }
    void swipeDeletes() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(int, rows);
        openWith(messagePageMessages({{1, 0}, {2, 1}}));
        bed_->service().on("POST", MessageList::kDeletePath, reply);
        // A short drag slides back and asks nothing.
        dragLeft(0, 40);
        QVERIFY(!bed_->find<AppDialog>());
        auto* swipe = page_->findChild<ListSwipeToDelete*>();
        // The check has to follow the drag directly, while the row is still on its way back.
        QVERIFY(swipe->isSnappingBack());
        // A drag while the row slides back is ignored.
        dragLeft(0, 90);
        QVERIFY(!bed_->find<AppDialog>());
        // The next drag would be ignored as well if it began before the row has come to rest.
        QTRY_VERIFY(!swipe->isSnappingBack());
        dragLeft(0, 90);
        QTRY_VERIFY(bed_->find<AppDialog>());
        QCOMPARE(bed_->find<AppDialog>()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("删除消息"));
        QCOMPARE(bed_->find<AppDialog>()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除这条消息吗？"));
        answerDialog(true);
        QTRY_COMPARE(bed_->service().countOf("POST", MessageList::kDeletePath), 1);
        // For the failing replies the row count is 2 from the start, so it is the toast below that
        // shows the answer has arrived.
        QTRY_COMPARE(visibleRows(), rows);
        if (toast.isEmpty()) {
            // Row 0 is the unread message 1, so its removal lowers the badge by 1.
            QCOMPARE(lowered_, QList<int>{1});
        } else {
            QTRY_COMPARE(bed_->toastText(), toast);
            QVERIFY(lowered_.isEmpty());
        }
    }

    void cancellingTheSwipeDeletesNothing() {
        openWith(messagePageMessages({{1, 0}}));
        // 90 pixels is enough to bring up the question, so the Cancel button is the only thing
        // that keeps the message.
        dragLeft(0, 90);
        answerDialog(false);
        QCOMPARE(bed_->service().countOf("POST", MessageList::kDeletePath), 0);
        QCOMPARE(visibleRows(), 1);
    }

    void deletionByReadStateIsSingleFlightWithItsLayer() {
        openWith(messagePageMessages({{1, 0}, {2, 1}, {3, 0}}));
        Json data = Json::object();
        data["deleted_count"] = 2;
        bed_->service().on("POST", MessageList::kDeleteAllPath,
                           FakeReply::envelope(1000, data).held(QStringLiteral("bulk")));
        // The task is kept rather than awaited, because it cannot finish before the dialog has
        // been answered and the held reply released.
        auto first = page_->deleteMessagesByReadState(true);
        QTRY_VERIFY(bed_->find<AppDialog>());
        QCOMPARE(bed_->find<AppDialog>()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除全部 2 条未读消息吗？删除后不可恢复。"));
        answerDialog(true);
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("bulk")), 1);
        QVERIFY(bed_->find<QWidget>(QStringLiteral("messageBulkLayer"))->isVisible());
        // A second one asks nothing and sends nothing.
        awaitTask(page_->deleteMessagesByReadState(false));
        // The first dialog may not have been destroyed yet, so a closed one is accepted; only an
        // open dialog would mean that the second call had asked.
        QVERIFY(!bed_->find<AppDialog>() || bed_->find<AppDialog>()->isClosed());
        bed_->service().release(QStringLiteral("bulk"));
        awaitTask(std::move(first));
        QCOMPARE(bed_->service().countOf("POST", MessageList::kDeleteAllPath), 1);
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageBulkLayer"))->isVisible());
        // Messages 1 and 3 are gone and the read message 2 stays. The reported count of 2 agrees
        // with the local one, so the tip and the badge show the same number.
        QCOMPARE(visibleRows(), 1);
        QCOMPARE(lowered_, QList<int>{2});
        QCOMPARE(bed_->toastText(), QStringLiteral("已删除 2 条未读消息"));
        // None left of that state: a tip, no dialog.
        awaitTask(page_->deleteMessagesByReadState(true));
        QCOMPARE(bed_->toastText(), QStringLiteral("没有未读消息"));
        QVERIFY(!bed_->find<AppDialog>() || bed_->find<AppDialog>()->isClosed());
    }

    void selectionModeAndAReloadLeavingIt() {
        openWith(messagePageMessages({{1, 0}, {2, 1}, {3, 1}}));
        auto* bar = bed_->find<QWidget>(QStringLiteral("messageSelectionBar"));
        auto* title = bed_->find<QLabel>(QStringLiteral("messageTitle"));
        QVERIFY(!bar->isVisible());
        // Selection starts with the message at position 1 already chosen, which is why the title
        // says one is selected.
        page_->enterSelection(1);
        QVERIFY(bar->isVisible());
        QCOMPARE(title->text(), QStringLiteral("已选 1 条"));
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageScrollButtons"))->isVisible());
        QVERIFY(!bed_->find<QToolButton>(QStringLiteral("messageCustomerService"))->isVisible());
        // Taps toggle; no receipt goes out.
        click(2);
        QCOMPARE(page_->selectedIndices(), (QSet<int>{1, 2}));
        QCOMPARE(title->text(), QStringLiteral("已选 2 条"));
        click(1);
        // Position 1 was taken out by the click before and 2 by this one. Removing the last
        // selected message ends the mode; no button is needed.
        click(2);
        QVERIFY(!page_->isSelectionMode());
        QVERIFY(!bar->isVisible());
        QCOMPARE(bed_->service().countOf("POST", MessageList::kMarkReadPath), 0);
        // A swipe does nothing in selection mode.
        page_->enterSelection(0);
        dragLeft(0, 90);
        // The same drag of 90 pixels opens the delete dialog outside selection mode, as the swipe
        // tests show.
        QVERIFY(!bed_->find<AppDialog>());
        // A successful reload leaves it; the same tick reloads nothing.
        page_->setRefreshTick(0);
        // The page was made with tick 0, so setting 0 again is no change and the count stays at
        // the one request of the first load.
        QCOMPARE(bed_->service().countOf("GET", kMessagePageListPath), 1);
        page_->setRefreshTick(1);
        QTRY_COMPARE(bed_->service().countOf("GET", kMessagePageListPath), 2);
        QTRY_VERIFY(!page_->isSelectionMode());
        QVERIFY(!bar->isVisible());
        // A new tick asks for the customer-service count again as well, not just for the messages.
        QTRY_COMPARE(bed_->service().countOf("GET", kMessagePageCsCount), 2);
    }

    // An empty badge text stands for a hidden label. 99 and 100 are the two sides of the limit
    // where the number turns into "99+".
    void customerServiceBadge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("250") << 250 << QStringLiteral("99+");
    }
    void customerServiceBadge() {
        QFETCH(int, count);
        QFETCH(QString, badge);
        openWith(messagePageMessages({{1, 1}}), count);
        auto* label = bed_->find<QLabel>(QStringLiteral("messageCsBadge"));
        // openWith() has waited for the count's request but not for its effect, so the label is
        // polled.
        QTRY_COMPARE(label->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty()) QCOMPARE(label->text(), badge);
        // Every message read: no 「全部标为已读」.
        QVERIFY(!bed_->find<QPushButton>(QStringLiteral("messageMarkAll"))->isVisible());
    }

    void closingTheChatLowersTheBadgeByWhatWasRead() {
        openWith(messagePageMessages({{1, 1}}), 5);
        // The count of 5 has to be in place before the chat opens, because the badge is lowered by
        // the difference between before and after.
        QTRY_COMPARE(page_->list().csUnreadCount(), 5);
        // The reply for the time after the chat is registered beforehand, because the page asks
        // again by itself once the chat is closed: 5 before and 0 after lowers by 5.
        bed_->service().on("GET", kMessagePageCsCount, csCount(0));
        bed_->find<QToolButton>(QStringLiteral("messageCustomerService"))->click();
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("customerServiceChatPage")));
        bed_->navigator()->pop();
        QTRY_COMPARE(lowered_, QList<int>{5});
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("messageCsBadge"))->isVisible(), false);
        // A count that rose lowers nothing.
        bed_->service().on("GET", kMessagePageCsCount, csCount(3));
        bed_->find<QToolButton>(QStringLiteral("messageCustomerService"))->click();
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("customerServiceChatPage")));
        bed_->navigator()->pop();
        // Waiting until the new count has been taken in makes the next check mean something: 0 has
        // risen to 3 and lowered_ still holds only the earlier 5.
        QTRY_COMPARE(page_->list().csUnreadCount(), 3);
        QCOMPARE(lowered_, QList<int>{5});
    }

    void theEmptyViewPullsToRefresh() {
        openWith(Json::array());
        auto* body = bed_->find<QStackedWidget>(QStringLiteral("messageBody"));
        QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("messageEmpty"));
        QVERIFY(!bed_->find<QPushButton>(QStringLiteral("messageMarkAll"))->isVisible());
        bed_->service().on("GET", kMessagePageListPath,
                           FakeReply::envelope(1000, messagePageMessages({{4, 0}})));
        // Kept in a variable because the stack switches to the list after the reload, and the test
        // then checks that this very widget is hidden.
        QWidget* empty = body->currentWidget();
        for (int i = 0; i < 3; ++i) {
            const QPointF at(empty->width() / 2.0, 40);
            // An angle delta of 120 is one notch of an ordinary mouse wheel, here turned upwards,
            // and the event has no scroll phase, as a wheel without one reports it. Three notches
            // in a row add up to the pull.
            QWheelEvent event(at, empty->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(empty, &event);
        }
        QTRY_COMPARE(visibleRows(), 1);
        QVERIFY(page_->listView()->isVisible());
        QVERIFY(!empty->isVisible());
        // The first load and one reload: the three notches together start a single request, not
        // one each.
        QCOMPARE(bed_->service().countOf("GET", kMessagePageListPath), 2);
    }

    void whileLoadingOnlyTheSpinnerShows() {
        // openWith() cannot be used here, because it waits for the load to end, and the reply is
        // held so that the loading state lasts.
        bed_->service().on(
            "GET", kMessagePageListPath,
            FakeReply::envelope(1000, messagePageMessages({{1, 0}})).held(QStringLiteral("list")));
        bed_->service().on("GET", kMessagePageCsCount, csCount(0));
        page_ = new MessagePage(kMessagePagePhone, 0, bed_->loginManager(), [](int) {});
        QVERIFY(bed_->open(page_));
        auto* body = bed_->find<QStackedWidget>(QStringLiteral("messageBody"));
        QCOMPARE(body->currentIndex(), 0);
        QAction* refresh = page_->findChild<QAction*>(QStringLiteral("messageRefresh"));
        // Refreshing is disabled while a load runs and comes back with the rows at the end of the
        // test.
        QVERIFY(!refresh->isEnabled());
        QTRY_COMPARE(bed_->service().heldCount(QStringLiteral("list")), 1);
        bed_->service().release(QStringLiteral("list"));
        QTRY_COMPARE(visibleRows(), 1);
        QVERIFY(refresh->isEnabled());
    }

    // Ids run from 1 in row order, so position 0 is id 1. A null title leaves the key out
    // altogether. Every message is read, so taps send no receipts and "mark all" stays hidden
    // unless a test changes a row.
    Json titled(std::initializer_list<std::pair<const char*, const char*>> rows) {
        Json list = Json::array();
        qint64 id = 0;
        for (const auto& [title, created] : rows) {
            Json m = Json::object();
            m["id"] = ++id;
            if (title) m["title"] = title;
            m["content"] = "正文";
            m["created_at"] = created;
            m["is_read"] = 1;
            list.push_back(std::move(m));
        }
        return list;
    }

    void titleSheetFiltersByExactTitles() {
        openWith(titled({{"账单", "2026-03-01"}, {"提醒", "2026-03-02"}, {"账单", "2026-03-03"}, {nullptr, "2026-03-04"}}));
        auto* chip = bed_->find<QPushButton>(QStringLiteral("messageTitleFilter"));
        QCOMPARE(chip->property("chipLabel").toString(), QStringLiteral("按标题"));
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageClearFilters"))->isVisible());
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        auto* sheet = bed_->find<AppDialog>(QStringLiteral("messageTitleSheet"));
        // Four messages give three options: the title that appears twice is offered once, and the
        // message without a title gets an entry of its own, here number 2.
        QCOMPARE(sheet->findChildren<QCheckBox*>().size(), 3);
        QCOMPARE(sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption2"))->text(), QStringLiteral("（无标题）"));
        auto* toggle = sheet->findChild<QPushButton*>(QStringLiteral("messageTitleToggleAll"));
        auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("dialogConfirm"));
        QCOMPARE(toggle->text(), QStringLiteral("全选"));
        // Nothing ticked means no filter, hence "all titles". Ticking all three by hand is worded
        // differently, as three titles.
        QCOMPARE(confirm->text(), QStringLiteral("确定（全部标题）"));
        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("清空"));
        QCOMPARE(confirm->text(), QStringLiteral("确定（3 个标题）"));
        toggle->click();
        QCOMPARE(confirm->text(), QStringLiteral("确定（全部标题）"));
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption0"))->click();
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption2"))->click();
        QCOMPARE(confirm->text(), QStringLiteral("确定（2 个标题）"));
        confirm->click();
        QTRY_COMPARE(page_->selectedTitles(), (QSet<QString>{QStringLiteral("账单"), QString()}));
        // Options 0 and 2 are ticked. The repeated title matches positions 0 and 2 and the missing
        // title matches 3, so only position 1 is hidden, which gives 3 of 4.
        QCOMPARE(page_->visibleIndices(), (QList<int>{0, 2, 3}));
        QCOMPARE(visibleRows(), 3);
        QCOMPARE(chip->property("chipLabel").toString(), QStringLiteral("标题（2）"));
        QVERIFY(chip->property("active").toBool());
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("messageFilterCount"))->text(), QStringLiteral("筛选后 3 / 4 条"));
        // The missing title is kept as an empty string, so nothing stands between the separator
        // "、" and the comma in the logged line.
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("消息筛选：标题 账单、，命中 3/4 条")).size(), 1);

        // Dismissed: nothing changes. Confirmed with nothing ticked: no title filter.
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        bed_->find<AppDialog>(QStringLiteral("messageTitleSheet"))->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->click();
        QTRY_VERIFY(!bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        QCOMPARE(page_->selectedTitles().size(), 2);
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        sheet = bed_->find<AppDialog>(QStringLiteral("messageTitleSheet"));
        // The sheet opens with the current choice already ticked, so these two clicks remove the
        // ticks and leave none.
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption0"))->click();
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption2"))->click();
        sheet->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
        QTRY_VERIFY(page_->selectedTitles().isEmpty());
        QCOMPARE(visibleRows(), 4);
        QVERIFY(!bed_->find<QLabel>(QStringLiteral("messageFilterCount"))->isVisible());
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("消息筛选：标题 全部，命中 4/4 条")).size(), 1);
    }

    // The chips and the share button take their look from their state as it changes: a filter
    // chip fills with the accent colour while its filter holds, the share button while messages
    // are selected.
    void theChipsAndTheShareButtonShowTheirState() {
        // Reads a single pixel of the drawn widget, so the check covers what is really painted and
        // not just the property behind it.
        const auto fill = [](QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); };
        const QColor accent(0x00, 0x79, 0x6B);
        const QColor tint(0xE8, 0xF3, 0xF1);
        openWith(titled({{"账单", "2026-03-01"}, {"提醒", "2026-03-02"}}));
        auto* chip = bed_->find<QPushButton>(QStringLiteral("messageTitleFilter"));
        // Close to the left edge at half height, so the pixel shows the chip's fill and not its
        // label.
        const QPoint inside(5, chip->height() / 2);
        QCOMPARE(fill(chip, inside), tint);
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        auto* sheet = bed_->find<AppDialog>(QStringLiteral("messageTitleSheet"));
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption0"))->click();
        sheet->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
        QTRY_VERIFY(!page_->selectedTitles().isEmpty());
        QCOMPARE(fill(chip, inside), accent);
        bed_->find<QPushButton>(QStringLiteral("messageClearFilters"))->click();
        // Clearing works directly, with no dialog to wait for, so both the filter and the colour
        // are checked without polling.
        QVERIFY(page_->selectedTitles().isEmpty());
        QCOMPARE(fill(chip, inside), tint);

        // "多选" in a message's menu selects it: the share button turns to the accent colour.
        QTest::mouseClick(page_->listView()->viewport(), Qt::RightButton, {}, rowCentre(0));
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("messageMenuSheet")));
        QPushButton* multiple = nullptr;
        // The entries of the menu are looked up by their text; the null check below fails the test
        // if the entry is renamed or gone.
        for (auto* row :
             bed_->find<QWidget>(QStringLiteral("messageMenuSheet"))->findChildren<QPushButton*>())
            if (row->text() == QStringLiteral("多选")) multiple = row;
        QVERIFY(multiple);
        multiple->click();
        QTRY_VERIFY(page_->isSelectionMode());
        auto* share = bed_->find<QPushButton>(QStringLiteral("messageShare"));
        QTRY_VERIFY(share->isVisible());
        QCOMPARE(fill(share, QPoint(share->width() / 2, 2)), accent);
    }

    // A right click on a message opens the message's menu and nothing else; on empty space the
    // list's menu. The window system sends the context-menu request right after the press.
    void oneRightClickOpensOneMenu() {
        openWith(titled({{"a", "2026-03-01 08:00"}, {"b", "2026-03-02 08:00"}}));
        QWidget* viewport = page_->listView()->viewport();
        const auto rightClick = [viewport](QPoint at) {
            // Shared between this function and the timer's function, so the list exists whenever
            // the timer gets its turn, inside the menu's own loop or later.
            auto popupTexts = std::make_shared<QStringList>();
            // A menu of the list runs its own loop until closed: note it and close it from there.
            QTimer::singleShot(0, viewport, [popupTexts] {
                // Without an open QMenu nothing is added, so an empty result means that the list's
                // own menu did not appear.
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* action : menu->actions()) *popupTexts << action->text();
                    menu->close();
                }
            });
            QTest::mousePress(viewport, Qt::RightButton, {}, at);
            // The test sends this request itself, since QTest::mousePress() delivers only the
            // press; on a desktop the window system would add it.
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &request);
            QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
            // If no menu ran a loop of its own, the timer is still waiting. It has to fire now, or
            // it could close a menu opened by the next click.
            QCoreApplication::processEvents();
            return *popupTexts;
        };
        // The menu of a message is a sheet and not a QMenu, so the texts stay empty while the
        // sheet opens.
        QCOMPARE(rightClick(rowCentre(0)), QStringList());
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("messageMenuSheet")));
        grabAndSave(bed_->window(), QStringLiteral("message_right_click_menu.png"));
        QTest::keyClick(bed_->find<QWidget>(QStringLiteral("messageMenuSheet")), Qt::Key_Escape);
        QTRY_VERIFY(!bed_->find<QWidget>(QStringLiteral("messageMenuSheet")));

        // A point 4 pixels above the bottom. Two rows must leave that space free, which the next
        // line makes sure of before the click.
        const QPoint below(viewport->width() / 2, viewport->height() - 4);
        QVERIFY(!page_->listView()->indexAt(below).isValid());
        QCOMPARE(rightClick(below), QStringList{QStringLiteral("刷新")});
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageMenuSheet")));
    }

    void noTitlesGiveATip() {
        openWith(Json::array());
        // With no messages there are no titles to offer, so the click ends in a toast instead of
        // an empty sheet.
        bed_->find<QPushButton>(QStringLiteral("messageTitleFilter"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("当前没有可筛选的消息标题"));
        QVERIFY(!bed_->find<AppDialog>());
    }

    void datePickerBoundsPresetAndTheEmptyView() {
        // The picker's last day is today, so the clock is fixed at 20 March 2026. It is declared
        // before the override that refers to it, so it also outlives it.
        FakeClock clock(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        const ScopedOverride<Clock> useClock(clock);
        openWith(titled({{"a", "2026-03-01 08:00"}, {"b", "2026-03-05 23:59"}, {"c", "no date"}, {"d", "2026-03-10"}}));
        auto* chip = bed_->find<QPushButton>(QStringLiteral("messageDateFilter"));
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("dateRangePicker")));
        auto* picker = bed_->find<AppDialog>(QStringLiteral("dateRangePicker"));
        auto* start = picker->findChild<QCalendarWidget*>(QStringLiteral("dateRangeStartMonth"));
        // The first day offered is that of the earliest message that has a readable date, 1 March;
        // the one with "no date" does not count. The last day comes from the fixed clock and not
        // from the newest message, which is of 10 March.
        QCOMPARE(start->minimumDate(), QDate(2026, 3, 1));
        QCOMPARE(start->maximumDate(), QDate(2026, 3, 20));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("dateRangeSummary"))->text(), QStringLiteral("请选择开始日期"));
        // Every day offered is in March: March is on the left.
        auto* march = start;
        clickCalendarDay(march, QDate(2026, 3, 5));
        clickCalendarDay(march, QDate(2026, 3, 1));
        // The 5th was clicked first and the 1st after it. Four steps to the right lead from the
        // 1st to the 5th, which Return picks, and the summary then reads 1 to 5 March.
        QTest::keyClick(calendarDayView(march), Qt::Key_Right);
        QTest::keyClick(calendarDayView(march), Qt::Key_Right);
        QTest::keyClick(calendarDayView(march), Qt::Key_Right);
        QTest::keyClick(calendarDayView(march), Qt::Key_Right);
        QTest::keyClick(calendarDayView(march), Qt::Key_Return);
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("dateRangeSummary"))->text(), QStringLiteral("2026/3/1 ~ 2026/3/5"));
        picker->findChild<QPushButton*>(QStringLiteral("dateRangeConfirm"))->click();
        QTRY_VERIFY(page_->dateRange());
        // The end day counts in full, so the message of 5 March, 23:59 is kept. Position 2 has no
        // readable date and drops out as soon as a range is set; position 3 is of 10 March. That
        // leaves 2 of 4.
        QCOMPARE(page_->visibleIndices(), (QList<int>{0, 1}));
        QCOMPARE(chip->property("chipLabel").toString(), QStringLiteral("2026/3/1 ~ 2026/3/5"));
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("messageFilterCount"))->text(), QStringLiteral("筛选后 2 / 4 条"));
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("消息筛选：日期 2026/3/1 ~ 2026/3/5，命中 2/4 条")).size(), 1);

        // Opened again, the range is preset.
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("dateRangePicker")));
        picker = bed_->find<AppDialog>(QStringLiteral("dateRangePicker"));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("dateRangeSummary"))->text(), QStringLiteral("2026/3/1 ~ 2026/3/5"));
        picker->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->click();
        QTRY_VERIFY(!bed_->find<AppDialog>(QStringLiteral("dateRangePicker")));

        // After a reload the range lies outside the bounds: no preset; the filters survive the reload.
        bed_->service().on("GET", kMessagePageListPath,
                           FakeReply::envelope(1000, titled({{"e", "2026-03-08"}})));
        page_->setRefreshTick(1);
        QTRY_COMPARE(bed_->service().countOf("GET", kMessagePageListPath), 2);
        // Seeing the second request is not enough; the single message has to be in the list before
        // the views are checked.
        QTRY_COMPARE(page_->list().messages().size(), 1);
        QVERIFY(page_->dateRange());
        // A filter that matches nothing has its own view, apart from the one for a list without
        // messages: message "e" is loaded but hidden by the range.
        QVERIFY(bed_->find<QWidget>(QStringLiteral("messageFilteredEmpty"))->isVisible());
        QVERIFY(!page_->listView()->isVisible());
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageEmpty"))->isVisible());
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageScrollButtons"))->isVisible());
        chip->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("dateRangePicker")));
        picker = bed_->find<AppDialog>(QStringLiteral("dateRangePicker"));
        QCOMPARE(picker->findChild<QLabel*>(QStringLiteral("dateRangeSummary"))->text(), QStringLiteral("请选择开始日期"));
        // The bounds follow the messages now loaded and begin on 8 March. The range of 1 to 5
        // March lies wholly before them, so the picker starts without a choice although the page
        // still filters by it.
        QCOMPARE(picker->findChild<QCalendarWidget*>(QStringLiteral("dateRangeStartMonth"))->minimumDate(), QDate(2026, 3, 8));
        picker->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->click();
        QTRY_VERIFY(!bed_->find<AppDialog>(QStringLiteral("dateRangePicker")));

        bed_->find<QPushButton>(QStringLiteral("messageClearFilters"))->click();
        QVERIFY(!page_->dateRange());
        QVERIFY(page_->listView()->isVisible());
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageFilteredEmpty"))->isVisible());
        QCOMPARE(bed_->log().linesContaining(QStringLiteral("消息筛选已清除")).size(), 1);
    }

    void filtersHideMessagesButMarkAllCountsThemAll() {
        Json rows = titled({{"a", "2026-03-01"}, {"b", "2026-03-02"}});
        // titled() makes every message read; this turns only "b" into an unread one.
        rows[1]["is_read"] = 0;
        openWith(rows);
        // Clearing while no filter is set must not hide the messages or the "mark all" button.
        page_->clearFilters();
        auto* markAll = bed_->find<QPushButton>(QStringLiteral("messageMarkAll"));
        QVERIFY(markAll->isVisible());
        bed_->find<QPushButton>(QStringLiteral("messageTitleFilter"))->click();
        QTRY_VERIFY(bed_->find<AppDialog>(QStringLiteral("messageTitleSheet")));
        auto* sheet = bed_->find<AppDialog>(QStringLiteral("messageTitleSheet"));
        sheet->findChild<QCheckBox*>(QStringLiteral("messageTitleOption0"))->click();
        sheet->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
        // Ticking "a" hides "b", the only unread message, which leaves one row in the view.
        QTRY_COMPARE(visibleRows(), 1);
        // The unread message is hidden, yet the chip stays.
        QVERIFY(markAll->isVisible());
        // With one row left, position 0 is the message "a". Selecting takes the filter bar away.
        page_->enterSelection(0);
        QVERIFY(!bed_->find<QWidget>(QStringLiteral("messageFilterBar"))->isVisible());
    }

private:
    // The point of row `row` that holds its `nth` picture, video or link (found by walking the row).
    std::optional<QPoint> controlPoint(int row, MessageItemDelegate::Hit::Kind kind, int nth = 0) {
        QListView* view = page_->listView();
        const QModelIndex index = view->model()->index(row, 0);
        const QRect rect = view->visualRect(index);
        // An unchecked cast: the view's delegate has to be a MessageItemDelegate for this helper
        // to work.
        auto* delegate = static_cast<MessageItemDelegate*>(view->itemDelegate());
        QString last;
        int seen = -1;
        // Walks down the middle of the row in steps of 4 pixels, so a control that is lower than
        // that or does not reach the middle can be missed.
        for (int y = rect.top(); y < rect.bottom(); y += 4) {
            const QPoint p(rect.center().x(), y);
            const auto hit = delegate->hitAt(index, rect, p);
            if (!hit || hit->kind != kind) continue;
            // Neighbouring points with the same address belong to one control, so two controls of
            // one kind with the same address in a row count once. The test for a negative count
            // lets a first control with an empty address be counted, since the remembered address
            // starts out empty too.
            if (hit->url != last || seen < 0) {
                ++seen;
                last = hit->url;
                // Six pixels below the first point that hits, so that the tap lands inside the
                // control and not on its upper edge.
                if (seen == nth) return p + QPoint(0, 6);
            }
        }
        // The row holds fewer than nth + 1 controls of this kind. Callers check for this before
        // they click.
        return std::nullopt;
    }

private slots:
    void segmentControlsTakeTheirTaps() {
        // Stands in for the system's shell, so tapped links are recorded instead of opening a
        // browser. Declared before the override, so it is still there when the override ends.
        FakeSystemShell shell;
        const ScopedOverride<SystemShell> useShell(shell);
        const QString base = bed_->service().baseUrl();
        Json m = Json::object();
        m["id"] = 1;
        m["title"] = "富文本";
        m["is_read"] = 0;
        m["content"] = "不显示";
        Json segments = Json::array();
        const auto add = [&segments](std::initializer_list<std::pair<const char*, Json>> members) {
            Json seg = Json::object();
            for (const auto& [k, v] : members) seg[k] = v;
            segments.push_back(seg);
        };
        // The order fixes the numbers used below: link 0 is a web address, link 1 uses ftp, and
        // link 2 has a label but no address.
        add({{"type", "link"}, {"url", json::str(base + "/guide")}, {"text", "指引"}});
        add({{"type", "link"}, {"url", "ftp://files.example/a"}, {"text", "FTP"}});
        add({{"type", "link"}, {"text", "只有标签"}});
        add({{"type", "video"}, {"url", json::str(base + "/v.webm")}, {"title", "演示"}, {"duration", 65}});
        add({{"type", "image"}, {"url", "https://elsewhere.example/p.png"}});
        m["segments"] = segments;
        openWith(Json::array({m}));
        QSignalSpy videos(page_, &MessagePage::videoRequested);
        QSignalSpy opened(page_, &MessagePage::messageOpened);

        const auto tap = [this](std::optional<QPoint> at) {
            QVERIFY(at);
            QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, *at);
        };
        tap(controlPoint(0, MessageItemDelegate::Hit::Kind::link, 0));
        QTRY_COMPARE(shell.webAddresses.size(), 1);
        QCOMPARE(shell.webAddresses[0], QUrl(base + "/guide"));
        // From here on the shell reports failure. It still records the address, so the second tap
        // on the same link brings the count to 2 and shows a toast.
        shell.result = {false, QStringLiteral("no browser")};
        tap(controlPoint(0, MessageItemDelegate::Hit::Kind::link, 0));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("无法打开浏览器，请稍后重试"));
        tap(controlPoint(0, MessageItemDelegate::Hit::Kind::link, 1));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("链接地址不可用"));
        // Still 2 after the tap on the ftp link: the page turns that address down itself and does
        // not ask the shell.
        QCOMPARE(shell.webAddresses.size(), 2);
        // A label without an address does nothing.
        bed_->service().clearRequests();
        tap(controlPoint(0, MessageItemDelegate::Hit::Kind::link, 2));
        QCOMPARE(shell.webAddresses.size(), 2);
        tap(controlPoint(0, MessageItemDelegate::Hit::Kind::video));
        // The page only passes the address on through its signal; the test stops there and plays
        // nothing.
        QTRY_COMPARE(videos.size(), 1);
        QCOMPARE(videos[0][0].toString(), base + "/v.webm");
        // None of these read the message.
        QCOMPARE(opened.size(), 0);
        QCOMPARE(bed_->service().countOf("POST", MessageList::kMarkReadPath), 0);

        // A foreign picture opens the preview with the broken picture, asking nothing.
        tap(controlPoint(0, MessageItemDelegate::Hit::Kind::picture));
        QTRY_VERIFY(bed_->find<QWidget>(QStringLiteral("messagePreviewFailed")));
        // The picture's address is not under the service's base address. The preview shows the
        // failure without a request, in contrast to the next test, where the picture comes from
        // that base.
        QCOMPARE(bed_->service().requests().size(), 0);
    }

    void aTrustedPictureOpensInTheZoomablePreview() {
        // A small picture is drawn and encoded in memory, so the test needs no file and the reply
        // is a real PNG that can be decoded.
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        bed_->service().on("GET", QStringLiteral("/p.png"), FakeReply::raw(png, "image/png"));
        Json m = Json::object();
        m["id"] = 1;
        m["title"] = "图片";
        m["is_read"] = 1;
        m["images"] = Json::array({json::str(bed_->service().baseUrl() + "/p.png")});
        openWith(Json::array({m}));
        // The row fetches the picture by itself, before any tap. The test waits for that request
        // before it looks for the spot to click.
        QTRY_COMPARE(bed_->service().countOf("GET", QStringLiteral("/p.png")), 1);
        const auto at = controlPoint(0, MessageItemDelegate::Hit::Kind::picture);
        QVERIFY(at);
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, *at);
        QTRY_VERIFY(bed_->find<PanZoomImageView>(QStringLiteral("messagePreviewPicture")));
        auto* view = bed_->find<PanZoomImageView>(QStringLiteral("messagePreviewPicture"));
        view->zoomBy(10, view->rect().center());
        // Zooming by a factor of 10 stops at 4, the largest scale.
        QCOMPARE(view->scale(), 4.0);
    }

private:
    // One call of a replaced page factory. Reminders leave carryForward at false and the year-end
    // page leaves bookType empty, because those factories do not get these values.
    struct Opened {
        QString page;
        qint64 ledger = 0;
        QString bookType;
        bool carryForward = false;
    };
    QList<Opened> opened_;
    // Replaces two page factories that are shared by the whole program, so it has to run after the
    // window has installed its own. The replacements write to opened_ through this and return a
    // plain label, which is how deepLinks() recognises the page on top.
    void installAcctFactories() {
        AcctPages::acctReminders = [this](const QString&, qint64 ledger, const QString& bookType) -> QWidget* {
            opened_ << Opened{QStringLiteral("reminders"), ledger, bookType, false};
            auto* w = new QLabel(QStringLiteral("reminders"));
            w->setObjectName(QStringLiteral("remindersStandIn"));
            return w;
        };
        AcctPages::acctYearEnd = [this](const QString&, qint64 ledger, bool carryForward) -> QWidget* {
            opened_ << Opened{QStringLiteral("archive"), ledger, QString(), carryForward};
            auto* w = new QLabel(QStringLiteral("archive"));
            w->setObjectName(QStringLiteral("yearEndStandIn"));
            return w;
        };
    }
    // The message is already read, so a tap goes straight to the link without a receipt first.
    static Json linked(qint64 id, const char* type, Json target) {
        Json m = Json::object();
        m["id"] = id;
        m["title"] = "提醒";
        m["is_read"] = 1;
        m["biz_type"] = type;
        m["biz_target"] = std::move(target);
        return m;
    }
    static FakeReply profile(const char* bookType) {
        Json data = Json::object();
        data["book_type"] = bookType;
        return FakeReply::envelope(1000, data);
    }

private slots:
    // The page named in the target decides, in any letter case; without one, biz_type does. The
    // target may be an object or the JSON text of one, and the ledger id a number or a text: "12"
    // becomes 12. The profile supplies only details, so the page opens even when the profile is
    // refused or lost.
    void deepLinks_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<FakeReply>("profileReply");
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("ledger");
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<bool>("carryForward");
        const auto target = [](const char* text) { return *json::parse(QByteArray(text)); };
        // The book type is trimmed and put in capitals, so " basic " arrives as "BASIC".
        QTest::newRow("reminders, basic book")
            << linked(1, "compliance_reminder", target("{\"page\":\"acct_reminders\",\"ledger_id\":8}"))
            << profile(" basic ") << "reminders" << qint64(8) << "BASIC" << false;
        // A refused profile does not stop the link: the page opens with an empty book type.
        QTest::newRow("reminders, profile refused")
            << linked(1, "", target("{\"page\":\"acct_reminders\",\"ledger_id\":8}")) << FakeReply::envelope(3501)
            << "reminders" << qint64(8) << "" << false;
        QTest::newRow("archive, full book") << linked(1, "", Json("{\"page\":\"ACCT_ARCHIVE\",\"ledger_id\":\"12\"}"))
                                            << profile("FULL") << "archive" << qint64(12) << "" << true;
        // Only a basic book switches carrying forward off. With a full book, or when the profile
        // cannot be had as in the next row, it is on.
        QTest::newRow("archive, basic book") << linked(1, "acct_archive", target("{\"ledger_id\":12}"))
                                             << profile("BASIC") << "archive" << qint64(12) << "" << false;
        QTest::newRow("archive, profile lost") << linked(1, "acct_archive", target("{\"ledger_id\":12}"))
                                               << FakeReply::dropped() << "archive" << qint64(12) << "" << true;
        // The target names a page that is not one of the two, and this outranks biz_type, which
        // alone would have led to the archive. Nothing is opened.
        QTest::newRow("foreign page") << linked(1, "acct_archive", target("{\"page\":\"home\",\"ledger_id\":12}"))
                                      << profile("FULL") << "" << qint64(0) << "" << false;
    }
    void deepLinks() {
        QFETCH(Json, message);
        QFETCH(FakeReply, profileReply);
        QFETCH(QString, page);
        QFETCH(qint64, ledger);
        QFETCH(QString, bookType);
        QFETCH(bool, carryForward);
        bed_->service().on("GET", QStringLiteral("/mosstally/api/acct/profile"), profileReply);
        openWith(Json::array({message}));
        // After the window, whose start installs the standard pages.
        installAcctFactories();
        click(0);
        if (page.isEmpty()) {
            QTRY_COMPARE(bed_->service().countOf("POST", MessageList::kMarkReadPath), 0);
            QCoreApplication::processEvents();
            QVERIFY(opened_.isEmpty());
            return;
        }
        QTRY_COMPARE(opened_.size(), 1);
        QCOMPARE(opened_[0].page, page);
        QCOMPARE(opened_[0].ledger, ledger);
        QCOMPARE(opened_[0].bookType, bookType);
        // The factory for reminders always records false, so the value says something only for the
        // archive.
        if (page == u"archive") QCOMPARE(opened_[0].carryForward, carryForward);
        // value(0) gives an empty request when none was made, so a missing profile query fails the
        // comparison below instead of reading past the end of the list.
        const FakeRequest asked = bed_->service().requestsTo(QStringLiteral("/mosstally/api/acct/profile")).value(0);
        QCOMPARE(asked.queryValue(QStringLiteral("ledger_id")), QString::number(ledger));
        QTRY_VERIFY(bed_->top<QLabel>());
    }

    void currentLedgerWhenTheMessageNamesNone() {
        bed_->service().on("GET", QStringLiteral("/mosstally/api/acct/profile"), profile("SIMPLE"));
        const QString listPath = QStringLiteral("/mosstally/ledger/list/") + kMessagePagePhone;
        Json ledgers = *json::parse(QByteArray(
            "[{\"id\":40,\"name\":\"私人\",\"is_shared\":true},{\"id\":\"3\",\"name\":\"私人\"},{\"id\":5,\"name\":\"生意\"}]"));
        // The list comes with code 3107, which the message list would refuse, and its ledgers are
        // used all the same.
        bed_->service().on("GET", listPath, FakeReply::envelope(3107, ledgers));
        openWith(Json::array({linked(1, "compliance_reminder", Json())}));
        installAcctFactories();
        // The own "私人" after a shared one, whatever the list's code.
        click(0);
        QTRY_COMPARE(opened_.size(), 1);
        // Ledger 40 comes first and has the same name, but it is shared and is passed over. The
        // own one gives its id as the text "3", which is read as 3.
        QCOMPARE(opened_[0].ledger, 3);
        QCOMPARE(bed_->service().countOf("GET", listPath), 1);
        bed_->navigator()->pop();
        // The next tap needs the message page back on top, so the test waits until the opened page
        // has gone.
        QTRY_VERIFY(bed_->top<MessagePage>());

        // A shared current ledger with its id: no list asked.
        awaitTask(bed_->loginManager().updateCurrentLedger(
            QStringLiteral("合伙账本"), {.ledgerId = 15, .isShared = true, .markDirty = false}));
        // The stored id 15 is enough for a shared ledger, so the count of list requests stays at
        // 1.
        click(0);
        QTRY_COMPARE(opened_.size(), 2);
        QCOMPARE(opened_[1].ledger, 15);
        QCOMPARE(bed_->service().countOf("GET", listPath), 1);
        bed_->navigator()->pop();
        QTRY_VERIFY(bed_->top<MessagePage>());

        // "全部": no ledger, a toast, nothing opened.
        awaitTask(bed_->loginManager().updateCurrentLedger(QStringLiteral("全部"), {.markDirty = false}));
        click(0);
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该提醒需要先选择具体账本，请到「个人中心 → 服务 → 合规账簿」查看"));
        // Still the two pages opened before: the toast takes the place of a third.
        QCOMPARE(opened_.size(), 2);

        // An own ledger the list does not hold: the same toast.
        awaitTask(bed_->loginManager().updateCurrentLedger(QStringLiteral("不存在"), {.markDirty = false}));
        click(0);
        // The list was asked a second time, because an own ledger was set by name without an id,
        // but no entry has that name and no page opens.
        QTRY_COMPARE(bed_->service().countOf("GET", listPath), 2);
        QCOMPARE(opened_.size(), 2);
    }
};

MOSS_GUI_TEST(TestMessagePage, ui)
#include "test_message_page.moc"
