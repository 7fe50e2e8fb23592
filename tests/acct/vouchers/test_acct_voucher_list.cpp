/*
 * Tests the voucher list on two levels. The rules class feeds JSON records and selections to plain
 * functions and compares the words, amounts, query and delete body they give, with no page
 * involved. The page class opens the real list page in a test bed whose fake service answers from
 * scripts. A test there scripts its answers first, opens the page, acts on its widgets, and then
 * checks the rows together with the requests that went out. Answers can be held back and released
 * later, which is how late replies are tested.
 */
#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/vouchers/acct_voucher_list_wire.h"
#include "support/await_task.h"
#include "support/choice_clicks.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/acct/vouchers/acct_voucher_list_page.h"
#include "ui/acct/vouchers/acct_voucher_list_view.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherListPhone = u"13800138000"_s;
const QString kAcctVoucherListVouchers = u"/mosstally/api/acct/vouchers"_s;
const QString kAcctVoucherListDelete = u"/mosstally/api/acct/voucher/delete"_s;

// One record as the service sends it. The number is made from the id, padded to four digits: id 7
// gives "记-202403-0007". The date is the same whatever month is asked for, so page tests tell rows
// apart by id. The amount is a Json value because tests pass numbers and text alike.
Json voucherRow(qint64 id, const char* status = "DRAFT", const char* source = "manual", int attachments = 0,
                Json amount = 3000) {
    return Json{{"id", id},
                {"voucher_no", QStringLiteral("记-202403-%1").arg(id, 4, 10, QLatin1Char('0')).toStdString()},
                {"voucher_date", "2024-03-15"},
                {"status", status},
                {"source", source},
                {"attachments_count", attachments},
                {"summary", "房租"},
                {"amount", amount}};
}

AcctVoucherListRow rowOf(Json row) {
    return acctVoucherListRowOf(row);
}

}  // namespace

