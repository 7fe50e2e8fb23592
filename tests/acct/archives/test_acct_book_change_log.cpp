/*
 * Drives the change-log dialog against a scripted service and pins what it shows, what it requests
 * and how it closes. The row title and description functions are checked straight from a data
 * table. The other tests script the GET reply first, then call open(), which starts the dialog's
 * coroutine in the background, and poll with QTRY macros until the labels settle. A shared flag
 * turns true when that coroutine ends, which is how a test sees that closing the dialog resumed
 * its caller. init() builds a new bed per test, so request 0 is that test's first.
 */
#include "base/spawn.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "core/acct/archives/acct_book_change_log_wire.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_book_change_log_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBookChangeLogLogs = u"/mosstally/api/acct/audit-logs"_s;

// Returns the texts in findChildren() order, which the ordering checks below rely on. Hidden
// labels are skipped, so an empty list means the label is either absent or not shown.
QStringList texts(QWidget* root, const QString& name) {
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>(name))
        if (label->isVisibleTo(root)) out << label->text();
    return out;
}

}  // namespace

// The change log of one register row: its header, the order of its entries, the empty and failed
// reads, and what it asks the service.
class TestAcctBookChangeLog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // A QPointer turns null by itself when the page is destroyed.
    QPointer<QWidget> page_;
    // The coroutine holds its own reference, so finishing late writes to a bool that is still
    // alive.
    std::shared_ptr<bool> closed_;

    // Looks the dialog up right after spawn(), without waiting, so the coroutine must have created
    // it by then.
    AcctBookChangeLogDialog* open(const Json& row) {
        // A new flag per call keeps a coroutine from an earlier open() from marking this one as
        // closed.
        closed_ = std::make_shared<bool>(false);
        // The task and the flag are passed as parameters because a coroutine keeps its parameters
        // in its frame. Captures would live in the temporary lambda and be gone once this
        // statement ends.
        spawn(
            [](QCoro::Task<> task, std::shared_ptr<bool> closed) -> QCoro::Task<> {
                co_await std::move(task);
                *closed = true;
            }(showAcctBookChangeLogDialog(page_, 42, u"13800138000"_s, acctBookChangeLogTargetOf(row)),
                                                                 closed_),
            u"测试"_s);
        return bed_->find<AcctBookChangeLogDialog>();
    }

