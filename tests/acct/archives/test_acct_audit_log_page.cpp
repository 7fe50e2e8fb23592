/*
 * Opens the audit-log page in a test window, drives it with clicks and keystrokes, and checks its
 * labels and buttons along with the requests it sends. Two endpoints are scripted, one for the log
 * rows and one for the subject choices; a load that is still current reads both. Each test must
 * script the rows before it opens the page, because opening sends the first request. Replies
 * marked as held stay back until the test releases them by name, which lets answers overlap in a
 * fixed order.
 */
#include "support/choice_clicks.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_audit_log_page.h"
#include "ui/kit/navigator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctAuditLogPageLogs = u"/mosstally/api/acct/audit-logs"_s;
const QString kAcctAuditLogPageSubjects = u"/mosstally/api/acct/audit-logs/subjects"_s;

// Builds `count` rows with consecutive ids from `from`, so pages can be told apart: from 50 with
// count 2 gives ids 50 and 51 and voucher numbers ending in 1050 and 1051. A batch shares one
// action, so the page's action filter gains a single entry from it.
Json acctAuditLogPageRows(int from, int count, const char* action = "VOUCHER_POST") {
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back(
            Json{{"id", i},
                 {"action", action},
                 {"target_type", "voucher"},
                 {"target_id", std::to_string(i)},
                 {"detail", "voucher_no=记-202603-" + std::to_string(1000 + i) + ";subjects=1001,504"},
                 {"created_at", "2026-03-31 23:59:00"},
                 {"actor_phone_masked", "138****0000"}});
    return list;
}

}  // namespace