// The list's words and its request, as tables.
class TestAcctVoucherListRules : public QObject {
    Q_OBJECT

private slots:
    void rowSubtitle_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("subtitle");
        // The source "reverse" decides the wording before the status does, and the remark about
        // the originals appears with a count of 0; with one attachment, as in the next row, it is
        // gone.
        QTest::newRow("red voucher without attachments")
            << voucherRow(1, "POSTED", "reverse", 0)
            << u"红字凭证（已记账） · 附件 0（原件留在被红冲凭证上）"_s;
        QTest::newRow("red voucher with one")
            << voucherRow(1, "POSTED", "reverse", 1) << u"红字凭证（已记账） · 附件 1"_s;
        QTest::newRow("posted with two") << voucherRow(1, "POSTED", "manual", 2) << u"已记账 · 附件 2"_s;
        QTest::newRow("reversed original")
            << voucherRow(1, "REVERSED", "manual", 1) << u"已红冲（原件保留） · 附件 1"_s;
        QTest::newRow("draft") << voucherRow(1, "DRAFT") << u"草稿 · 附件 0"_s;
        // The source "carry_forward" leaves no trace in the subtitle, unlike "reverse".
        QTest::newRow("audited") << voucherRow(1, "AUDITED", "carry_forward") << u"已审核 · 附件 0"_s;
        // Exact comparisons: a lower-case word is no status the list knows as such.
        QTest::newRow("lower-case reversed") << voucherRow(1, "reversed") << u"已红冲 · 附件 0"_s;
        QTest::newRow("unknown status") << voucherRow(1, "PENDING") << u"未知状态 · 附件 0"_s;
        // A record without a count reads as 0 attachments, and the next row shows that a count
        // sent as text is read as a number.
        QTest::newRow("no count") << Json{{"id", 1}, {"status", "POSTED"}} << u"已记账 · 附件 0"_s;
        QTest::newRow("count as text")
            << Json{{"id", 1}, {"status", "POSTED"}, {"attachments_count", "3"}} << u"已记账 · 附件 3"_s;
    }
    void rowSubtitle() {
        QFETCH(Json, row);
        QFETCH(QString, subtitle);
        QCOMPARE(acctVoucherRowSubtitle(rowOf(row)), subtitle);
    }

    void rowTexts() {
        // 1.005 has no exact binary form and is stored slightly below its value, so rounding the
        // stored number would give 1.00. The expected 1.01 shows that the decimal digits are what
        // is rounded.
        const AcctVoucherListRow row = rowOf(voucherRow(7, "POSTED", "manual", 0, 1.005));
        QCOMPARE(acctVoucherRowTitle(row), u"记-202403-0007　2024-03-15"_s);
        QCOMPARE(acctVoucherRowSummaryLine(row), u"摘要：房租"_s);
        QCOMPARE(row.amountText, u"1.01"_s);
        QCOMPARE(rowOf(voucherRow(7, "POSTED", "reverse", 0, -3000)).amountText, u"-3000.00"_s);
        QCOMPARE(rowOf(voucherRow(7, "POSTED", "manual", 0, "12.5")).amountText, u"12.50"_s);
        // A missing amount stays empty and is not shown as 0.00, which would look like a real
        // figure.
        QCOMPARE(rowOf(Json{{"id", 7}}).amountText, QString());
        // With neither number nor date the title is the bare full-width space that separates them;
        // a summary of blanks counts as missing and becomes "---".
        const AcctVoucherListRow bare = rowOf(Json{{"summary", "  "}});
        QCOMPARE(acctVoucherRowTitle(bare), u"　"_s);
        QCOMPARE(acctVoucherRowSummaryLine(bare), u"摘要：---"_s);
        QVERIFY(acctVoucherRowDeletable(rowOf(voucherRow(7))));
        QVERIFY(!acctVoucherRowDeletable(rowOf(voucherRow(7, "AUDITED"))));
        // Being a draft is not enough: without an id there is nothing a delete request could name.
        QVERIFY(!acctVoucherRowDeletable(rowOf(Json{{"status", "DRAFT"}})));
    }

    void query_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");  // 0: 全年
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::newRow("month") << 2024 << 3 << QString() << u"记账凭证 2024-03"_s;
        QTest::newRow("whole year") << 2024 << 0 << QString() << u"记账凭证 2024"_s;
        // The status goes into the query but leaves the title as it is.
        QTest::newRow("december with a status") << 2024 << 12 << u"POSTED"_s << u"记账凭证 2024-12"_s;
    }
    void query() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, status);
        QFETCH(QString, title);
        // The int column cannot hold "no month", so 0 in the table becomes nullopt here.
        const std::optional<int> m = month ? std::optional<int>(month) : std::nullopt;
        QCOMPARE(acctVoucherListTitle(year, m), title);
        const AcctVoucherQuery q = acctVoucherListQuery(year, m, status, 2);
        QCOMPARE(q.year, std::optional<int>(year));
        QCOMPARE(q.month, m);
        QCOMPARE(q.status, status);
        QCOMPARE(q.page, 2);
        QCOMPARE(q.limit, 20);
    }

    void deleteBody() {
        // Each run of blanks, tabs and line breaks in the reason becomes one blank and the ends
        // are trimmed, so the body carries a single line.
        const Json body =
            acctVoucherDeleteBody(kAcctVoucherListPhone, 7, 31, u"  金额\n\n录错   重新\t录入 "_s);
        QCOMPARE(body, (Json{{"phone", kAcctVoucherListPhone.toStdString()},
                             {"ledger_id", 7},
                             {"voucher_id", 31},
                             {"reason", "金额 录错 重新 录入"}}));
    }
};

