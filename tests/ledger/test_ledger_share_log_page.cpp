/*
 * Checks the share log page against a scripted service, looking at both what the page shows and
 * what it sends. Reads are answered from entries_, modules_ and gate_, which a test may change
 * between requests, or from a fixed reply that a test puts in their place. A test scripts its
 * replies first, then calls openPage, which sends the first read and waits for it to end; after
 * that it acts through clicks, swipes or wheel events and polls for the result. Where nothing
 * should happen, it runs the event loop once and compares the request count with the earlier one.
 */
#include "base/seam.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/swipe_to_delete.h"
#include "ui/ledger/ledger_share_log_page.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace std::chrono_literals;

namespace {

const QString kLedgerShareLogPagePhone = QStringLiteral("13800138000");
// The handler, the counters and the checks share this path, so a read sent elsewhere would show up
// as a missing request.
const QString kLogsPath = QStringLiteral("/mosstally/api/ledger/share/logs");
const QString kLedgerShareLogPageDeletePath = QStringLiteral("/mosstally/api/ledger/share/logs/delete");
const QString kClearPath = QStringLiteral("/mosstally/api/ledger/share/logs/clear");
const QString kLedgerShareLogPageNetworkFailure = QStringLiteral("网络连接失败，请检查网络状态");
const QString kNoEntries = QStringLiteral("该共享对象近 30 天没有操作记录");
const QString kNoMatch = QStringLiteral("没有符合筛选条件的记录（仅保留最近 30 天）");
const QString kLoadFailed = QStringLiteral("操作日志读取失败，请检查网络后重试");

// Unwraps the result at once, so the text has to be valid JSON; the reply that is not JSON is made
// with FakeReply::raw instead.
Json ledgerShareLogPageParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Entry `id` of a log: writes on even ids.
Json ledgerShareLogPageEntry(qint64 id) {
    Json row = Json::object();
    row["id"] = id;
    row["action"] = id % 2 == 0 ? "write" : "read";
    row["module"] = "记账";
    // The id gives the minute, padded to two digits: entry 2 is at 09:02:00 and entry 45 at
    // 09:45:00. The remainder keeps the minute below 60 for larger ids.
    row["at"] = json::str(QStringLiteral("2026-12-14 09:%1:00").arg(id % 60, 2, 10, QLatin1Char('0')));
    row["content"] = json::str(QStringLiteral("第 %1 条").arg(id));
    row["ledger_name"] = "店铺";
    return row;
}

}  // namespace

