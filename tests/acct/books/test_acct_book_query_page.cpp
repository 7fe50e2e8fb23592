/*
 * Opens the book query page on scripted replies and follows what it asks for and what it then
 * shows. A test scripts its replies, opens the page, works the tabs and combo boxes as a user
 * would, and compares the request queries and the visible rows. Replies arrive through the event
 * loop, so state that depends on them is awaited with a time limit before it is checked. Some
 * tests change a reply between two requests or hold one back to control which answer comes when.
 */
#include "support/choice_clicks.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_book_query_page.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBookQueryPageGeneral = u"/mosstally/api/acct/book/general"_s;
const QString kAcctBookQueryPageDetail = u"/mosstally/api/acct/book/detail"_s;
const QString kAcctBookQueryPageJournal = u"/mosstally/api/acct/book/journal"_s;
const QString kAcctBookQueryPageSubjects = u"/mosstally/api/acct/subjects"_s;
const QString kAcctBookQueryPageProfile = u"/mosstally/api/acct/profile"_s;

// Takes the rows as JSON text and wraps them in a successful envelope, code 1000.
FakeReply acctBookQueryPageListReply(const char* list) {
    return FakeReply::envelope(1000, Json{{"list", Json::parse(list)}});
}

}  // namespace

// The book query screen against a scripted service: which requests its inputs make, that only the
// latest answer of a tab is shown, and what a failed subject list leaves.
class TestAcctBookQueryPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctBookQueryPage* page_ = nullptr;
    // Today is 2026-12-14.
    FakeClock clock_;
    Clock* realClock_ = nullptr;

    // The phone and the ledger id 42 given here are the ones expected again in the queries of the
    // requests.
    bool open() {
        page_ = new AcctBookQueryPage(u"13800138000"_s, 42);
        return bed_->open(page_);
    }
    // Reads the display text of each row from the model, in the order shown, so comparisons also
    // check sorting and filtering.
    QStringList titles(AcctBookType book) {
        QStringList out;
        QAbstractItemModel* model = page_->listOf(book)->model();
        for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString();
        return out;
    }
    // Compares by pointer which widget fills the tab: the list when there are rows, the message
    // when there are none or the book failed.
    bool shows(AcctBookType book, QWidget* widget) {
        return QTest::qWaitFor([&] { return page_->shownContent(book) == widget; }, 5000);
    }
    // A ledger without subjects and with an empty profile.
    void answerNoSubjectsAndAProfile() {
        bed_->service().on("GET", kAcctBookQueryPageSubjects, FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        bed_->service().on("GET", kAcctBookQueryPageProfile, FakeReply::envelope(1000, Json::object()));
    }
    // The tab shows its message (the empty book's, or what kept the book from coming).
    bool showsMessage(AcctBookType book) {
        // A message seen while a request is still running does not count, since the answer could
        // yet replace it.
        return QTest::qWaitFor(
            [&] {
                return !page_->query().page(book).loading &&
                       page_->shownContent(book) == page_->messageOf(book);
            },
            5000);
    }
    // The latest request to the path; an empty one before any.
    FakeRequest last(const QString& path) {
        // The check for an empty list lets a test poll this before the first request has gone out;
        // the query value is then simply not the awaited one.
        const QList<FakeRequest> requests = bed_->service().requestsTo(path);
        return requests.isEmpty() ? FakeRequest() : requests.last();
    }

private slots:
    void init() {
        bed_.emplace();
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        // The page is not deleted here, only forgotten. The bed is torn down before the real clock
        // returns.
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void overtakenAnswerNeverShown() {
        FakeService& service = bed_->service();
        // Subjects and profile fail in this test; the general ledger has to load without them.
        service.on("GET", kAcctBookQueryPageSubjects, FakeReply::envelope(3816, nullptr, u"未启用"_s));
        service.on("GET", kAcctBookQueryPageProfile, FakeReply::envelope(3816, nullptr, u"未启用"_s));
        // December's answer waits; the whole year's comes at once.
        service.on("GET", kAcctBookQueryPageGeneral, [](const FakeRequest& r) {
            if (r.queryValue(u"month"_s) == u"12")
                return acctBookQueryPageListReply(R"([{"subject_code": "101", "subject_name": "旧答复"}])")
                    .held(u"december"_s);
            return acctBookQueryPageListReply(R"([{"subject_code": "102", "subject_name": "新答复"}])");
        });
        QVERIFY(open());
        // One held answer proves that December's request has reached the service, so the change of
        // month below really overtakes it.
        QVERIFY(QTest::qWaitFor([&] { return service.heldCount(u"december"_s) == 1; }, 5000));
        QVERIFY(page_->query().page(AcctBookType::general).loading);
        const FakeRequest first = last(kAcctBookQueryPageGeneral);
        QCOMPARE(first.query, u"phone=13800138000&ledger_id=42&year=2026&month=12"_s);

        // Entry 0 stands for the whole year, and the query then has no month at all.
        QVERIFY(chooseComboEntry(page_->monthBox(), 0));  // 全年
        QVERIFY(shows(AcctBookType::general, page_->listOf(AcctBookType::general)));
        QCOMPARE(last(kAcctBookQueryPageGeneral).query, u"phone=13800138000&ledger_id=42&year=2026"_s);
        QCOMPARE(titles(AcctBookType::general), QStringList({u"102 新答复"_s}));

        // Taken before the release, so that one more marks the arrival of December's answer.
        const int received = service.receivedCount(kAcctBookQueryPageGeneral);
        QCOMPARE(service.release(u"december"_s), 1);
        QVERIFY(QTest::qWaitFor(
            [&] { return service.receivedCount(kAcctBookQueryPageGeneral) == received + 1; }, 5000));
        // Lets the page handle what is still queued after the arrival. Without it the next check
        // could pass merely because the late answer had not been looked at yet.
        QCoreApplication::processEvents();
        // The late answer arrived and changed nothing: the rows and the chosen period are still
        // those of the year.
        QCOMPARE(titles(AcctBookType::general), QStringList({u"102 新答复"_s}));
        QCOMPARE(page_->monthBox()->currentText(), u"全年"_s);
    }

    void failedSubjectsLeaveTheJournalOn101() {
        FakeService& service = bed_->service();
        // An HTTP 500 rather than an envelope with an error code, so the list of subjects never
        // comes.
        service.on("GET", kAcctBookQueryPageSubjects,
                   FakeReply::json({{"code", 5000}, {"message", "x"}}, 500));
        service.on("GET", kAcctBookQueryPageProfile,
                   FakeReply::envelope(1000, Json{{"ledger_name", "小店"}}));
        service.on("GET", kAcctBookQueryPageGeneral, acctBookQueryPageListReply("[]"));
        service.on(
            "GET", kAcctBookQueryPageJournal,
            acctBookQueryPageListReply(R"([{"date": "2026-12-01", "summary": "收款", "balance": 5}])"));
        QVERIFY(open());
        // An empty list is a successful answer, yet the tab shows the message in place of the
        // list.
        QVERIFY(shows(AcctBookType::general, page_->messageOf(AcctBookType::general)));
        QCOMPARE(page_->messageOf(AcctBookType::general)->text(), u"本期暂无账簿数据"_s);
        QVERIFY(QTest::qWaitFor([&] { return page_->header()->text().contains(u"小店"); }, 5000));
        // The failed answer must be in before the journal is opened, or the test would only show
        // the state before it.
        QVERIFY(
            QTest::qWaitFor([&] { return service.receivedCount(kAcctBookQueryPageSubjects) == 1; }, 5000));

        page_->tab(2)->click();
        QVERIFY(shows(AcctBookType::journal, page_->listOf(AcctBookType::journal)));
        // Without a subject list the journal still asks for a subject, 101, and shows the rows it
        // gets.
        QCOMPARE(last(kAcctBookQueryPageJournal).queryValue(u"subject_code"_s), u"101"_s);
        // On the journal tab both the copy button and the subject box stay hidden when there are
        // no subjects to choose from.
        QVERIFY(!page_->copyButton()->isVisible());
        QVERIFY(!page_->journalBox()->isVisible());
        // The title is the date and the summary, joined by a full-width space.
        QCOMPARE(titles(AcctBookType::journal), QStringList({u"2026-12-01　收款"_s}));
        // Back on another tab the copy button is there again.
        page_->tab(0)->click();
        QVERIFY(page_->copyButton()->isVisible());
    }

    void journalSubjectsAndDetailFilter() {
        FakeService& service = bed_->service();
        service.on("GET", kAcctBookQueryPageSubjects, FakeReply::envelope(1000, Json{{"list", Json::parse(R"([
            {"code": "101", "name": "库存现金", "direction": "DEBIT", "category": "ASSET"},
            {"code": "102", "name": "银行存款", "direction": "DEBIT", "category": "ASSET"},
            {"code": "501", "name": "主营业务收入", "direction": "CREDIT"}])")}}));
        service.on("GET", kAcctBookQueryPageProfile, FakeReply::envelope(1000, Json::object()));
        service.on("GET", kAcctBookQueryPageGeneral, acctBookQueryPageListReply("[]"));
        service.on("GET", kAcctBookQueryPageJournal, acctBookQueryPageListReply("[]"));
        service.on("GET", kAcctBookQueryPageDetail, acctBookQueryPageListReply(R"([
            {"subject_code": "101", "subject_name": "库存现金", "posted_at": "2026-12-01 09:00:00", "balance": 1},
            {"subject_code": "501", "subject_name": "主营业务收入", "posted_at": "2026-12-02 09:00:00", "balance": 1}])"));
        QVERIFY(open());
        // Once the subject list is dealt with, the journal starts on 101.
        QVERIFY(QTest::qWaitFor([&] { return page_->query().journalCode() == u"101"_s; }, 5000));

        page_->tab(2)->click();
        QVERIFY(QTest::qWaitFor([&] { return page_->journalBox()->isVisible(); }, 5000));
        // Only 101 and 102 are offered; 501 is in the subject list but gets no journal entry.
        QCOMPARE(page_->journalBox()->count(), 2);
        QCOMPARE(page_->journalBox()->itemText(1), u"银行存款日记账（法定）"_s);
        QVERIFY(page_->copyButton()->isVisible());
        // Entry 1 is 102, and choosing it must lead to a request with that code, not just a change
        // of the box.
        QVERIFY(chooseComboEntry(page_->journalBox(), 1));
        QVERIFY(QTest::qWaitFor(
            [&] { return last(kAcctBookQueryPageJournal).queryValue(u"subject_code"_s) == u"102"_s; }, 5000));

        page_->tab(1)->click();
        // The detail list sits two levels inside the content of its tab, so its grandparent is
        // compared here, unlike on the other tabs.
        QVERIFY(
            shows(AcctBookType::detail, page_->listOf(AcctBookType::detail)->parentWidget()->parentWidget()));
        // The later posting comes first: 501 of 2 December stands before 101 of 1 December, the
        // reverse of the answer's order.
        QCOMPARE(titles(AcctBookType::detail), QStringList({u"501 主营业务收入"_s, u"101 库存现金"_s}));
        // One entry ahead of the two subjects found in the rows, which makes entry 1 the subject
        // 101.
        QCOMPARE(page_->detailBox()->count(), 3);
        QVERIFY(chooseComboEntry(page_->detailBox(), 1));
        // The scripted answer holds both rows whatever is asked, so the narrowing to one row is
        // done by the client.
        QVERIFY(QTest::qWaitFor(
            [&] { return titles(AcctBookType::detail) == QStringList({u"101 库存现金"_s}); }, 5000));
        QCOMPARE(page_->detailBox()->currentText(), u"101 库存现金"_s);
        // A new month clears the detail subject; the journal subject stays.
        QVERIFY(chooseComboEntry(page_->monthBox(), 3));
        // Two rows again means that the filter is gone; the subject codes are checked only after
        // that.
        QVERIFY(QTest::qWaitFor([&] { return titles(AcctBookType::detail).size() == 2; }, 5000));
        QCOMPARE(page_->query().detailCode(), std::nullopt);
        QCOMPARE(page_->query().journalCode(), u"102"_s);
        QCOMPARE(last(kAcctBookQueryPageDetail).queryValue(u"month"_s), u"3"_s);
    }

    void failedBookShowsItsMessage() {
        FakeService& service = bed_->service();
        answerNoSubjectsAndAProfile();
        // The request itself succeeds here and the failure lies in the envelope's code. The tab
        // must show the message that came with it.
        service.on("GET", kAcctBookQueryPageGeneral,
                   FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账，请先完成建账"_s));
        QVERIFY(open());
        QVERIFY(showsMessage(AcctBookType::general));
        QCOMPARE(page_->messageOf(AcctBookType::general)->text(), u"该账本尚未启用合规记账，请先完成建账"_s);
    }

    // A book the service could not read (HTTP 503 with its own words) says so in its place, in the
    // service's words rather than a general text, and its retry asks again.
    void aBookNotReadSaysWhyAndAsksAgain() {
        FakeService& service = bed_->service();
        answerNoSubjectsAndAProfile();
        service.on("GET", kAcctBookQueryPageGeneral,
                   FakeReply::envelope(5001, nullptr, u"读取数据用时过长，已中止，请稍后重试"_s, 503));
        QVERIFY(open());
        QVERIFY(showsMessage(AcctBookType::general));
        QCOMPARE(page_->messageOf(AcctBookType::general)->text(), u"读取数据用时过长，已中止，请稍后重试"_s);
        QPushButton* retry = page_->retryOf(AcctBookType::general);
        QVERIFY(retry);
        // The button has to be visible before the click below, which is sent to it as a real mouse
        // event.
        QVERIFY(QTest::qWaitFor([&] { return retry->isVisible(); }, 5000));
        // Counted before the click, so that the comparison after it shows a further answer.
        const int asked = service.receivedCount(kAcctBookQueryPageGeneral);
        // Replaced before the retry, so the same request now succeeds and the list takes the place
        // of the message.
        service.on("GET", kAcctBookQueryPageGeneral,
                   acctBookQueryPageListReply(R"([{"subject_code": "101", "subject_name": "现金"}])"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(shows(AcctBookType::general, page_->listOf(AcctBookType::general)));
        QVERIFY(service.receivedCount(kAcctBookQueryPageGeneral) > asked);
        QCOMPARE(titles(AcctBookType::general), QStringList({u"101 现金"_s}));
    }
};

MOSS_GUI_TEST(TestAcctBookQueryPage, ui)
#include "test_acct_book_query_page.moc"