// The list page against a scripted service.
class TestAcctVoucherListPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by the tests and handed to the bed with push(); this class does not delete it.
    AcctVoucherListPage* page_ = nullptr;

    // Valid between init() and cleanup(), while bed_ holds a value.
    FakeService& service() { return bed_->service(); }

    // `count` vouchers of one month, answered a page at a time as asked.
    void serveVouchers(int count, const char* status = "DRAFT") {
        // The handler runs long after this function has returned, so count and status are captured
        // by value.
        service().on("GET", kAcctVoucherListVouchers, [count, status](const FakeRequest& request) {
            const int page = request.queryValue(u"page"_s).toInt();
            const int limit = request.queryValue(u"limit"_s).toInt();
            Json list = Json::array();
            // With 25 vouchers and a limit of 20, page 2 runs from index 20 to 24 and gives the
            // ids 21 to 25. The total stays 25 on each page, so the list can tell whether more is
            // to come.
            for (int i = (page - 1) * limit; i < std::min(count, page * limit); ++i)
                list.push_back(voucherRow(i + 1, status));
            return FakeReply::envelope(1000, Json{{"list", list}, {"total", count}});
        });
    }
    // Opens the page and waits until its first read is over. It returns true for a refused read
    // too, as it looks at the loading state and not at the result. The answers must be scripted
    // beforehand, and a held first answer would make it time out after 5 seconds.
    bool open(std::optional<int> year = 2024, std::optional<int> month = 3) {
        page_ = new AcctVoucherListPage(kAcctVoucherListPhone, 7, year, month);
        if (!bed_->open()) return false;
        bed_->push(page_);
        return QTest::qWaitFor([this] { return !page_->list().isLoading(); }, 5000);
    }
    QPushButton* more() const { return page_->findChild<QPushButton*>(u"voucher_load_more"_s); }
    // Reads the model, since the rows are painted by a list view and have no labels to search for.
    QStringList subtitles() const {
        QStringList out;
        const AcctVoucherListModel* model = page_->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out.append(model->index(i, 0).data(AcctVoucherListModel::kSubtitleRole).toString());
        return out;
    }
    // Whether a row carries the draft's menu "voucher_more_" + id.
    bool hasMenu(qint64 id) const {
        // Asks for both halves: the model must give the row the menu's key, and the page must have
        // a place on screen for it. A row that is not in the model gives false as well.
        const AcctVoucherListModel* model = page_->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->index(i, 0).data(AcctVoucherListModel::kMenuKeyRole) == u"voucher_more_%1"_s.arg(id))
                return !page_->menuRect(id).isEmpty();
        return false;
    }
    // The tooltip the voucher's "更多" button shows.
    QString menuToolTip(qint64 id) const {
        const QRect rect = page_->menuRect(id);
        QWidget* viewport = page_->listView()->viewport();
        // The button is an area inside the viewport and not a widget, so the help event goes to
        // the viewport with the button's centre as its position. sendEvent() returns after the
        // event is handled, so the text can be read at once.
        QHelpEvent help(QEvent::ToolTip, rect.center(), viewport->mapToGlobal(rect.center()));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::text();
    }
    void clickMenu(qint64 id) const {
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, page_->menuRect(id).center());
    }