// The share log page against a scripted service: the header, the rows, the states of the body,
// loading further pages, the day, kind and module filters, "pull to refresh", deleting one entry
// by swiping it, and clearing the log.
class TestLedgerShareLogPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // A fixed present moment, from which the date picker's range follows. It is declared before
    // useClock_, so it is destroyed after the override that refers to it.
    FakeClock clock_{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;
    // What the scripted log holds, newest first; each request answers its page of 20.
    int entries_ = 3;
    // Sent along with each page of the scripted log. Changing it between two reads shows how the
    // page merges new module names with those it has already learned.
    Json modules_ = ledgerShareLogPageParsed(R"(["记账"])");
    // Replies to reads are held under this gate when it is set.
    QString gate_;

    // One page of the scripted log, as the request asks for it.
    FakeReply pageOf(const FakeRequest& request) const {
        // With 45 entries, page 3 runs i from 40 to 44 and gives ids 5 down to 1, as min(45, 60)
        // ends the loop. A page past the end gives an empty list.
        const int page = request.queryValue(QStringLiteral("page")).toInt();
        Json list = Json::array();
        for (int i = (page - 1) * 20; i < std::min(entries_, page * 20); ++i)
            list.push_back(ledgerShareLogPageEntry(entries_ - i));
        Json data = Json::object();
        data["list"] = list;
        // The size of the whole log, not of this page; the page needs it to tell whether more can
        // be loaded.
        data["total"] = entries_;
        data["modules"] = modules_;
        FakeReply reply = FakeReply::envelope(1000, data);
        // The gate is looked at when the request is answered, so setting gate_ after the first
        // load holds just the reads that follow.
        if (!gate_.isEmpty()) reply.held(gate_);
        return reply;
    }

    FakeService& service() { return bed_->service(); }
    LedgerShareLogPage* page() const { return bed_->top<LedgerShareLogPage>(); }
    // Finds hidden buttons as well, which is why tests can ask a found button whether it is
    // visible.
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    QComboBox* modules() const {
        return bed_->find<QComboBox>(QStringLiteral("ledger_share_logs_module_filter"));
    }
    QLabel* label(const QString& name) const { return bed_->find<QLabel>(name); }
    int reads() { return service().requestsTo(kLogsPath).size(); }
    // Needs at least one read to have arrived, since last() may not be called on an empty list.
    // Tests therefore wait on reads() or openPage first.
    FakeRequest lastRead() { return service().requestsTo(kLogsPath).last(); }

    // Opens the bed's own start page and pushes the log page over it, so a test can pop back. The
    // 12 and 5 are the ledger and share ids expected again in queries and bodies. The first load
    // may also end in an error; the wait ends either way.
    void openPage(const QString& masked = QStringLiteral("139****5678"),
                  const QString& permission = QStringLiteral("write")) {
        QVERIFY(bed_->open());
        bed_->push(new LedgerShareLogPage(kLedgerShareLogPagePhone, 12, QStringLiteral("店铺"), 5, masked,
                                          permission));
        QTRY_VERIFY(page() && !page()->isLoading());
    }
    // Searches for QAbstractButton so that it serves push buttons and tool buttons alike.
    // Visibility is checked separately because the search also returns hidden widgets, which a
    // user could not click.
    void click(const QString& name) {
        QAbstractButton* target = bed_->find<QAbstractButton>(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible(), qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton);
    }
    void chooseModule(const QString& text) {
        // findText gives -1 for a module that is not offered, and the check below then names it in
        // the failure.
        const int index = modules()->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        QVERIFY(chooseComboEntry(modules(), index));
    }
    QStringList moduleItems() const {
        QStringList out;
        for (int i = 0; i < modules()->count(); ++i) out << modules()->itemText(i);
        return out;
    }
    QStringList shownIds() const {
        QStringList out;
        for (SwipeToDelete* row : page()->findChildren<SwipeToDelete*>()) {
            // Visibility is judged relative to the page, so the result does not depend on whether
            // the window itself is on screen. Rows that are hidden explicitly are left out.
            if (row->isVisibleTo(page()))
                out << row->objectName().mid(QStringLiteral("ledger_share_log_swipe_").size());
        }
        return out;
    }
    // Rows are named after their entry's id. Entries without a usable id all get "null", and a
    // search for that name returns one of them.
    SwipeToDelete* swipeRow(const QString& id) const {
        return bed_->find<SwipeToDelete>(QStringLiteral("ledger_share_log_swipe_") + id);
    }
    // Drags row `id` 80 px to the left, as the mouse does, and answers its dialog.
    void swipeAndAnswer(const QString& id, bool confirm) {
        SwipeToDelete* row = swipeRow(id);
        QVERIFY2(row, qPrintable(id));
        // The events go to the card inside the row, as they would from a mouse pressed on it.
        QWidget* card = row->child();
        const QPoint start(row->width() / 2, row->height() / 2);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Positions are worked out from the row and mapped to the card afresh for each event.
            // The card may move during the drag, so a position fixed in its own coordinates would
            // drift away from the pointer.
            const QPoint global = row->mapToGlobal(at);
            QMouseEvent event(type, card->mapFromGlobal(global), global,
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(card, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Eight moves of 10 px each lead up to the release at 80 px, so the row sees a gradual
        // drag and not one jump.
        for (int dx = 10; dx <= 80; dx += 10) send(QEvent::MouseMove, start - QPoint(dx, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start - QPoint(80, 0), Qt::NoButton);
        QTRY_VERIFY(bed_->find<AppDialog>());
        AppDialog* dialog = bed_->find<AppDialog>();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("删除日志"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("确定要删除这条操作日志吗？删除后不可恢复（不影响账务数据）。"));
        // Both answers close the dialog. Waiting for it to go lets the caller look at toasts and
        // rows afterwards, though a request may still be under way.
        QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("dialogConfirm")
                                                                  : QStringLiteral("dialogCancel")),
                          Qt::LeftButton);
        QTRY_VERIFY(!bed_->find<AppDialog>());
    }

private slots:
    void init() {
        bed_.emplace();
        useClock_.emplace(clock_);
        // One object serves all tests and all data rows, so these fields have to be put back
        // before each of them.
        entries_ = 3;
        modules_ = ledgerShareLogPageParsed(R"(["记账"])");
        gate_.clear();
        // A function, not a fixed reply, so later changes to entries_, modules_ and gate_ take
        // effect without scripting the path again. A test that calls on() for the same path
        // replaces it.
        service().on("GET", kLogsPath, [this](const FakeRequest& request) { return pageOf(request); });
        service().on("POST", kLedgerShareLogPageDeletePath, FakeReply::envelope(1000));
        service().on("POST", kClearPath,
                     FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"removed":7})")));
        bed_->signIn(kLedgerShareLogPagePhone, TestSession::tokenOnly());
    }
    void cleanup() {
        // The page goes first, so that it never runs on the real clock while it is being torn
        // down.
        bed_.reset();
        useClock_.reset();
    }

    void showsTheHeaderAndTheRows() {
        openPage();
        QCOMPARE(bed_->navigator()->top()->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(),
                 QStringLiteral("共享操作日志"));
        QCOMPARE(bed_->find<QToolButton>(QStringLiteral("ledger_share_logs_clear"))->toolTip(),
                 QStringLiteral("清空日志"));
        QCOMPARE(label(QStringLiteral("shareLogTarget"))->text(), QStringLiteral("139****5678 · 可写"));
        QCOMPARE(label(QStringLiteral("shareLogLedger"))->text(), QStringLiteral("账本：店铺"));
        QCOMPARE(label(QStringLiteral("shareLogNote"))->text(),
                 QStringLiteral("仅保留最近 30 天的操作日志（更早的记录已自动清理）。"));
        const FakeRequest read = lastRead();
        // Compares the whole query, which also proves that date, action and module are absent
        // while no filter is set.
        QCOMPARE(read.queryItems.toString(QUrl::FullyDecoded),
                 QStringLiteral("phone=13800138000&ledger_id=12&share_id=5&page=1&pageSize=20"));

        QCOMPARE(shownIds(), (QStringList{"3", "2", "1"}));
        SwipeToDelete* write = swipeRow(QStringLiteral("2"));
        const QLabel* badge = write->findChild<QLabel*>(QStringLiteral("shareLogBadge"));
        QCOMPARE(badge->text(), QStringLiteral("写"));
        // The raw action is kept as a property beside the translated text.
        QCOMPARE(badge->property("action"), QVariant(QStringLiteral("write")));
        QCOMPARE(swipeRow(QStringLiteral("3"))->findChild<QLabel*>(QStringLiteral("shareLogBadge"))->text(),
                 QStringLiteral("读"));
        QCOMPARE(write->findChild<QLabel*>(QStringLiteral("shareLogModule"))->text(), QStringLiteral("记账"));
        QCOMPARE(write->findChild<QLabel*>(QStringLiteral("shareLogTime"))->text(),
                 QStringLiteral("2026-12-14 09:02:00"));
        QCOMPARE(write->findChild<QLabel*>(QStringLiteral("shareLogContent"))->text(),
                 QStringLiteral("操作内容：第 2 条"));
        QCOMPARE(write->findChild<QLabel*>(QStringLiteral("shareLogLedgerName"))->text(),
                 QStringLiteral("操作账本：店铺"));
        // All 3 of 3 entries are shown, so there is nothing further to load.
        QVERIFY(!button(QStringLiteral("ledger_share_logs_more"))->isVisible());
        QCOMPARE(button(QStringLiteral("ledger_share_logs_date_filter"))->text(), QStringLiteral("全部日期"));
        QVERIFY(!bed_->find<QToolButton>(QStringLiteral("ledger_share_logs_date_clear"))->isVisible());
        QVERIFY(button(QStringLiteral("ledger_share_logs_action_all"))->isChecked());
        QCOMPARE(moduleItems(), (QStringList{"全部模块", "记账"}));
    }

    // Entries that depart from the usual form. An id sent as text is accepted, " WRITE " counts as
    // write despite its spaces and capitals, ids of 0 or none become "null", and the bare 5 is
    // dropped. With no total in the reply the three remaining rows are counted. An empty masked
    // phone gives way to a general word in the header.
    void rowsOfOtherShapes() {
        service().on("GET", kLogsPath, FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"list":[
            {"id":"8","action":" WRITE ","module":"附件","at":"t","content":"上传"},
            {"id":0,"action":"read","module":"记账","at":"t","ledger_name":""},
            {"action":"read","module":"记账","at":"t","ledger_name":"旧名"},
            5]})")));
        openPage(QString(), QStringLiteral("read"));
        QCOMPARE(label(QStringLiteral("shareLogTarget"))->text(), QStringLiteral("共享对象 · 只读"));
        QCOMPARE(shownIds(), (QStringList{"8", "null", "null"}));
        QCOMPARE(page()->total(), 3);
        const QList<SwipeToDelete*> rows = page()->findChildren<SwipeToDelete*>();
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogBadge"))->text(),
                 QStringLiteral("写"));
        // No ledger_name: the page's ledger; an empty one: nothing after the colon.
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogLedgerName"))->text(),
                 QStringLiteral("操作账本：店铺"));
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogContent"))->text(),
                 QStringLiteral("操作内容：上传"));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("shareLogLedgerName"))->text(),
                 QStringLiteral("操作账本："));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("shareLogContent"))->text(),
                 QStringLiteral("操作内容："));
        QCOMPARE(rows.at(2)->findChild<QLabel*>(QStringLiteral("shareLogLedgerName"))->text(),
                 QStringLiteral("操作账本：旧名"));
    }

    void loadsFurtherPages() {
        // 45 entries make pages of 20, 20 and 5, so the rows held go from 20 to 40 to 45.
        entries_ = 45;
        openPage();
        QCOMPARE(page()->logRows().size(), 20);
        QCOMPARE(page()->total(), 45);
        QVERIFY(button(QStringLiteral("ledger_share_logs_more"))->isVisible());
        QCOMPARE(button(QStringLiteral("ledger_share_logs_more"))->text(), QStringLiteral("加载更多"));

        // Set after the first load, so the reply for page 2 is held and the state in between can
        // be looked at.
        gate_ = QStringLiteral("more");
        click(QStringLiteral("ledger_share_logs_more"));
        QVERIFY(page()->isLoadingMore());
        QTRY_COMPARE(service().heldCount(gate_), 1);
        // The list stays; a small spinner stands in for the button.
        QVERIFY(page()->isLoadingMore());
        QVERIFY(page()->listArea()->isVisible());
        QVERIFY(!button(QStringLiteral("ledger_share_logs_more"))->isVisible());
        service().release(gate_);
        // Without this the read for page 3 would be held too, and nothing would release it.
        gate_.clear();
        QTRY_VERIFY(!page()->isLoadingMore());
        QCOMPARE(lastRead().queryValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(page()->page(), 2);
        QCOMPARE(page()->logRows().size(), 40);
        click(QStringLiteral("ledger_share_logs_more"));
        QTRY_COMPARE(page()->logRows().size(), 45);
        QCOMPARE(page()->page(), 3);
        // A row added to a shown list is shown on the next turn of the event loop.
        QTRY_COMPARE(shownIds().size(), 45);
        QCOMPARE(shownIds().first(), QStringLiteral("45"));
        QCOMPARE(shownIds().last(), QStringLiteral("1"));
        QVERIFY(!button(QStringLiteral("ledger_share_logs_more"))->isVisible());
    }

    // Both cases send a single page without a total. 20 rows give a total of 20 and no button; 25
    // rows give 25 and a button, although all 25 are already held. So the button follows from the
    // pages read, 20 against 25, and not from the number of rows held.
    void withoutATotalTheRowsHeldCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("more");
        QTest::newRow("20 rows") << 20 << false;
        QTest::newRow("25 rows") << 25 << true;
    }
    void withoutATotalTheRowsHeldCount() {
        QFETCH(int, rows);
        QFETCH(bool, more);
        Json list = Json::array();
        for (int i = rows; i > 0; --i) list.push_back(ledgerShareLogPageEntry(i));
        Json data = Json::object();
        data["list"] = list;
        service().on("GET", kLogsPath, FakeReply::envelope(1000, data));
        openPage();
        QCOMPARE(page()->total(), rows);
        QCOMPARE(button(QStringLiteral("ledger_share_logs_more"))->isVisible(), more);
    }

    // Missing data or a missing list counts as an empty log, even under another code. A field of
    // the wrong type makes the whole reply a failure, also when the list itself is fine, as with a
    // total or modules sent as text.
    void bodyStates_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no data") << FakeReply::envelope(1000) << kNoEntries;
        QTest::newRow("another code, no list") << FakeReply::envelope(5001) << kNoEntries;
        QTest::newRow("an empty list")
            << FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"list":[],"total":0})")) << kNoEntries;
        QTest::newRow("data a list") << FakeReply::envelope(1000, ledgerShareLogPageParsed("[]"))
                                     << kLoadFailed;
        QTest::newRow("list an object")
            << FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"list":{}})")) << kLoadFailed;
        QTest::newRow("total as text")
            << FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"list":[],"total":"3"})"))
            << kLoadFailed;
        QTest::newRow("modules as text")
            << FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"modules":"记账"})")) << kLoadFailed;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502) << kLoadFailed;
        QTest::newRow("no connection") << FakeReply::dropped() << kLoadFailed;
    }
    void bodyStates() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, shown);
        service().on("GET", kLogsPath, reply);
        openPage();
        if (shown == kLoadFailed) {
            QCOMPARE(page()->errorText(), shown);
            QVERIFY(label(QStringLiteral("shareLogError"))->isVisible());
            QCOMPARE(label(QStringLiteral("shareLogError"))->text(), shown);
            QVERIFY(button(QStringLiteral("ledger_share_logs_retry"))->isVisible());
        } else {
            QVERIFY(label(QStringLiteral("shareLogEmpty"))->isVisible());
            QCOMPARE(label(QStringLiteral("shareLogEmpty"))->text(), shown);
            // With any filter the text says so.
            click(QStringLiteral("ledger_share_logs_action_read"));
            // The same reply answers this second read, so the changed text comes from the filter
            // alone.
            QTRY_COMPARE(reads(), 2);
            QTRY_VERIFY(!page()->isLoading());
            QCOMPARE(label(QStringLiteral("shareLogEmpty"))->text(), kNoMatch);
        }
    }

    void aFailedAppendShowsTheErrorAndRetryStartsOver() {
        entries_ = 45;
        openPage();
        // Replaces the reply after the first page has loaded, so it is the append that fails.
        service().on("GET", kLogsPath, FakeReply::dropped());
        click(QStringLiteral("ledger_share_logs_more"));
        QTRY_COMPARE(page()->errorText(), kLoadFailed);
        QVERIFY(!page()->isLoadingMore());
        QVERIFY(label(QStringLiteral("shareLogError"))->isVisible());
        // The error is shown instead of the list, but the 20 rows already loaded are not thrown
        // away.
        QCOMPARE(page()->logRows().size(), 20);
        service().on("GET", kLogsPath,
                     FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"list":[{"id":1}],"total":1})")));
        click(QStringLiteral("ledger_share_logs_retry"));
        QTRY_VERIFY(page()->errorText().isEmpty() && !page()->isLoading());
        // Retrying does not ask for page 2 again. It reads page 1, and the single entry of that
        // reply replaces the 20 old rows.
        QCOMPARE(lastRead().queryValue(QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(shownIds(), QStringList{"1"});
        QCOMPARE(page()->page(), 1);
    }

    void actionChips() {
        openPage();
        click(QStringLiteral("ledger_share_logs_action_read"));
        QTRY_COMPARE(reads(), 2);
        QCOMPARE(lastRead().queryValue(QStringLiteral("action")), QStringLiteral("read"));
        QTRY_VERIFY(!page()->isLoading());
        QVERIFY(button(QStringLiteral("ledger_share_logs_action_read"))->isChecked());
        QVERIFY(!button(QStringLiteral("ledger_share_logs_action_all"))->isChecked());
        // The chip in force again: nothing is sent, and it stays selected.
        click(QStringLiteral("ledger_share_logs_action_read"));
        // Gives a request sent by mistake the chance to go out; without this turn of the event
        // loop the unchanged count would prove little.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kLogsPath), 2);
        QVERIFY(button(QStringLiteral("ledger_share_logs_action_read"))->isChecked());
        click(QStringLiteral("ledger_share_logs_action_write"));
        QTRY_COMPARE(reads(), 3);
        QCOMPARE(lastRead().queryValue(QStringLiteral("action")), QStringLiteral("write"));
        click(QStringLiteral("ledger_share_logs_action_all"));
        QTRY_COMPARE(reads(), 4);
        // Choosing all kinds removes the parameter from the query and does not send it empty.
        QVERIFY(!lastRead().queryItems.hasQueryItem(QStringLiteral("action")));
        QCOMPARE(page()->actionFilter(), QString());
    }

    void modulesAreLearnedAndKept() {
        // The number 3 becomes the text "3", the blank name and null are dropped, and the repeated
        // name is offered once, in the order of first appearance.
        modules_ = ledgerShareLogPageParsed(R"([3, " ", "记账", "记账", null, "附件"])");
        openPage();
        QCOMPARE(moduleItems(), (QStringList{"全部模块", "3", "记账", "附件"}));
        // The reply to the filtered read names one module. It moves to the front, and "3" and "记账"
        // follow from what was learned before, so a filter does not take away the other choices.
        modules_ = ledgerShareLogPageParsed(R"(["附件"])");
        chooseModule(QStringLiteral("附件"));
        QTRY_COMPARE(reads(), 2);
        QCOMPARE(lastRead().queryValue(QStringLiteral("module")), QStringLiteral("附件"));
        QTRY_VERIFY(!page()->isLoading());
        // Learned earlier, still offered after a filtered load; the choice in force stays shown.
        QCOMPARE(moduleItems(), (QStringList{"全部模块", "附件", "3", "记账"}));
        QCOMPARE(modules()->currentText(), QStringLiteral("附件"));
        chooseModule(QStringLiteral("附件"));
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kLogsPath), 2);
        chooseModule(QStringLiteral("全部模块"));
        QTRY_COMPARE(reads(), 3);
        QVERIFY(!lastRead().queryItems.hasQueryItem(QStringLiteral("module")));
    }

    void theDateFilter() {
        openPage();
        click(QStringLiteral("ledger_share_logs_date_filter"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        QCOMPARE(bed_->find<AppDialog>()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("按日期筛选操作日志"));
        QCalendarWidget* calendar = bed_->find<QCalendarWidget>(QStringLiteral("datePickerCalendar"));
        // The last 30 days by the application's clock; today first.
        QCOMPARE(calendar->minimumDate(), QDate(2026, 11, 14));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 12, 14));
        QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 14));
        calendar->setSelectedDate(QDate(2026, 12, 5));
        click(QStringLiteral("datePickerConfirm"));
        QTRY_COMPARE(reads(), 2);
        QCOMPARE(lastRead().queryValue(QStringLiteral("date")), QStringLiteral("2026-12-05"));
        QTRY_VERIFY(!page()->isLoading());
        QCOMPARE(button(QStringLiteral("ledger_share_logs_date_filter"))->text(),
                 QStringLiteral("2026-12-05"));
        QToolButton* clear = bed_->find<QToolButton>(QStringLiteral("ledger_share_logs_date_clear"));
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->toolTip(), QStringLiteral("清除日期筛选"));

        // The same day again loads again; the picker opens on the day in force.
        click(QStringLiteral("ledger_share_logs_date_filter"));
        QTRY_VERIFY(bed_->find<QCalendarWidget>(QStringLiteral("datePickerCalendar")));
        // Found anew, because the first picker was closed and its pointer may no longer be used.
        QCOMPARE(bed_->find<QCalendarWidget>(QStringLiteral("datePickerCalendar"))->selectedDate(),
                 QDate(2026, 12, 5));
        click(QStringLiteral("datePickerConfirm"));
        QTRY_COMPARE(reads(), 3);
        QCOMPARE(lastRead().queryValue(QStringLiteral("date")), QStringLiteral("2026-12-05"));

        // Cancelled: nothing.
        QTRY_VERIFY(!page()->isLoading());
        click(QStringLiteral("ledger_share_logs_date_filter"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        click(QStringLiteral("dialogCancel"));
        QTRY_VERIFY(!bed_->find<AppDialog>());
        // Cancelling keeps the day in force and leaves the count at the 3 reads made so far.
        QCOMPARE(bed_->sentCount(kLogsPath), 3);

        click(QStringLiteral("ledger_share_logs_date_clear"));
        QTRY_COMPARE(reads(), 4);
        QVERIFY(!lastRead().queryItems.hasQueryItem(QStringLiteral("date")));
        QCOMPARE(button(QStringLiteral("ledger_share_logs_date_filter"))->text(), QStringLiteral("全部日期"));
        QTRY_VERIFY(!clear->isVisible());
    }

    void pullToRefresh() {
        openPage();
        // The refresh action (F5 and the list's context menu).
        QAction* refresh = page()->findChild<QAction*>(QStringLiteral("ledger_share_logs_refresh"));
        QVERIFY(refresh);
        QCOMPARE(refresh->shortcut(), QKeySequence(QKeySequence::Refresh));
        QVERIFY(page()->listArea()->actions().contains(refresh));
        // A filter is set first, to show that refreshing reads page 1 again but keeps the filter.
        click(QStringLiteral("ledger_share_logs_action_write"));
        QTRY_COMPARE(reads(), 2);
        QTRY_VERIFY(!page()->isLoading());
        refresh->trigger();
        QTRY_COMPARE(reads(), 3);
        QCOMPARE(lastRead().queryValue(QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(lastRead().queryValue(QStringLiteral("action")), QStringLiteral("write"));
        QTRY_VERIFY(!page()->isLoading());

        // The wheel pulling on past the top, three notches.
        QWidget* viewport = page()->listArea()->viewport();
        // One notch is an angle delta of 120, and a positive value turns away from the user, which
        // scrolls up. The list already stands at the top, so these turns have nothing left to
        // scroll.
        const auto wheelUp = [&] {
            const QPointF at(viewport->width() / 2.0, 20);
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        wheelUp();
        wheelUp();
        QCoreApplication::processEvents();
        // Two notches are not enough; the third one makes the fourth read.
        QCOMPARE(bed_->sentCount(kLogsPath), 3);
        wheelUp();
        QTRY_COMPARE(reads(), 4);
    }

    // The toast depends on how the request ended: a known refusal has its own text, a reply
    // without a code gets a general one, and a lost connection gets the network text.
    void deletingAnEntry_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << FakeReply::envelope(1000) << "日志已删除";
        QTest::newRow("refused") << FakeReply::envelope(4001) << "内容不存在或已被删除";
        QTest::newRow("no code") << FakeReply::json(Json::object()) << "操作失败，请稍后重试";
        QTest::newRow("no connection") << FakeReply::dropped() << kLedgerShareLogPageNetworkFailure;
    }
    void deletingAnEntry() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kLedgerShareLogPageDeletePath, reply);
        openPage();
        swipeAndAnswer(QStringLiteral("2"), true);
        QTRY_COMPARE(bed_->toastText(), toast);
        // The id goes out as the number 2, while the row's object name holds it as text.
        QCOMPARE(
            service().requestsTo(kLedgerShareLogPageDeletePath).at(0).json(),
            ledgerShareLogPageParsed(R"({"phone":"13800138000","ledger_id":12,"share_id":5,"log_id":2})"));
        const bool done = toast == u"日志已删除";
        // On success the row is taken out locally and the total drops from 3 to 2. After any
        // failure both stay as they were.
        QCOMPARE(shownIds(), done ? (QStringList{"3", "1"}) : (QStringList{"3", "2", "1"}));
        QCOMPARE(page()->total(), done ? 2 : 3);
        // Nothing is read again.
        QCOMPARE(reads(), 1);
    }

    void aCancelledSwipeAndAnEntryWithoutAnId() {
        service().on("GET", kLogsPath,
                     FakeReply::envelope(
                         1000, ledgerShareLogPageParsed(R"({"list":[{"id":0},{"id":"x"},{"id":4}]})")));
        openPage();
        swipeAndAnswer(QStringLiteral("4"), false);
        QCOMPARE(bed_->sentCount(kLedgerShareLogPageDeletePath), 0);
        const QList<SwipeToDelete*> rows = page()->findChildren<SwipeToDelete*>();
        QCOMPARE(rows.at(0)->objectName(), QStringLiteral("ledger_share_log_swipe_null"));
        // An entry without a usable id still opens the dialog. It is the confirmed deletion that
        // is turned down, with a hint to refresh and without a request.
        swipeAndAnswer(QStringLiteral("null"), true);
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("该日志暂时无法删除，请下拉刷新后重试"));
        QCOMPARE(bed_->sentCount(kLedgerShareLogPageDeletePath), 0);
        QCOMPARE(page()->logRows().size(), 3);
    }

    void clearing_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("cleared") << FakeReply::envelope(1000, ledgerShareLogPageParsed(R"({"removed":7})"))
                                 << "已清空 7 条日志";
        // When the reply does not say how many were removed, the toast falls back to the page's
        // own count, 3 here.
        QTest::newRow("without removed") << FakeReply::envelope(1000) << "已清空 3 条日志";
        QTest::newRow("refused") << FakeReply::envelope(3507) << "账本不存在";
        QTest::newRow("no connection") << FakeReply::dropped() << kLedgerShareLogPageNetworkFailure;
    }
    void clearing() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kClearPath, reply);
        modules_ = ledgerShareLogPageParsed(R"(["记账","附件"])");
        openPage();
        // Puts a filter in force before clearing. This makes a second read, so 2 is the count that
        // must not grow later.
        chooseModule(QStringLiteral("附件"));
        QTRY_COMPARE(reads(), 2);
        QTRY_VERIFY(!page()->isLoading());
        click(QStringLiteral("ledger_share_logs_clear"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        AppDialog* dialog = bed_->find<AppDialog>();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("清空日志"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral(
                     "确定要清空该共享对象的全部操作日志吗？\n清空后不可恢复（不影响账务数据与共享关系）。"));
        QPushButton* confirm = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirm"));
        QCOMPARE(confirm->text(), QStringLiteral("清空"));
        QVERIFY(confirm->property("destructive").toBool());
        // A click beside it does not close it.
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                          QPoint(4, 4));
        QVERIFY(bed_->find<AppDialog>());
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), toast);
        // The body names the share but no module, so clearing covers the whole log even while a
        // filter is set.
        QCOMPARE(service().requestsTo(kClearPath).at(0).json(),
                 ledgerShareLogPageParsed(R"({"phone":"13800138000","ledger_id":12,"share_id":5})"));
        QCOMPARE(reads(), 2);
        // After a failure the rows must still be there, and the checks below hold for a cleared
        // log alone.
        if (!toast.startsWith(QStringLiteral("已清空"))) {
            QCOMPARE(shownIds().size(), 3);
            return;
        }
        QCOMPARE(page()->logRows().size(), 0);
        QCOMPARE(page()->total(), 0);
        // The log is now empty, yet the text is the one for a filter without matches, because the
        // module filter is still set.
        QCOMPARE(label(QStringLiteral("shareLogEmpty"))->text(), kNoMatch);
        // The filter in force stays, and stays selectable.
        QCOMPARE(moduleItems(), (QStringList{"全部模块", "附件"}));
        QCOMPARE(modules()->currentText(), QStringLiteral("附件"));
    }

    void nothingToClear() {
        entries_ = 0;
        openPage();
        // With a total of 0 the button answers with a toast at once and neither asks nor sends.
        click(QStringLiteral("ledger_share_logs_clear"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("暂无可清空的日志"));
        QVERIFY(!bed_->find<AppDialog>());
        QCOMPARE(bed_->sentCount(kClearPath), 0);
    }

    void aClosedScreenIgnoresItsReplies() {
        service().on("POST", kLedgerShareLogPageDeletePath,
                     FakeReply::envelope(1000).held(QStringLiteral("delete")));
        openPage();
        swipeAndAnswer(QStringLiteral("3"), true);
        QTRY_COMPARE(service().heldCount(QStringLiteral("delete")), 1);
        // The page has to be gone before the release, or the reply would reach a live page and
        // show its toast.
        bed_->navigator()->pop();
        service().release(QStringLiteral("delete"));
        // Waits for the deletion to count as received and then runs the event loop, since an empty
        // toast text would prove nothing while the reply was still on its way.
        QTRY_COMPARE(service().receivedCount(kLedgerShareLogPageDeletePath), 1);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());
    }
};

// Registered under ui, as it needs no real service. The moc output is included after the class
// because Q_OBJECT stands in a source file.
MOSS_GUI_TEST(TestLedgerShareLogPage, ui)
#include "test_ledger_share_log_page.moc"