private slots:
    void init() {
        bed_.emplace();
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    // The wording follows source, or origin where source is absent; values other than "record" and
    // "manual" here get the general text.
    void headers_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        const QString record =
            u"它由记账流水自动登记：改动流水后，这条账册记录会同步更新，下面按时间由新到旧列出每次变更前后的内容。"_s;
        const QString manual =
            u"它是手工登记的记录：更正时系统保留原记录、另存一条更正记录（不修改、不删除），下面按时间由新到旧列出每次变更的内容。"_s;
        const QString general = u"下面按时间由新到旧列出这条记录的每次变更内容。"_s;
        // The padded date is trimmed, then joined to the summary by a full-width space.
        QTest::newRow("date and summary") << R"({"date":" 2024-03-05 ","summary":"房租","source":"record"})"
                                          << u"2024-03-05　房租"_s << record;
        QTest::newRow("summary only") << R"({"summary":"房租","origin":"manual"})" << u"房租"_s << manual;
        // A blank summary counts as absent, so no separator trails the date.
        QTest::newRow("date only") << R"({"date":"2024-03-05","summary":" ","source":"manual"})"
                                   << u"2024-03-05"_s << manual;
        QTest::newRow("neither") << R"({"source":"import"})" << u""_s << general;
        QTest::newRow("voucher") << R"({"origin":"voucher"})" << u""_s << general;
    }
    void headers() {
        QFETCH(QString, row);
        QFETCH(QString, title);
        QFETCH(QString, description);
        // The dereference needs each row above to be valid JSON.
        const Json value = *json::parse(row);
        QCOMPARE(acctBookChangeLogRowTitle(value), title);
        QCOMPARE(acctBookChangeLogDescription(value), description);
    }

    // Newest first by the text of created_at; each entry as an audit view; the request's keys.
    void listsNewestFirst() {
        // The reply is deliberately out of order: 03-05, 03-06, then an entry without created_at.
        // Sorted newest first, the correction of 03-06 leads and the undated entry comes last.
        bed_->service().on("GET", kAcctBookChangeLogLogs, FakeReply::envelope(1000, Json::parse(R"({"list":[
            {"action":"SIMPLE_BOOK_UPDATE","target_type":"simple_book","target_id":"7","created_at":"2024-03-05 09:00:00",
             "detail":"book=收支凭证粘贴簿;amount=100->120.5"},
            {"action":"SIMPLE_BOOK_CORRECT","target_type":"simple_book","target_id":"7","created_at":"2024-03-06 08:00:00",
             "detail":"book=收支凭证粘贴簿;new_id=9;new_row=2024-03-06 房租（更正）;summary=房租->房租（更正）"},
            {"action":"SIMPLE_BOOK_UPDATE","target_type":"simple_book","target_id":"7",
             "detail":"book=收支凭证粘贴簿"}],"total":3})")));
        AcctBookChangeLogDialog* dialog =
            open(Json::parse(R"({"id":7,"date":"2024-03-05","summary":"房租","source":"manual"})"));
        QVERIFY(dialog);
        // Compared without waiting, since the header comes from the row passed in and not from the
        // reply.
        QCOMPARE(texts(dialog, u"acct_book_change_row"_s), QStringList{u"这条记录：2024-03-05　房租"_s});
        QTRY_COMPARE(texts(dialog, u"acct_book_change_title"_s),
                     QStringList({u"账册更正登记"_s, u"账册自动同步"_s, u"账册自动同步"_s}));
        const QStringList lines = texts(dialog, u"acct_book_change_line"_s);
        // The first three lines belong to the correction and the fourth opens the next entry, so
        // new_id=9 produces no line of its own.
        QCOMPARE(lines.mid(0, 4),
                 QStringList({u"账册：收支凭证粘贴簿"_s, u"更正后的记录：2024-03-06 房租（更正）"_s,
                              u"摘要：房租 → 房租（更正）"_s, u"账册：收支凭证粘贴簿"_s}));
        // Amounts gain two decimals and a unit: 100->120.5 becomes 100.00 and 120.50.
        QVERIFY(lines.contains(u"金额：100.00 元 → 120.50 元"_s));

        // value(0) yields a default request if none was sent, so the comparisons fail instead of
        // reading past the end.
        const FakeRequest sent = bed_->service().requests().value(0);
        QCOMPARE(sent.queryValue(u"limit"_s), u"200"_s);
        QCOMPARE(sent.queryValue(u"page"_s), u"1"_s);
        QCOMPARE(sent.queryValue(u"target_type"_s), u"simple_book"_s);
        QCOMPARE(sent.queryValue(u"target_id"_s), u"7"_s);
        QCOMPARE(sent.queryValue(u"ledger_id"_s), u"42"_s);

        bed_->find<QPushButton>(u"acct_book_change_close"_s)->click();
        QTRY_VERIFY(*closed_);
    }

    // A row without an id still asks by target_type, but leaves target_id out of the query
    // altogether.
    void emptyListAndNoTargetId() {
        bed_->service().on("GET", kAcctBookChangeLogLogs,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}, {"total", 0}}));
        AcctBookChangeLogDialog* dialog = open(Json::parse(R"({"summary":"房租"})"));
        QTRY_COMPARE(texts(dialog, u"acct_book_change_empty"_s), QStringList{u"这条记录还没有变更记录"_s});
        const FakeRequest sent = bed_->service().requests().value(0);
        QVERIFY(!sent.query.contains(u"target_id"_s));
        QCOMPARE(sent.queryValue(u"target_type"_s), u"simple_book"_s);
    }

    // A failed read shows its message and "重新加载", which reads again.
    void failureThenReload() {
        // The second reply is held until release("second"), which keeps the dialog in its loading
        // state long enough to inspect it.
        bed_->service().onSequence(
            "GET", kAcctBookChangeLogLogs,
            {FakeReply::envelope(3001, nullptr, u"读取失败"_s),
             FakeReply::envelope(
                 1000, Json::parse(R"({"list":[{"action":"SIMPLE_BOOK_UPDATE","created_at":"2024-01-01"}]})"))
                 .held(u"second"_s)});
        AcctBookChangeLogDialog* dialog = open(Json::parse(R"({"id":3})"));
        QTRY_COMPARE(texts(dialog, u"acct_book_change_error"_s), QStringList{u"读取失败"_s});
        auto* reload = dialog->findChild<QPushButton*>(u"acct_book_change_reload"_s);
        QVERIFY(reload && reload->isVisibleTo(dialog));
        reload->click();
        // Waiting for the held request proves that the reload has started before the error label
        // is checked.
        QTRY_COMPARE(bed_->service().heldCount(u"second"_s), 1);
        // While loading, neither the error nor the list stands.
        QVERIFY(texts(dialog, u"acct_book_change_error"_s).isEmpty());
        bed_->service().release(u"second"_s);
        QTRY_COMPARE(texts(dialog, u"acct_book_change_title"_s), QStringList{u"账册自动同步"_s});
    }

    // A reply that comes after the dialog closed changes nothing.
    void lateReplyIsDropped() {
        bed_->service().on("GET", kAcctBookChangeLogLogs,
                           FakeReply::envelope(1000, Json{{"list", Json::array()}}).held(u"late"_s));
        QPointer<AcctBookChangeLogDialog> dialog = open(Json::parse(R"({"id":3})"));
        QTRY_COMPARE(bed_->service().heldCount(u"late"_s), 1);
        // The order matters: close while the reply is still held, wait for the caller to resume,
        // and only then let the reply through.
        dialog->reject();
        QTRY_VERIFY(*closed_);
        bed_->service().release(u"late"_s);
        QTRY_VERIFY(!dialog);
    }
};

MOSS_GUI_TEST(TestAcctBookChangeLog, ui)
#include "test_acct_book_change_log.moc"