private slots:
    // A new bed for each test, so request counts start from zero.
    void init() { bed_.emplace(); }
    void cleanup() {
        // Cleared before the bed goes, so that no pointer to a destroyed page is left for the next
        // test.
        page_ = nullptr;
        bed_.reset();
    }

    void opensAtTheCurrentMonth() {
        serveVouchers(0);
        // With no year and month given, the page has to choose them itself; the expected values
        // come from Clock and not from a fixed date.
        QVERIFY(open(std::nullopt, std::nullopt));
        const QDate today = Clock::instance().now().date();
        QCOMPARE(bed_->find<AppBar>()->title(), u"记账凭证 "_s + today.toString(u"yyyy-MM"_s));
        QCOMPARE(page_->findChild<QComboBox*>(u"voucher_month"_s)->currentText(),
                 u"%1 月"_s.arg(today.month()));
        const FakeRequest sent = service().requestsTo(kAcctVoucherListVouchers).first();
        QCOMPARE(sent.queryValue(u"year"_s), QString::number(today.year()));
        QCOMPARE(sent.queryValue(u"month"_s), QString::number(today.month()));
        // Without a filter the status is left out of the request altogether, not sent empty.
        QVERIFY(!sent.queryItems.hasQueryItem(u"status"_s));
        QCOMPARE(sent.queryValue(u"page"_s), u"1"_s);
        QCOMPARE(sent.queryValue(u"limit"_s), u"20"_s);
        QCOMPARE(page_->findChild<LoadStateStack*>()->emptyLabel()->text(),
                 u"本期暂无凭证，点下方“＋新建凭证”"_s);
    }

    // "全年" leaves the month out of the request and the title; a status filter is sent as chosen.
    void selectorsReload() {
        serveVouchers(3);
        QVERIFY(open(2024, 12));
        QCOMPARE(bed_->find<AppBar>()->title(), u"记账凭证 2024-12"_s);
        page_->selectMonth(std::nullopt);
        // The first read was made by open(), so the second request is the one the change of month
        // caused.
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 2);
        QCOMPARE(bed_->find<AppBar>()->title(), u"记账凭证 2024"_s);
        QVERIFY(!service().requestsTo(kAcctVoucherListVouchers).last().queryItems.hasQueryItem(u"month"_s));
        auto* statuses = page_->findChild<QComboBox*>(u"voucher_status_filter"_s);
        // Looked up by the value it stands for, so the order of the entries may change without
        // breaking the test.
        QVERIFY(chooseComboEntry(statuses, statuses->findData(u"REVERSED"_s)));
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 3);
        QCOMPARE(service().requestsTo(kAcctVoucherListVouchers).last().queryValue(u"status"_s),
                 u"REVERSED"_s);
        // Choosing a status must not lose the year selected before.
        QCOMPARE(service().requestsTo(kAcctVoucherListVouchers).last().queryValue(u"year"_s), u"2024"_s);
    }

    // 25 vouchers: 20 rows, then "加载更多" brings the other 5 and goes away.
    void pagesPastTwenty() {
        serveVouchers(25);
        QVERIFY(open());
        QCOMPARE(page_->list().rows().size(), 20);
        QCOMPARE(subtitles().size(), 20);
        QVERIFY(more()->isVisibleTo(page_));
        // The page appended is inserted after the rows shown, which stay where they are.
        QSignalSpy resets(page_->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(page_->model(), &QAbstractItemModel::rowsInserted);
        more()->click();
        QTRY_COMPARE(page_->list().rows().size(), 25);
        // A reset would throw away the view's scroll position and current row, so the second page
        // must arrive as one insertion.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 1);
        // The signal's arguments are the parent, the first row and the last row, both included: 20
        // to 24 are the five new rows.
        QCOMPARE(inserts.first().value(1).toInt(), 20);
        QCOMPARE(inserts.first().value(2).toInt(), 24);
        QCOMPARE(service().requestsTo(kAcctVoucherListVouchers).last().queryValue(u"page"_s), u"2"_s);
        QTRY_VERIFY(!more()->isVisibleTo(page_));
        QCOMPARE(subtitles().size(), 25);
        // Voucher 25 came with the second page; its menu must work like those of the first.
        QVERIFY(hasMenu(25));
    }

    // "加载更多" clicked twice asks for the next page once; when the month is changed while that
    // page is on its way, the page is dropped when it comes: the new month's rows stay alone.
    void loadMoreAsksOnceAndALatePageIsDropped() {
        // March has 25 vouchers and any other month has the single id 100, so a row's id shows
        // which answer it came from.
        service().on("GET", kAcctVoucherListVouchers, [](const FakeRequest& request) {
            const int page = request.queryValue(u"page"_s).toInt();
            const bool march = request.queryValue(u"month"_s) == u"3"_s;
            Json list = Json::array();
            if (march) {
                for (int i = (page - 1) * 20; i < std::min(25, page * 20); ++i)
                    list.push_back(voucherRow(i + 1));
            } else {
                list.push_back(voucherRow(100));
            }
            FakeReply reply = FakeReply::envelope(1000, Json{{"list", list}, {"total", march ? 25 : 1}});
            // Page 2 of March alone waits for release(); page 1 and the other month are answered
            // at once.
            if (march && page == 2) reply.held(u"page2"_s);
            return reply;
        });
        QVERIFY(open(2024, 3));
        QCOMPARE(page_->list().rows().size(), 20);
        QTest::mouseClick(more(), Qt::LeftButton);
        QTest::mouseClick(more(), Qt::LeftButton);
        QTRY_COMPARE(service().heldCount(u"page2"_s), 1);
        // One request for the first page and one for the second: the second click added none.
        QCOMPARE(service().countOf("GET", kAcctVoucherListVouchers), 2);
        QVERIFY(!more()->isVisibleTo(page_));

        auto* months = page_->findChild<QComboBox*>(u"voucher_month"_s);
        months->setFocus();
        // One step down in the month box goes from March to April.
        QTest::keyClick(months, Qt::Key_Down);
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 3);
        QCOMPARE(service().requestsTo(kAcctVoucherListVouchers).last().queryValue(u"month"_s), u"4"_s);
        QTRY_VERIFY(!page_->list().isLoading());
        QCOMPARE(page_->list().rows().size(), 1);

        // Let go after April's row is shown, so the late page meets a list that has moved on.
        QCOMPARE(service().release(u"page2"_s), 1);
        // Read to its end and handed to the list, which drops it.
        QTRY_COMPARE(service().receivedCount(kAcctVoucherListVouchers), 3);
        QCOMPARE(page_->list().rows().size(), 1);
        QCOMPARE(page_->list().rows().first().id, 100);
        QCOMPARE(page_->model()->rowCount(), 1);
        // Dropping the page must also end the "loading more" state, and the late total of 25 must
        // not bring the button back for April's single row.
        QVERIFY(!page_->list().isLoadingMore());
        QVERIFY(!more()->isVisibleTo(page_));
        QCOMPARE(service().countOf("GET", kAcctVoucherListVouchers), 3);
    }

    // The wheel pulled on past the top of the rows reads the list again.
    void pullingTheRowsReloads() {
        serveVouchers(3);
        QVERIFY(open());
        QWidget* viewport = page_->listView()->viewport();
        const QPointF at(viewport->width() / 2.0, 10);
        // A positive vertical angle turns the wheel upwards. The rows already stand at their top,
        // so the whole distance counts as pull, and this one event is enough to trigger the
        // reload.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, PullToRefresh::kPullDistance),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 2);
        QTRY_VERIFY(!page_->list().isLoading());
        // Still three: the answer replaces the rows and is not added to them.
        QCOMPARE(page_->model()->rowCount(), 3);
    }

    // An answer for a selection no longer shown is dropped.
    void anOvertakenAnswerIsDropped() {
        service().on("GET", kAcctVoucherListVouchers, [](const FakeRequest& request) {
            const bool march = request.queryValue(u"month"_s) == u"3"_s;
            FakeReply reply = FakeReply::envelope(
                1000, Json{{"list", Json::array({voucherRow(march ? 3 : 4)})}, {"total", 1}});
            if (march) reply.held(u"march"_s);
            return reply;
        });
        // Built by hand, as open() would wait for the end of a read that is held back here.
        page_ = new AcctVoucherListPage(kAcctVoucherListPhone, 7, 2024, 3);
        QVERIFY(bed_->open());
        bed_->push(page_);
        // March's request must have reached the service before the month changes, otherwise there
        // would be no late answer to drop.
        QTRY_COMPARE(service().heldCount(u"march"_s), 1);
        page_->selectMonth(4);
        QTRY_VERIFY(!page_->list().isLoading());
        QCOMPARE(page_->list().rows().first().id, 4);
        QCOMPARE(service().release(u"march"_s), 1);
        // Read to its end and handed to the list, which drops it.
        QTRY_COMPARE(service().receivedCount(kAcctVoucherListVouchers), 2);
        QCOMPARE(page_->list().rows().size(), 1);
        QCOMPARE(page_->list().rows().first().id, 4);
        QCOMPARE(bed_->find<AppBar>()->title(), u"记账凭证 2024-04"_s);
    }

    void failedListShowsTheMessage() {
        // The service's message contains the raw status word; the page has to show it as "已记账" in
        // place of the usual empty-list text.
        service().on("GET", kAcctVoucherListVouchers,
                     FakeReply::envelope(3816, nullptr, u"凭证状态为 POSTED，账簿未启用"_s));
        QVERIFY(open());
        QCOMPARE(page_->findChild<LoadStateStack*>()->state(), LoadStateStack::State::empty);
        QCOMPARE(page_->findChild<LoadStateStack*>()->emptyLabel()->text(),
                 u"凭证状态为 已记账，账簿未启用"_s);
    }

    void onlyDraftsHaveTheMenu() {
        service().on(
            "GET", kAcctVoucherListVouchers,
            FakeReply::envelope(1000, Json{{"list", Json::array({voucherRow(1), voucherRow(2, "AUDITED"),
                                                                 voucherRow(3, "POSTED", "reverse")})},
                                           {"total", 3}}));
        QVERIFY(open());
        QVERIFY(hasMenu(1));
        QCOMPARE(menuToolTip(1), u"更多"_s);
        QVERIFY(!hasMenu(2));
        QVERIFY(!hasMenu(3));
        // hasMenu() is false for a missing row too, so this confirms that the audited and the
        // posted voucher are really in the list.
        QCOMPARE(subtitles(), (QStringList{u"草稿 · 附件 0"_s, u"已审核 · 附件 0"_s,
                                           u"红字凭证（已记账） · 附件 0（原件留在被红冲凭证上）"_s}));
    }

    // Through the row menu: a blank reason stays in the dialog; the service's refusal is a toast and the
    // list is not read again.
    void aRefusedDeleteKeepsTheList() {
        serveVouchers(2);
        QVERIFY(open());
        service().on("POST", kAcctVoucherListDelete,
                     FakeReply::envelope(3813, nullptr, u"凭证状态为 AUDITED，不能删除"_s));
        clickMenu(2);
        QPushButton* entry = nullptr;
        QTRY_VERIFY((entry = bed_->find<QPushButton>(u"voucher_delete_draft"_s)));
        QCOMPARE(entry->text(), u"删除草稿凭证…"_s);
        entry->click();
        QPlainTextEdit* reason = nullptr;
        QTRY_VERIFY((reason = bed_->find<QPlainTextEdit>(u"voucher_delete_reason"_s)));
        QVERIFY(bed_->find<QLabel>(u"voucher_delete_question"_s)
                    ->text()
                    .startsWith(u"确定删除草稿「记-202403-0002　2024-03-15」吗？"_s));
        // Three blanks are something typed but no reason: the dialog shows its error and no delete
        // request goes out.
        QTest::keyClicks(reason, u"   "_s);
        bed_->find<QPushButton>(u"voucher_delete_confirm"_s)->click();
        QTRY_VERIFY(bed_->find<QLabel>(u"formFieldError"_s) &&
                    bed_->find<QLabel>(u"formFieldError"_s)->text() == u"请填写删除原因"_s);
        QCOMPARE(service().countOf("POST", kAcctVoucherListDelete), 0);
        reason->setPlainText(u"金额录错\n\n重新   录入"_s);
        bed_->find<QPushButton>(u"voucher_delete_confirm"_s)->click();
        // The refusal names the status as AUDITED, and the toast translates it like the list's own
        // messages.
        QTRY_COMPARE(bed_->toastText(), u"凭证状态为 已审核，不能删除"_s);
        const Json sent = service().requestsTo(kAcctVoucherListDelete).first().json();
        QCOMPARE(sent, (Json{{"phone", kAcctVoucherListPhone.toStdString()},
                             {"ledger_id", 7},
                             {"voucher_id", 2},
                             {"reason", "金额录错 重新 录入"}}));
        // One read in all, the one made by open(): a refused delete changes nothing worth reading
        // again.
        QCOMPARE(service().countOf("GET", kAcctVoucherListVouchers), 1);
        QCOMPARE(page_->list().rows().size(), 2);
    }

    void aDeletedDraftReloads() {
        serveVouchers(2);
        QVERIFY(open());
        service().on("POST", kAcctVoucherListDelete, FakeReply::envelope(1000, Json::object()));
        // Starts the delete directly, without the row menu. The task stays unfinished while its
        // dialog waits for an answer, so it is spawned and not awaited.
        spawn(page_->deleteDraft(page_->list().rows().first()), u"test"_s);
        QPlainTextEdit* reason = nullptr;
        QTRY_VERIFY((reason = bed_->find<QPlainTextEdit>(u"voucher_delete_reason"_s)));
        // 51 characters are cut to 50 as they are typed.
        typeText(reason, QString(51, u'错'));
        QCOMPARE(reason->toPlainText().size(), 50);
        QCOMPARE(bed_->find<QLabel>(u"voucher_delete_counter"_s)->text(), u"50/50"_s);
        bed_->find<QPushButton>(u"voucher_delete_confirm"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"草稿凭证已删除"_s);
        // The script goes on answering with two vouchers after the delete, so the second request,
        // not the row count, shows the reload.
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 2);
        QCOMPARE(json::text(service().requestsTo(kAcctVoucherListDelete).first().json(), "reason"),
                 QString(50, u'错'));
    }

    // A row opens the editor with the row, the list's year and month; the list is read again after it.
    void reloadsAfterTheEditor() {
        serveVouchers(1);
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        // The editor reads the subjects, the pairings and the voucher itself, so these paths are
        // scripted besides the list's.
        service().on("GET", u"/mosstally/api/acct/voucher"_s, FakeReply::envelope(1000, voucherRow(1)));
        QVERIFY(open());
        page_->listView()->setFocus();
        page_->listView()->setCurrentIndex(page_->indexOf(1));
        QTest::keyClick(page_->listView(), Qt::Key_Return);
        AcctVoucherEditPage* editor = nullptr;
        QTRY_VERIFY((editor = bed_->top<AcctVoucherEditPage>()));
        QCOMPARE(editor->voucherId(), std::optional<qint64>(1));
        QCOMPARE(editor->pageYear(), 2024);
        QCOMPARE(editor->pageMonth(), std::optional<int>(3));
        // Opening the editor alone does not read the list again; that happens on the way back,
        // even though nothing was saved.
        QCOMPARE(service().countOf("GET", kAcctVoucherListVouchers), 1);
        bed_->navigator()->pop();
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 2);
        QTRY_VERIFY(bed_->top<AcctVoucherListPage>());

        // A click on the row opens it too.
        QTRY_VERIFY(page_->indexOf(1).isValid());
        // This draft row carries a menu as well, so the click goes near the row's left end, 40
        // pixels in and half way down.
        const QRect row = page_->listView()->visualRect(page_->indexOf(1));
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {},
                          row.topLeft() + QPoint(40, row.height() / 2));
        QTRY_VERIFY((editor = bed_->top<AcctVoucherEditPage>()));
        QCOMPARE(editor->voucherId(), std::optional<qint64>(1));
        bed_->navigator()->pop();
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherListVouchers), 3);
        QTRY_VERIFY(bed_->top<AcctVoucherListPage>());

        page_->findChild<QPushButton*>(u"voucher_new"_s)->click();
        QTRY_VERIFY((editor = bed_->top<AcctVoucherEditPage>()));
        // No voucher id means a new voucher, where the two openings before carried id 1.
        QCOMPARE(editor->voucherId(), std::nullopt);
    }

    // After a submit the editor closes with its toast over the list's foot; the first click on
    // "新建凭证", delivered as the window system does, closes the toast and opens the editor.
    void firstClickAfterASubmitOpensTheEditor() {
        serveVouchers(1);
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        Json detail = voucherRow(1, "DRAFT", "depreciation");
        detail["attachments"] = Json::array();
        // Two entries of 100, one debit and one credit, so the voucher balances when it is
        // submitted.
        detail["entries"] =
            Json::parse(R"([{"summary":"计提折旧","subject_code":"504","debit":100,"credit":0},
                                            {"summary":"计提折旧","subject_code":"152","debit":0,"credit":100}])");
        service().on("GET", u"/mosstally/api/acct/voucher"_s, FakeReply::envelope(1000, detail));
        service().on("POST", u"/mosstally/api/acct/voucher/submit"_s,
                     FakeReply::envelope(1000, Json::object()));
        QVERIFY(open());
        page_->listView()->setFocus();
        page_->listView()->setCurrentIndex(page_->indexOf(1));
        QTest::keyClick(page_->listView(), Qt::Key_Return);
        AcctVoucherEditPage* editor = nullptr;
        // Waits for the voucher to be loaded too, so that the click on submit does not come before
        // its entries.
        QTRY_VERIFY((editor = bed_->top<AcctVoucherEditPage>()) && !editor->isLoading());
        QTest::mouseClick(editor->findChild<QPushButton*>(u"voucher_submit"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->top<AcctVoucherListPage>());
        QTRY_COMPARE(bed_->toastText(), u"操作成功"_s);

        QWidget* window = page_->window();
        auto* create = page_->findChild<QPushButton*>(u"voucher_new"_s);
        QTRY_VERIFY(create->isVisible());
        // The click below goes to the window, so the button's centre is translated into the
        // window's coordinates.
        const QPoint onCreate = create->mapTo(window, create->rect().center());
        // Given the window and not the button, Qt itself finds the widget under the point, which
        // may be the toast lying above. A click sent to the button directly would pass the toast
        // by and prove nothing.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onCreate);
        QTRY_VERIFY((editor = bed_->top<AcctVoucherEditPage>()));
        QCOMPARE(editor->voucherId(), std::nullopt);
    }
};

MOSS_TEST(TestAcctVoucherListRules, unit)
MOSS_GUI_TEST(TestAcctVoucherListPage, ui)

#include "test_acct_voucher_list.moc"
