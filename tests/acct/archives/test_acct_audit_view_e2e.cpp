/*
 * Starts a local service process, changes books through it, then reads the audit log back and
 * checks the view that acctBuildAuditView makes of its rows. initTestCase brings the service up
 * once and both tests share it, each with a phone and ledger of its own. Requests take their
 * access token from token_, so whichever test assigned it last decides who is signed in. The first
 * test walks over the whole log of its ledger, while the second picks single rows by action
 * through viewOf.
 */
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_audit_filter.h"
#include "core/acct/archives/acct_audit_filter_wire.h"
#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/archives/acct_audit_view_wire.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctAuditViewE2ePhone = u"13600000041"_s;

// Builds a request body from the shared phone, the ledger and the extra fields in rest, which must
// be the text of a JSON object. The extra fields are copied last, so a "phone" or "ledger_id" in
// rest would replace the value set here.
Json acctAuditViewE2eBody(qint64 ledgerId, const char* rest) {
    Json out = Json::object();
    out["phone"] = json::str(kAcctAuditViewE2ePhone);
    out["ledger_id"] = ledgerId;
    // The parsed value has a name so that it outlives the loop, since items() only refers to the
    // object it is called on.
    const Json parsed = Json::parse(rest);
    for (const auto& [key, value] : parsed.items()) out[key] = value;
    return out;
}

}  // namespace