// The audit log against a scripted service: paging by 50, the keyword pause, an older answer
// dropped, clearing the filter and the total raised to the rows loaded.
class TestAcctAuditLogPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by the tests and handed to the bed or its navigator; nothing in this class deletes it.
    // It must be cleared before the bed goes, or it would dangle between tests.
    AcctAuditLogPage* page_ = nullptr;
    FakeClock clock_;
    // The clock that was installed before the test. The fake one is a member of this object, so
    // leaving it installed would let later tests read a destroyed clock.
    Clock* realClock_ = nullptr;

    // Creates the page with the two-argument constructor and shows it. A test that needs a book
    // type builds the page itself, as the search hint test does.
    bool open() {
        page_ = new AcctAuditLogPage(u"13800138000"_s, 42);
        return bed_->open(page_);
    }
    // Counts row requests alone. Reads of the subject choices go to another path, so a load that
    // touches both endpoints still adds one entry here.
    QList<FakeRequest> logRequests() { return bed_->service().requestsTo(kAcctAuditLogPageLogs); }
    QString message() { return bed_->find<QLabel>(u"audit_log_message"_s)->text(); }
    QPushButton* more() { return bed_->find<QPushButton>(u"audit_log_more"_s); }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
        // Scripted for each test because a load also asks for the subjects. A test that needs
        // another answer scripts the same path again before opening the page, and that one then
        // counts.
        bed_->service().on("GET", kAcctAuditLogPageSubjects,
                           FakeReply::envelope(1000, Json::parse(R"({"keeps_subjects":true,"list":[
                               {"code":"1001","name":"库存现金"},{"code":"504","name":"营业费用"}]})")));
    }
    // Undoes init in reverse: the page and its window go while the fake clock is still installed,
    // and the earlier clock returns last.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void pagesOfFifty() {
        bed_->service().on("GET", kAcctAuditLogPageLogs, [](const FakeRequest& r) {
            // Page 2 starts at id (2 - 1) * 50 = 50 and has 50 rows; page 3 starts at 100 and has
            // 20. That makes 50 + 50 + 20 = 120, the total each reply states.
            const int page = r.queryValue(u"page"_s).toInt();
            return FakeReply::envelope(
                1000,
                Json{{"list", acctAuditLogPageRows((page - 1) * 50, page < 3 ? 50 : 20)}, {"total", 120}});
        });
        QVERIFY(open());
        QTRY_COMPARE(page_->visibleCount(), 50);
        QCOMPARE(logRequests()[0].queryValue(u"limit"_s), u"50"_s);
        // An empty keyword is left out of the query altogether, not sent as an empty parameter.
        QVERIFY(!logRequests()[0].queryItems.hasQueryItem(u"keyword"_s));
        QCOMPARE(more()->text(), u"加载更多（已加载 50/120）"_s);
        QCOMPARE(bed_->find<QLabel>(u"audit_log_summary"_s)->text(), u"共 120 条，已加载 50 条"_s);
        page_->loadMore();
        page_->loadMore();  // single flight
        QTRY_COMPARE(page_->visibleCount(), 100);
        // One request for the first page and one for page 2. Had the second loadMore() call not
        // been ignored while the first was under way, there would be three.
        QCOMPARE(logRequests().size(), 2);
        QCOMPARE(logRequests()[1].queryValue(u"page"_s), u"2"_s);
        QCOMPARE(more()->text(), u"加载更多（已加载 100/120）"_s);
        more()->click();
        QTRY_COMPARE(page_->visibleCount(), 120);
        // With 120 of 120 rows loaded nothing is left to ask for, so the button is hidden.
        // isVisibleTo() looks at the hidden state within the page and does not depend on the
        // window being on screen.
        QVERIFY(!more()->isVisibleTo(page_));
    }

    // The subject choices are those the service reads for the whole book, whatever rows the page
    // holds; books that keep no subjects (third-tier books: the service answers keeps_subjects
    // false) offer no subject filter.
    void subjectFilterFollowsTheBooks_data() {
        QTest::addColumn<bool>("keepsSubjects");
        QTest::addColumn<QStringList>("choices");
        QTest::newRow("double entry")
            << true << QStringList{u"全部"_s, u"1001 库存现金"_s, u"504 营业费用"_s};
        QTest::newRow("third tier") << false << QStringList{u"全部"_s};
    }
    void subjectFilterFollowsTheBooks() {
        QFETCH(bool, keepsSubjects);
        QFETCH(QStringList, choices);
        // The double-entry case keeps the reply that init scripted; the third-tier case replaces
        // it before the page opens.
        if (!keepsSubjects)
            bed_->service().on(
                "GET", kAcctAuditLogPageSubjects,
                FakeReply::envelope(1000, Json::parse(R"({"keeps_subjects":false,"list":[]})")));
        // Only a reminder's row on the page: its code is no subject.
        const Json rows = Json::array({Json{{"id", 9},
                                            {"action", "REMINDER_DONE"},
                                            {"target_type", "reminder"},
                                            {"target_id", "SETUP_BOOKS"},
                                            {"detail", "code=SETUP_BOOKS;title=完成建账设置"},
                                            {"created_at", "2026-03-31 23:59:00"}}});
        bed_->service().on("GET", kAcctAuditLogPageLogs,
                           FakeReply::envelope(1000, Json{{"list", rows}, {"total", rows.size()}}));
        QVERIFY(open());
        QTRY_COMPARE(page_->visibleCount(), int(rows.size()));
        // The choices come from the second endpoint, so the whole load has to end before the combo
        // box is read.
        QTRY_VERIFY(!page_->log().isLoading());
        auto* subject = bed_->find<QComboBox>(u"audit_log_subject"_s);
        QStringList shown;
        for (int i = 0; i < subject->count(); ++i) shown << subject->itemText(i);
        QCOMPARE(shown, choices);
        // The combo box exists for both kinds of books and is merely hidden for third-tier ones,
        // which is why it can be found and its entries read above.
        QCOMPARE(subject->isVisibleTo(page_), keepsSubjects);
    }

    // Three keystrokes: the local filter at once, one request after the pause.
    void keywordPause() {
        bed_->service().on(
            "GET", kAcctAuditLogPageLogs,
            FakeReply::envelope(1000, Json{{"list", acctAuditLogPageRows(0, 3)}, {"total", 30}}));
        QVERIFY(open());
        QTRY_COMPARE(page_->visibleCount(), 3);
        // total 30 with 3 rows stays 30; the summary reads it.
        auto* keyword = bed_->find<QLineEdit>(u"audit_log_keyword"_s);
        QTest::keyClicks(keyword, u"zzz"_s);
        // None of the three loaded rows contains "zzz", so the local filter empties the list
        // without waiting for the service.
        QCOMPARE(page_->visibleCount(), 0);
        QCOMPARE(message(), u"没有符合条件的日志，可点「清除筛选」后重试"_s);
        QVERIFY(page_->keywordTimer()->isActive());
        QCOMPARE(page_->keywordTimer()->interval(), 300);
        // Still just the opening request: the keystrokes have started the timer, and nothing goes
        // out before its 300 ms have passed.
        QCOMPARE(logRequests().size(), 1);
        QTRY_COMPARE(logRequests().size(), 2);
        QCOMPARE(logRequests()[1].queryValue(u"keyword"_s), u"zzz"_s);
        QVERIFY(!page_->keywordTimer()->isActive());
        QTRY_VERIFY(!page_->log().isLoading());
        // Checked again after the reload has ended, so a late extra request from one of the three
        // keystrokes would show.
        QCOMPARE(logRequests().size(), 2);
        // The scripted reply ignores the keyword and sends the same three rows again. The count of
        // 0 therefore comes from the page filtering what it received.
        QVERIFY(
            bed_->find<QLabel>(u"audit_log_summary"_s)->text().startsWith(u"筛选结果：本页符合条件 0 条"_s));
    }

    // A first page of an earlier filter that answers last is dropped.
    void olderAnswerDropped() {
        // The replies are used in the order of the requests: the opening load at once with 2 rows,
        // then the filtered load (5 rows) and the cleared one (1 row), both held. The different
        // row counts tell which answer the page took.
        bed_->service().onSequence(
            "GET", kAcctAuditLogPageLogs,
            {FakeReply::envelope(1000,
                                 Json{{"list", acctAuditLogPageRows(0, 2, "BACKUP_CREATE")}, {"total", 2}}),
             FakeReply::envelope(1000,
                                 Json{{"list", acctAuditLogPageRows(10, 5, "VOUCHER_POST")}, {"total", 5}})
                 .held(u"old"_s),
             FakeReply::envelope(1000,
                                 Json{{"list", acctAuditLogPageRows(20, 1, "VOUCHER_POST")}, {"total", 1}})
                 .held(u"new"_s)});
        QVERIFY(open());
        QTRY_COMPARE(page_->visibleCount(), 2);
        auto* action = bed_->find<QComboBox>(u"audit_log_action"_s);
        // "全部" plus BACKUP_CREATE, the one action the first two rows carry. Entry 1 is therefore
        // BACKUP_CREATE.
        QCOMPARE(action->count(), 2);
        QVERIFY(chooseComboEntry(action, 1));
        // The filtered request has to be waiting at the service before the filter is cleared;
        // otherwise the two held replies could go to the wrong requests.
        QTRY_COMPARE(bed_->service().heldCount(u"old"_s), 1);
        page_->clearFilter();
        QTRY_COMPARE(bed_->service().heldCount(u"new"_s), 1);
        QVERIFY(!logRequests()[2].queryItems.hasQueryItem(u"action"_s));
        QCOMPARE(logRequests()[1].queryValue(u"action"_s), u"BACKUP_CREATE"_s);
        bed_->service().release(u"new"_s);
        QTRY_COMPARE(page_->log().logs().size(), 1);
        bed_->service().release(u"old"_s);
        // Waits until the old answer has come in as well. Without this the checks below would pass
        // merely because it had not arrived yet.
        QTRY_COMPARE(bed_->service().receivedCount(kAcctAuditLogPageLogs), 3);
        // Without the drop the old load would go on to read the subjects and then take its rows.
        QTest::qWait(0);
        // One read for the opening load and one for the load after clearing. A third would mean
        // that the outdated load had carried on.
        QCOMPARE(bed_->service().countOf("GET", kAcctAuditLogPageSubjects), 2);
        QCOMPARE(page_->log().logs().size(), 1);
        QCOMPARE(page_->log().total(), 1);
        QVERIFY(!bed_->find<QPushButton>(u"audit_log_clear"_s)->isVisibleTo(page_));
    }

    // "加载更多" clicked twice asks for page 2 once; when the filter changes while that page is
    // on its way, the page is dropped when it comes and adds nothing to the new filter's rows.
    void loadMoreAsksOnceAndALatePageIsDropped() {
        bed_->service().on("GET", kAcctAuditLogPageLogs, [](const FakeRequest& r) {
            // A filtered request gets 3 rows with ids from 500 and a total of 3, an unfiltered one
            // gets pages of 50 with a total of 120. The two cannot be confused in the checks at
            // the end.
            if (r.queryItems.hasQueryItem(u"action"_s))
                return FakeReply::envelope(
                    1000, Json{{"list", acctAuditLogPageRows(500, 3, "BACKUP_CREATE")}, {"total", 3}});
            const int page = r.queryValue(u"page"_s).toInt();
            FakeReply reply = FakeReply::envelope(
                1000, Json{{"list", acctAuditLogPageRows((page - 1) * 50, 50,
                                                         page == 1 ? "BACKUP_CREATE" : "VOUCHER_POST")},
                           {"total", 120}});
            // Only page 2 is held. Its rows carry another action than page 1, so the action filter
            // built from page 1 has BACKUP_CREATE as its first real choice.
            if (page == 2) reply.held(u"page2"_s);
            return reply;
        });
        QVERIFY(open());
        QTRY_COMPARE(page_->visibleCount(), 50);
        QTest::mouseClick(more(), Qt::LeftButton);
        QTest::mouseClick(more(), Qt::LeftButton);
        QTRY_COMPARE(bed_->service().heldCount(u"page2"_s), 1);
        QCOMPARE(logRequests().size(), 2);
        QCOMPARE(logRequests()[1].queryValue(u"page"_s), u"2"_s);
        QCOMPARE(more()->text(), u"加载中…"_s);

        auto* action = bed_->find<QComboBox>(u"audit_log_action"_s);
        action->setFocus();
        // Down on a closed combo box steps to the next entry without opening the list, here from
        // "全部" to BACKUP_CREATE. This changes the filter while page 2 is still on its way.
        QTest::keyClick(action, Qt::Key_Down);
        QTRY_COMPARE(logRequests().size(), 3);
        QCOMPARE(logRequests()[2].queryValue(u"page"_s), u"1"_s);
        QTRY_COMPARE(page_->log().logs().size(), 3);

        // The returned 1 proves that page 2 was held until now, after the new filter's rows had
        // been taken.
        QCOMPARE(bed_->service().release(u"page2"_s), 1);
        QTRY_COMPARE(bed_->service().receivedCount(kAcctAuditLogPageLogs), 3);
        // Appending the late page would give 53 rows, a total of 120 and page 2. The page has to
        // keep 3 rows, a total of 3 and page 1.
        QCOMPARE(page_->log().logs().size(), 3);
        QCOMPARE(page_->log().total(), 3);
        QCOMPARE(page_->log().page(), 1);
        // Dropping the late page must still end the loading state, or the button could not ask for
        // more again.
        QVERIFY(!page_->log().isLoadingMore());
        QVERIFY(!more()->isVisibleTo(page_));
        QCOMPARE(logRequests().size(), 3);
    }

    // The search hint names what the books keep: third-tier books have no vouchers or subjects.
    void searchHintFollowsTheBookType_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QString>("hint");
        QTest::newRow("FULL") << u"FULL"_s << u"搜索日志（凭证号、科目、金额、做什么…）"_s;
        QTest::newRow("SIMPLE") << u"SIMPLE"_s << u"搜索日志（凭证号、科目、金额、做什么…）"_s;
        QTest::newRow("BASIC") << u"BASIC"_s << u"搜索日志（账册、金额、做什么…）"_s;
    }
    void searchHintFollowsTheBookType() {
        QFETCH(QString, bookType);
        QFETCH(QString, hint);
        bed_->service().on("GET", kAcctAuditLogPageLogs,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}, {"total", 0}}));
        page_ = new AcctAuditLogPage(u"13800138000"_s, 42, bookType);
        QVERIFY(bed_->open(page_));
        QCOMPARE(bed_->find<QLineEdit>(u"audit_log_keyword"_s)->placeholderText(), hint);
    }

    // Closing the screen ends a pending keyword reload.
    void closingStopsThePause() {
        bed_->service().on(
            "GET", kAcctAuditLogPageLogs,
            FakeReply::envelope(1000, Json{{"list", acctAuditLogPageRows(0, 3)}, {"total", 3}}));
        // A plain widget lies at the bottom so that the page is pushed above it and pop() has a
        // screen to go back to.
        QVERIFY(bed_->open(new QWidget()));
        page_ = bed_->push(new AcctAuditLogPage(u"13800138000"_s, 42));
        QTRY_COMPARE(page_->visibleCount(), 3);
        // Popping may delete the page together with its timer. QPointer then turns null instead of
        // dangling, and the check below accepts either a deleted timer or a stopped one.
        QPointer<QTimer> timer = page_->keywordTimer();
        QTest::keyClicks(bed_->find<QLineEdit>(u"audit_log_keyword"_s), u"a"_s);
        QVERIFY(timer->isActive());
        bed_->navigator()->pop();
        QVERIFY(!timer || !timer->isActive());
        page_ = nullptr;
        QCOMPARE(logRequests().size(), 1);
    }

    void totalRaisedAndFailure() {
        // The first reply claims a total of 30 but brings 50 rows, so the page must raise the
        // total to 50 and offer nothing more to load. The second reply is an error that the reload
        // has to show.
        bed_->service().onSequence(
            "GET", kAcctAuditLogPageLogs,
            {FakeReply::envelope(1000, Json{{"list", acctAuditLogPageRows(0, 50)}, {"total", 30}}),
             FakeReply::envelope(5000, nullptr, u"服务忙"_s)});
        QVERIFY(open());
        QTRY_COMPARE(page_->visibleCount(), 50);
        QCOMPARE(page_->log().total(), 50);
        QVERIFY(!more()->isVisibleTo(page_));
        // Clearing reloads even though no filter is set, which is how the test gets to the second
        // scripted reply.
        page_->clearFilter();
        QTRY_COMPARE(bed_->find<QLabel>(u"audit_log_error"_s)->text(), u"服务忙"_s);
        QVERIFY(bed_->find<QLabel>(u"audit_log_error"_s)->isVisible());
        // A failed first page leaves no total behind: it falls from 50 to 0 and the summary is
        // hidden, so no old numbers stand beside the error.
        QCOMPARE(page_->log().total(), 0);
        QVERIFY(!bed_->find<QLabel>(u"audit_log_summary"_s)->isVisibleTo(page_));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the generated .moc file has to be
// included after it for the slots to be found.
MOSS_GUI_TEST(TestAcctAuditLogPage, ui)

#include "test_acct_audit_log_page.moc"
