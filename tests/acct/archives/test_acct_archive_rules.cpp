/*
 * Checks the client's own archive rules and the three handover requests without a real service.
 * Rules that depend on today run against a fake clock, which init installs and cleanup takes out
 * again around each test. The requests go to a fake service that lives for the whole class and
 * records what it receives, so a test can compare the query and the body sent. The rest are plain
 * calls from input to text, many of them driven by tables.
 */
#include "core/acct/archives/acct_archive_handover.h"
#include "core/acct/archives/acct_archive_keep.h"
#include "core/acct/archives/acct_reminder_text.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The table columns are plain strings, so an absent text needs a marker of its own. An empty
// string would not do, as it could not be told from a rule that returns an empty text.
const QString kAcctArchiveRulesNone = u"<none>"_s;
QString acctArchiveRulesOrNone(const std::optional<QString>& text) {
    return text.value_or(kAcctArchiveRulesNone);
}

}  // namespace

// Archive retention and destruction around today, handover records, the handover form and its
// three requests, and reminder due texts.
class TestAcctArchiveRules : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    // Shared by all tests of the class. The settings are built on this object, so cleanupTestCase
    // lets go of them before it destroys the service.
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    // Today is 2026-12-14 (FakeClock's start).
    FakeClock clock_;
    // The clock that was in place before the test, kept so that cleanup can give it back. The test
    // object does not own it.
    Clock* realClock_ = nullptr;