// The audit rows the books' own changes write on the local service, each read back and shown as a
// view: a title of its own, an object and readable lines.
class TestAcctAuditViewE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Held as optional so that it is set up in initTestCase and torn down at a chosen point in
    // cleanupTestCase, not with the test object.
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;

    // The view of the newest row of that action in the ledger's log.
    AcctAuditView viewOf(const QString& phone, qint64 ledger, const QString& action) {
        AcctService::AuditFilter filter;
        filter.action = action;
        // The action filter goes with the request, and the first row of page 1 is taken as the
        // newest.
        const AcctResult logs = awaitTask(AcctService::auditLogs(phone, ledger, 1, 50, filter));
        // An empty list gives a default view with no detail lines, so the caller's check fails
        // with its message instead of an index running out of range.
        return logs.list().empty() ? AcctAuditView() : acctBuildAuditView(logs.list()[0]);
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        // Signing in needs a running service, so the start comes first. A failed check leaves the
        // function at once and the later members stay empty, which the reset() calls in
        // cleanupTestCase accept.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctAuditViewE2ePhone);
        QVERIFY(!token_.isEmpty());
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The lambda reads the member at each call and keeps no copy, so assigning token_ is
        // enough to change the signed-in user.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        // The settings were built from service_, so they go first, and the service is stopped
        // last.
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void foundationRowsReadAsViews() {
        const qint64 ledger = service_.ledgerIdOf(kAcctAuditViewE2ePhone, u"个体户"_s);
        // Capital and sales are the same for both calls, so the book type is the only thing that
        // differs between them.
        const auto books = [](const QString& type) {
            return TestBooks{.bookType = type, .registeredCapital = 1000.0, .monthlySales = 100.0};
        };
        // An empty string means the books were enabled; otherwise the comparison prints the
        // failure text. FULL comes first so that the later switch to SIMPLE has an earlier type to
        // report.
        QCOMPARE(service_.enableBooks(kAcctAuditViewE2ePhone, ledger, token_, books(u"FULL"_s)), QString());
        // The two rows balance, 500 debit on 101 against 500 credit on 301, and they are the 2
        // entered rows that the view must count.
        QVERIFY(awaitTask(AcctService::saveOpening(acctAuditViewE2eBody(ledger, R"({"year":2026,"rows":[
            {"subject_code":"101","debit_balance":500,"credit_balance":0},
            {"subject_code":"301","debit_balance":0,"credit_balance":500}]})")))
                    .success());
        QVERIFY(awaitTask(AcctService::saveSubject(acctAuditViewE2eBody(
                              ledger, R"({"code":"10201","name":"工行基本户","parent_code":"102",
            "level":2})")))
                    .success());
        QCOMPARE(service_.enableBooks(kAcctAuditViewE2ePhone, ledger, token_, books(u"SIMPLE"_s)), QString());

        // No action filter here, so the loop below checks every row returned on this page,
        // including rows of actions not named in this test.
        const AcctResult logs = awaitTask(AcctService::auditLogs(kAcctAuditViewE2ePhone, ledger, 1, 50));
        QVERIFY2(logs.success(), qPrintable(logs.message()));
        QHash<QString, AcctAuditView> byAction;
        for (const Json& row : logs.list()) {
            const AcctAuditView view = acctBuildAuditView(row);
            // This title marks an action without wording of its own, so the failure message prints
            // the raw action code.
            QVERIFY2(view.title != u"其他合规操作"_s, qPrintable(json::text(row, "action")));
            QVERIFY(!view.objectText.isEmpty());
            QVERIFY(!view.detailLines.isEmpty());
            // The phone is masked to its first three and last four digits: 13600000041 becomes
            // 136****0041.
            QCOMPARE(view.actorText, u"136****0041"_s);
            QVERIFY(acctAuditLogTime(row));
            // Inserting an action again replaces the earlier view, so the last row of that action
            // in list order is the one kept.
            byAction.insert(json::text(row, "action"), view);
        }
        // value() returns a default view for an action that was not logged, so a missing row shows
        // up as a failed comparison.
        QCOMPARE(byAction.value(u"OPENING_SAVE"_s).objectText, u"2026 年度期初余额"_s);
        QCOMPARE(byAction.value(u"OPENING_SAVE"_s).detailLines, QStringList{u"录入行数：2 条"_s});
        QCOMPARE(byAction.value(u"SUBJECT_CREATE"_s).title, u"新增会计科目"_s);
        QCOMPARE(byAction.value(u"SUBJECT_CREATE"_s).objectText, u"会计科目 10201 工行基本户"_s);
        QVERIFY(byAction.value(u"SUBJECT_CREATE"_s).detailLines.contains(u"科目编码：10201"_s));
        const AcctAuditView changed = byAction.value(u"BOOK_TYPE_CHANGED"_s);
        QCOMPARE(changed.objectText, u"账套建账设置"_s);
        QVERIFY2(changed.detailLines.contains(u"原建账类型：复式账"_s), qPrintable(changed.detailText()));
        QVERIFY(changed.detailLines.contains(u"新建账类型：简易账"_s));
        QCOMPARE(changed.group, u"setting"_s);

        // The client filter agrees with what the rows hold.
        AcctAuditFilter bySubject;
        bySubject.subjectCode = u"10201"_s;
        // Exactly one row may match 10201: the opening balances carry only the codes 101 and 301,
        // and the book type change names no subject.
        const Json matched = acctAuditFilterLogs(logs.list(), bySubject);
        QCOMPARE(matched.size(), size_t(1));
        QCOMPARE(json::text(matched[0], "action"), u"SUBJECT_CREATE"_s);
        // One day of margin on each side keeps every row in range even if midnight passes during
        // the run or the service dates its rows in another time zone.
        const QDate today = QDate::currentDate();
        QCOMPARE(
            acctAuditFilterLogs(logs.list(), {.startDate = today.addDays(-1), .endDate = today.addDays(1)})
                .size(),
            logs.list().size());
    }

    // The rows of a report export and of a register's correction read as a person says them: the
    // pages as pages, the new row by its date and summary.
    void exportAndCorrectionRowsRead() {
        const QString phone = u"13600000042"_s;
        const TestBooksLedger simple = service_.signInWithBooks(phone, {.bookType = u"SIMPLE"_s});
        QVERIFY2(simple.failure.isEmpty(), qPrintable(simple.failure));
        // Must come before the posts below, which would otherwise carry the token of the first
        // test's user.
        token_ = simple.token;
        // Takes the fields by value and adds phone and ledger to that copy. Unlike
        // acctAuditViewE2eBody, the values set here win over those passed in.
        const auto body = [&](Json rest) {
            rest["phone"] = json::str(phone);
            rest["ledger_id"] = simple.id;
            return rest;
        };
        const AcctResult exported =
            awaitTask(AcctService::rawPost(u"/mosstally/api/acct/report/export"_s,
                                           body(Json{{"year", 2026},
                                                     {"month", 3},
                                                     {"entity_name", "青禾小店"},
                                                     {"address", "幸福路 1 号"},
                                                     {"open_year", "2019"},
                                                     {"report_types", Json::array({"TAXABLE_INCOME"})},
                                                     {"signature_slots", Json::array({"业主"})}})));
        QVERIFY2(exported.success(), qPrintable(exported.message()));
        // A missing count reads as 0 and fails the next check. The view must then show the number
        // the export itself returned, so 2 pages would read 页数：2 页.
        const qint64 pages = json::integerOr(exported.data(), "pages", 0);
        QVERIFY(pages > 0);
        const AcctAuditView exportView = viewOf(phone, simple.id, u"REPORT_EXPORT"_s);
        QVERIFY2(exportView.detailLines.contains(u"页数：%1 页"_s.arg(pages)),
                 qPrintable(exportView.detailText()));

        const AcctResult first = awaitTask(AcctService::rawPost(
            u"/mosstally/api/acct/simple-books"_s,
            body(Json{
                {"book", "经营费用账"}, {"date", "2026-03-05"}, {"summary", "房租"}, {"amount", 3000}})));
        QVERIFY2(first.success(), qPrintable(first.message()));
        // A correction goes to the same address as a new entry; "action" and "correct_of" tell
        // them apart, the latter holding the id returned for the first entry.
        const AcctResult corrected = awaitTask(
            AcctService::rawPost(u"/mosstally/api/acct/simple-books"_s,
                                 body(Json{{"book", "经营费用账"},
                                           {"date", "2026-03-06"},
                                           {"summary", "房租（更正）"},
                                           {"amount", 3200},
                                           {"action", "correct"},
                                           {"correct_of", json::integerOr(first.data(), "id", 0)}})));
        QVERIFY2(corrected.success(), qPrintable(corrected.message()));
        // The expected line is made of the second entry's date and summary, so showing those of
        // the corrected entry, 2026-03-05 房租, would fail.
        const AcctAuditView correction = viewOf(phone, simple.id, u"SIMPLE_BOOK_CORRECT"_s);
        QVERIFY2(correction.detailLines.contains(u"更正后的记录：2026-03-06 房租（更正）"_s),
                 qPrintable(correction.detailText()));
        QVERIFY(!correction.detailText().contains(u"已登记"_s));
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it.
MOSS_TEST(TestAcctAuditViewE2e, e2e)
#include "test_acct_audit_view_e2e.moc"