private slots:
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }
    // Qt Test calls this before each test and before each row of a table, so no row sees the
    // environment or log capture of the one before.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        // The service outlives the single test, so its record is emptied here. Otherwise the count
        // of three requests in handoverRequests could include those of another test.
        service_->clearRequests();
        // The call returns the clock it replaces. Without keeping that, the global would go on
        // pointing at a member of this object after the class is done.
        realClock_ = Clock::setInstance(&clock_);
    }
    void cleanup() {
        Clock::setInstance(realClock_);
        log_.reset();
        environment_.reset();
    }
    void cleanupTestCase() {
        settings_.reset();
        service_.reset();
    }

    // Here entry is the short text shown in place of the destroy action and block is the full
    // reason. They go together: either both are given, or both are none and destruction is open.
    void retention_data() {
        QTest::addColumn<QString>("keepUntil");
        QTest::addColumn<bool>("permanent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("block");
        const QString missing = u"该档案缺少保管期限信息，请先联系客服核实后再处理"_s;
        QTest::newRow("9999-12-31") << u"9999-12-31"_s << true << u"永久"_s << u"永久保管"_s
                                    << u"永久保管的会计档案不得销毁"_s;
        // Text after 9999 does not parse as a date, yet it counts as permanent, so the permanent
        // check cannot rest on reading a valid date.
        QTest::newRow("9999 and text")
            << u"9999永久"_s << true << u"永久"_s << u"永久保管"_s << u"永久保管的会计档案不得销毁"_s;
        QTest::newRow("2099") << u"2099-12-31"_s << false << u"2099-12-31"_s << u"保管期未满"_s
                              << u"保管期未满（保管至 2099-12-31），不得销毁"_s;
        // Blank and unreadable values block destruction instead of allowing it. Only the shown
        // text differs: a blank becomes 未知, while other text is shown as it stands.
        QTest::newRow("empty") << u"  "_s << false << u"未知"_s << u"保管期限待核实"_s << missing;
        QTest::newRow("not a date") << u"长期"_s << false << u"长期"_s << u"保管期限待核实"_s << missing;
        // Destruction opens on the day after keep-until.
        QTest::newRow("today") << u"2026-12-14"_s << false << u"2026-12-14"_s << u"保管期未满"_s
                               << u"保管期未满（保管至 2026-12-14），不得销毁"_s;
        // With today at 2026-12-14, a keep-until of the 13th is past and one of the 14th is not.
        // The spaces around the date are trimmed before it is judged and shown.
        QTest::newRow("yesterday") << u" 2026-12-13 "_s << false << u"2026-12-13"_s << kAcctArchiveRulesNone
                                   << kAcctArchiveRulesNone;
        // A time after the date stays in the shown text but does not matter to the decision, which
        // goes by the day alone.
        QTest::newRow("yesterday with a time")
            << u"2026-12-13 23:59:59"_s << false << u"2026-12-13 23:59:59"_s << kAcctArchiveRulesNone
            << kAcctArchiveRulesNone;
    }
    void retention() {
        QFETCH(QString, keepUntil);
        QFETCH(bool, permanent);
        QFETCH(QString, shown);
        QFETCH(QString, entry);
        QFETCH(QString, block);
        QCOMPARE(acctIsArchiveKeepForever(keepUntil), permanent);
        QCOMPARE(acctArchiveKeepUntilText(keepUntil), shown);
        QCOMPARE(acctArchiveRulesOrNone(acctArchiveDestroyEntryText(keepUntil)), entry);
        QCOMPARE(acctArchiveRulesOrNone(acctArchiveDestroyBlockReason(keepUntil)), block);
    }

    void kindsAndStatuses() {
        // Codes are matched after trimming and without regard to case, so \" report_year \" finds
        // REPORT_YEAR.
        QCOMPARE(acctArchiveKindText(u" report_year "_s), u"年度财务报表"_s);
        QCOMPARE(acctArchiveKindKeepText(u" report_year "_s), u"永久"_s);
        QCOMPARE(acctArchiveKindKeepText(u"HANDOVER"_s), u"30 年"_s);
        QCOMPARE(acctArchiveKindKeepText(u"BANK"_s), u"10 年"_s);
        // An unknown kind still gets an answer: the 10-year period and, in the next check, the
        // name for other accounting papers.
        QCOMPARE(acctArchiveKindKeepText(u"X"_s), u"10 年"_s);
        QCOMPARE(acctArchiveKindText(u"X"_s), u"其他会计资料"_s);
        QCOMPARE(acctArchiveKindText(u"tax"_s), u"涉税资料（纳税申报表、完税凭证、发票）"_s);
        QCOMPARE(acctArchiveKindRecordOnlyNote(u"handover"_s), u"仅作记录，平台不保管档案本体"_s);
        QCOMPARE(acctArchiveKindRecordOnlyNote(u"VOUCHER"_s), QString());
        QCOMPARE(acctArchiveStatusText(u" destroy_requested"_s), u"已提交销毁申请"_s);
        // An unknown status gets a fixed text, so the raw code does not reach the user.
        QCOMPARE(acctArchiveStatusText(u"LOST"_s), u"状态未知"_s);
    }

    void handoverLines() {
        // Fields missing from the record are treated in two ways. The number and the archive count
        // are always wanted, so they show as 未编号 and 0 份, while the receiving unit, the handing
        // unit and the remark lose their lines altogether.
        QCOMPARE(
            acctHandoverRecordLines(Json::parse(R"({"handover_date":"2025-02-05","handover_person":"张三",
                     "receiver":"李四","supervisor":"王五","keep_until":"2055-02-05"})")),
            QStringList({u"清册编号：未编号"_s, u"移交日期：2025-02-05"_s, u"移交人：张三"_s,
                         u"接收人：李四"_s, u"监督人：王五"_s, u"移交档案：0 份"_s,
                         u"保管至：2055-02-05（移交清册 30 年）"_s}));
        // The lines keep a fixed order whatever the order of the keys in the record. The permanent
        // date 9999-12-31 is shown as 永久, and the 30-year note after it stays the same.
        QCOMPARE(acctHandoverRecordLines(Json::parse(R"({"receipt_no":" HJ-1 ","receiver_unit":"档案馆",
                     "handover_date":"2025-02-05","handover_person":"张三","receiver":"李四","supervisor":"王五",
                     "handover_unit":"本店","archive_count":3,"keep_until":"9999-12-31","remark":"整箱"})")),
                 QStringList({u"清册编号：HJ-1"_s, u"接收单位：档案馆"_s, u"移交日期：2025-02-05"_s,
                              u"移交人：张三"_s, u"接收人：李四"_s, u"监督人：王五"_s, u"移交单位：本店"_s,
                              u"移交档案：3 份"_s, u"保管至：永久（移交清册 30 年）"_s, u"备注：整箱"_s}));
        // A name sent by the service wins, trimmed. Without one the name is built from the receipt
        // number, and without a number from 未编号.
        QCOMPARE(acctHandoverReceiptFileName(Json{{"file_name", " 清册.pdf "}}, u"HJ-1"_s), u"清册.pdf"_s);
        QCOMPARE(acctHandoverReceiptFileName(Json::object(), u" HJ-1 "_s), u"会计档案移交清册_HJ-1.pdf"_s);
        QCOMPARE(acctHandoverReceiptFileName(Json(), u""_s), u"会计档案移交清册_未编号.pdf"_s);
    }

    // Each refused row breaks one rule and keeps the other fields valid, so the expected message
    // can only come from that rule.
    void handoverForm_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<bool>("withArchives");
        QTest::addColumn<QString>("error");
        // Exactly the limit for a person's name: these 50 characters pass in the first row, and
        // one more is refused further down.
        const QString fifty(50, QChar(0x674E));
        QTest::newRow("valid today") << u"2026-12-14"_s << fifty << u""_s << u""_s << true
                                     << kAcctArchiveRulesNone;
        QTest::newRow("empty date") << u" "_s << u"李四"_s << u""_s << u""_s << true << u"请选择移交日期"_s;
        // 2025-2-5 names a real day but lacks the two-digit month and day, so it is refused. The
        // next row has the right shape but names a day that does not exist, and gets the same
        // message.
        QTest::newRow("short form") << u"2025-2-5"_s << u"李四"_s << u""_s << u""_s << true
                                    << u"移交日期格式不正确，请按 yyyy-MM-dd 填写"_s;
        QTest::newRow("no such day") << u"2025-02-30"_s << u"李四"_s << u""_s << u""_s << true
                                     << u"移交日期格式不正确，请按 yyyy-MM-dd 填写"_s;
        // One day after the fake clock's today. The first row uses today itself and passes, so the
        // limit lies between the two.
        QTest::newRow("tomorrow") << u"2026-12-15"_s << u"李四"_s << u""_s << u""_s << true
                                  << u"移交日期不能晚于今天"_s;
        QTest::newRow("no receiver") << u"2025-02-05"_s << u"  "_s << u""_s << u""_s << true
                                     << u"请填写移交人、接收人与监督人"_s;
        QTest::newRow("51 characters")
            << u"2025-02-05"_s << fifty + u"李"_s << u""_s << u""_s << true << u"接收人不能超过 50 字"_s;
        QTest::newRow("long unit") << u"2025-02-05"_s << u"李四"_s << QString(101, u'x') << u""_s << true
                                   << u"单位名称不能超过 100 字"_s;
        QTest::newRow("long remark") << u"2025-02-05"_s << u"李四"_s << u""_s << QString(201, u'x') << true
                                     << u"备注不能超过 200 字"_s;
        QTest::newRow("no archive") << u"2025-02-05"_s << u"李四"_s << u""_s << u""_s << false
                                    << u"请选择要移交的会计档案"_s;
    }
    void handoverForm() {
        QFETCH(QString, date);
        QFETCH(QString, receiver);
        QFETCH(QString, unit);
        QFETCH(QString, remark);
        QFETCH(bool, withArchives);
        QFETCH(QString, error);
        // One id is enough to count as a choice; the empty list stands for a form with no archive
        // ticked.
        const QList<qint64> ids = withArchives ? QList<qint64>{1} : QList<qint64>{};
        QCOMPARE(acctArchiveRulesOrNone(
                     acctHandoverFormError(ids, date, u"张三"_s, u""_s, receiver, unit, remark, u"王五"_s)),
                 error);
    }

    void handoverRequests() {
        // The replies are set before any call. The first two succeed, and the third answers with
        // the code 2003 to see how a refusal comes back.
        service_->on("GET", u"/mosstally/api/acct/archive/handovers"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        service_->on("POST", u"/mosstally/api/acct/archive/handover"_s,
                     FakeReply::envelope(1000, Json{{"receipt_no", "HJ-1"}, {"download_url", "/d/1"}}));
        service_->on("POST", u"/mosstally/api/acct/archive/handover/receipt"_s, FakeReply::envelope(2003));

        QVERIFY(awaitTask(acctFetchArchiveHandovers(42, u"13800138000"_s)).success());
        // Many arguments are neighbouring strings, so two swapped ones would still compile. The
        // expected body below shows where each goes: 本店 is the handing unit, and the empty text
        // after 李四 is the receiving unit.
        const AcctResult created =
            awaitTask(acctCreateArchiveHandover({7, 9}, u"2025-02-05"_s, u"张三"_s, u"本店"_s, 42,
                                                u"13800138000"_s, u"李四"_s, u""_s, u" 整箱 "_s, u"王五"_s));
        QVERIFY(created.success());
        QCOMPARE(created.data(), Json({{"receipt_no", "HJ-1"}, {"download_url", "/d/1"}}));
        const AcctResult receipt = awaitTask(acctRegenerateHandoverReceipt(5, 42, u"13800138000"_s));
        QVERIFY(!receipt.success());
        // The service's own code must reach the caller unchanged and not be replaced by a general
        // failure.
        QCOMPARE(receipt.code(), qint64(2003));

        // The requests are kept in the order they were sent, so 0, 1 and 2 are the list, the
        // creation and the receipt.
        const QList<FakeRequest> sent = service_->requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].query, u"phone=13800138000&ledger_id=42"_s);
        // Key order and values exactly as given: the remark is not trimmed here.
        QCOMPARE(json::dump(sent[1].json()),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"handover_date":"2025-02-05",
                     "handover_person":"张三","receiver":"李四","supervisor":"王五","handover_unit":"本店",
                     "receiver_unit":"","remark":" 整箱 ","archive_ids":[7,9]})")));
        QCOMPARE(json::dump(sent[2].json()),
                 json::dump(Json::parse(R"({"phone":"13800138000","ledger_id":42,"handover_id":5})")));
    }

    void reminderDue() {
        QCOMPARE(acctReminderDueText(Json()), u"无固定日期（见上方说明）"_s);
        // A text made up only of dashes, of whatever width, means there is no date, just as null
        // does. A dash followed by something else, as in \"-5\" below, is kept as it is.
        QCOMPARE(acctReminderDueText(json::str(u" —— "_s)), u"无固定日期（见上方说明）"_s);
        QCOMPARE(acctReminderDueText(json::str(u"-–―"_s)), u"无固定日期（见上方说明）"_s);
        QCOMPARE(acctReminderDueText(json::str(u" 2025-01-15 "_s)), u"2025-01-15"_s);
        QCOMPARE(acctReminderDueText(json::str(u"-5"_s)), u"-5"_s);
    }
};

MOSS_TEST(TestAcctArchiveRules, unit)
#include "test_acct_archive_rules.moc"
