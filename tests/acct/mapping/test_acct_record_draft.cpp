/*
 * Drives the service that turns saved records into voucher drafts or register entries, with a fake
 * HTTP service answering, and checks both the requests sent and the outcomes. A draft goes through
 * the ledger list and the book type; then it takes the subject map and the voucher save, or the
 * register map and the simple ledger. init() scripts default replies and then clears the request
 * log, so counts start at zero and a test overrides only the replies it cares about. The fake
 * service, its settings and a fixed clock last for the whole run.
 */
#include "base/seam.h"
#include "core/acct/mapping/acct_record_draft_wire.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kAcctRecordDraftPhone = QStringLiteral("13800138000");
// The path ends in the phone number above, so the two constants have to change together.
const QString kLedgerList = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kAcctRecordDraftProfile = QStringLiteral("/mosstally/api/acct/profile");
const QString kCategoryMap = QStringLiteral("/mosstally/api/acct/category-map");
const QString kBookMap = QStringLiteral("/mosstally/api/acct/category-book-map");
const QString kAcctRecordDraftSave = QStringLiteral("/mosstally/api/acct/voucher/save");
const QString kAcctRecordDraftBySource = QStringLiteral("/mosstally/api/acct/voucher/by-source");
const QString kAcctRecordDraftDelete = QStringLiteral("/mosstally/api/acct/voucher/delete");
const QString kAcctRecordDraftBind = QStringLiteral("/mosstally/api/acct/voucher/attachment/bind");
const QString kSimpleLedger = QStringLiteral("/mosstally/api/acct/simple-ledger");
// The path ends in 9001, the id that request() and record() use. Another record id there would ask
// for a path that has no scripted reply.
const QString kAttachments = QStringLiteral("/mosstally/attachment/list/9001");

// The ledgers of kAcctRecordDraftPhone: 私人 1, 个体户 2, 店铺 3 (business), 家庭 4 (personal), and 合伙店,
// shared.
const char* const kAcctRecordDraftLedgers = R"([
    {"id": 1, "name": "私人", "ledger_type": "personal", "is_shared": false},
    {"id": 2, "name": "个体户", "ledger_type": "business", "is_shared": false},
    {"id": "3", "name": "店铺", "ledger_type": "business"},
    {"id": 4, "name": "家庭", "ledger_type": "personal"},
    {"id": 5, "name": "合伙店", "ledger_type": "business", "is_shared": true, "share_permission": "write"}
])";

// The rows are picked for their edges: " 102 " is padded, and "杂项" exists but has no subject,
// which has to end as noMapping just like a category with no row.
const char* const kAcctRecordDraftMap = R"([
    {"category": "餐饮", "is_expense": 1, "subject_code": "502", "counter_subject_code": "101"},
    {"category": "货款", "is_expense": 0, "subject_code": " 102 ", "counter_subject_code": "401"},
    {"category": "杂项", "is_expense": true, "subject_code": "", "counter_subject_code": "101"}
])";

// "进货" has a register for expenses only, and "杂项" has an empty one; basicBookOutcomes() uses both
// to reach noBookMapping.
const char* const kAcctRecordDraftBooks = R"([
    {"category": "进货", "is_expense": 1, "book": "进货销货登记簿"},
    {"category": "杂项", "is_expense": 1, "book": ""}
])";

// The parse result is dereferenced directly, so the text must be a valid amount.
Money acctRecordDraftYuan(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// No ledger id is set, so a draft built from this has to find its id through the ledger name.
// Tests that want to skip that lookup fill in ledgerId themselves.
AcctRecordDraftRequest request(const QString& category = QStringLiteral("餐饮"),
                               const char* amount = "32.5") {
    return {.amount = acctRecordDraftYuan(amount),
            .category = category,
            .description = QStringLiteral("午饭"),
            .isExpense = true,
            .ledgerName = QStringLiteral("个体户"),
            .phone = kAcctRecordDraftPhone,
            .recordId = 9001,
            .voucherDate = QStringLiteral("2026-03-05")};
}

// The blank description and the amount 2.675 are deliberate: the voucher body must show the
// summary "餐饮支出", made from the category, and the rounded amount 2.68.
RecordEntry record(const QString& ledger, bool posted) {
    RecordEntry entry;
    entry.id = 9001;
    entry.category = QStringLiteral("餐饮");
    entry.amount = acctRecordDraftYuan("2.675");
    entry.description = QStringLiteral("  ");
    entry.date = QDateTime(QDate(2026, 3, 5), QTime(12, 30));
    entry.isExpense = true;
    entry.isPosted = posted;
    entry.ledger = ledger;
    return entry;
}

// Ids are passed as Json, so a list can mix numbers, text and null the way
// attachmentsAreBoundToTheVoucher() needs.
Json attachmentRows(std::initializer_list<Json> ids) {
    Json rows = Json::array();
    for (const Json& id : ids) rows.push_back({{"id", id}, {"name", "票"}});
    return rows;
}

}  // namespace

// Both enums are used as QTest data columns, which store values in QVariant and so need the types
// declared to the meta-type system.
Q_DECLARE_METATYPE(AcctRecordDraftStatus)
Q_DECLARE_METATYPE(AcctRecordDraftRemoval)

// Voucher drafts and register entries made from saved records, against a scripted service: the
// exact bodies sent, what each reply becomes, removal of drafts only, and the caches.
class TestAcctRecordDraft : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service_;
    // Built on a reference to *service_, so it has to be destroyed before the service is.
    std::unique_ptr<FakeServiceSettings> settings_;
    std::unique_ptr<TestEnvironment> environment_;
    // Today is fixed at 2026-07-09, which is why that date appears wherever a voucher date cannot
    // be read.
    FakeClock clock_{QDateTime(QDate(2026, 7, 9), QTime(8, 0))};
    std::unique_ptr<ScopedOverride<Clock>> clockOverride_;

    // A double-entry ledger "个体户" (id 2) with the map above, a draft answer of voucher 77 and a
    // record without attachments. Tests replace what they need.
    void scriptFullBooks() {
        // A later on() for the same method and path takes the place of the reply set here; the
        // tests rely on this to change a single answer.
        service_->on("GET", kLedgerList, FakeReply::envelope(1000, Json::parse(kAcctRecordDraftLedgers)));
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "FULL"}}));
        service_->on("GET", kCategoryMap,
                     FakeReply::envelope(1000, {{"list", Json::parse(kAcctRecordDraftMap)}}));
        // Full books do not read the register map. It is scripted anyway, so a test can switch to
        // basic books by changing the profile reply alone.
        service_->on("GET", kBookMap,
                     FakeReply::envelope(1000, {{"list", Json::parse(kAcctRecordDraftBooks)}}));
        service_->on("POST", kAcctRecordDraftSave,
                     FakeReply::envelope(1000, {{"voucher_id", 77}, {"created", true}}));
        service_->on("POST", kSimpleLedger, FakeReply::envelope(1000, {{"id", 3}, {"created", true}}));
        service_->on("POST", kAcctRecordDraftBind, FakeReply::envelope(1000, {{"bound", 2}}));
        service_->on("POST", kAcctRecordDraftDelete, FakeReply::envelope(1000));
        service_->on("GET", kAttachments, FakeReply::envelope(1000, Json::array()));
    }

    // Paths are listed in the order they were sent, so comparing the list checks the sequence and
    // the absence of extra requests at once.
    QStringList pathsSent() const {
        QStringList paths;
        for (const FakeRequest& sent : service_->requests()) paths.append(sent.path);
        return paths;
    }

    AcctRecordDraftOutcome generate(AcctRecordDraftRequest draft) {
        const std::optional<AcctRecordDraftOutcome> outcome =
            awaitTask(AcctRecordDraftService::generateForLedgerName(std::move(draft)));
        // No outcome means that the ledger has no id, which these callers do not expect, so the
        // run is aborted. ledgerIdsByName() calls the service directly because there an empty
        // result is a valid answer.
        if (!outcome) qFatal("no outcome");
        return *outcome;
    }

private slots:
    // The service comes first because the settings are built on it; cleanupTestCase() releases the
    // three objects in reverse order.
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        clockOverride_ = std::make_unique<ScopedOverride<Clock>>(clock_);
    }

    // The tests count reads as if nothing had been cached, so no ledger id, book type or map may
    // carry over from the test before.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        Logger::instance().setConsoleWriter([](const QString&) {});
        scriptFullBooks();
        // Clearing comes last, so nothing sent during the setup can show up in the counts or path
        // lists of a test.
        service_->clearRequests();
    }

    void cleanup() { environment_.reset(); }

    void cleanupTestCase() {
        clockOverride_.reset();
        settings_.reset();
        service_.reset();
    }

    // ---- the rules ----

    void voucherDates_data() {
        // A date is kept when, once trimmed, it is four, two and two digits joined by hyphens. Any
        // other form here is replaced with today's date from the fixed clock.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::newRow("padded") << "2024-03-05"
                                << "2024-03-05";
        QTest::newRow("blanks around") << " 2024-03-05 "
                                       << "2024-03-05";
        // Only the shape is checked and not the calendar, so month 13 goes through unchanged.
        QTest::newRow("month 13 is kept") << "2024-13-05"
                                          << "2024-13-05";
        QTest::newRow("one-digit month") << "2024-3-05"
                                         << "2026-07-09";
        QTest::newRow("one-digit day") << "2024-03-5"
                                       << "2026-07-09";
        QTest::newRow("empty") << ""
                               << "2026-07-09";
        // The whole text has to match; a valid date followed by a time is not cut down but
        // replaced.
        QTest::newRow("time behind") << "2024-03-05 12:00"
                                     << "2026-07-09";
        QTest::newRow("slashes") << "2024/03/05"
                                 << "2026-07-09";
        // Full-width digits are digits in Unicode but not ASCII, so a pattern that accepts any
        // Unicode digit would fail this case.
        QTest::newRow("full-width digits") << "２０２４-03-05"
                                           << "2026-07-09";
    }
    void voucherDates() {
        QFETCH(QString, text);
        QFETCH(QString, date);
        QCOMPARE(acctNormalizeVoucherDate(text), date);
    }

    void summaries_data() {
        // The description is used if it is not blank. Otherwise the trimmed category gets "支出" or
        // "收入" appended, and without a category "日常" takes its place.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("summary");
        QTest::newRow("description wins, trimmed") << "餐饮"
                                                   << " 午饭 " << true << "午饭";
        QTest::newRow("blank description, expense") << " 餐饮 "
                                                    << "   " << true << "餐饮支出";
        QTest::newRow("no description, income") << "货款"
                                                << "" << false << "货款收入";
        QTest::newRow("nothing, expense") << ""
                                          << "" << true << "日常支出";
        QTest::newRow("nothing, income") << " "
                                         << "" << false << "日常收入";
    }
    void summaries() {
        QFETCH(QString, category);
        QFETCH(QString, description);
        QFETCH(bool, isExpense);
        QFETCH(QString, summary);
        QCOMPARE(acctDraftSummaryFor(category, description, isExpense), summary);
    }

    // Which direction a mapping row's "is_expense" means.
    void mappingDirections_data() {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("expense");
        // Text is trimmed and compared without regard to case, and "income", "0" and "false" mean
        // income.
        QTest::newRow("text income") << QByteArray(R"("income")") << false;
        QTest::newRow("text INCOME, padded") << QByteArray(R"(" INCOME ")") << false;
        QTest::newRow("text 0") << QByteArray(R"("0")") << false;
        QTest::newRow("text false") << QByteArray(R"("False")") << false;
        // JSON false means income here, whereas acctMappingRowKey puts the same value on the
        // expense side. The two rules must not be swapped for one another.
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        // The fraction is cut off before the comparison with zero: 0.7 becomes 0 and means income,
        // while -1.5 becomes -1 and means expense.
        QTest::newRow("0.7 has integer part 0") << QByteArray("0.7") << false;
        QTest::newRow("text 1") << QByteArray(R"("1")") << true;
        QTest::newRow("other text") << QByteArray(R"("支出")") << true;
        QTest::newRow("empty text") << QByteArray(R"("")") << true;
        // An empty byte array stands for a row without the field; the test then leaves
        // "is_expense" out. Missing, null and unknown text all fall on the expense side.
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1.5") << QByteArray("-1.5") << true;
    }
    void mappingDirections() {
        QFETCH(QByteArray, flag);
        QFETCH(bool, expense);
        // The category in the row is padded while the one asked for is not, so the lookup has to
        // trim the row's side.
        Json row = {{"category", " 餐饮 "}, {"subject_code", "502"}};
        if (!flag.isEmpty()) row["is_expense"] = Json::parse(flag.toStdString());
        // The text and the number ahead of the real row must be skipped without an error.
        const Json rows = Json::array({"not a row", 7, row});
        // The row comes back as it was stored, blanks included; trimming serves the comparison
        // only.
        QCOMPARE(acctFindRecordMapping(rows, QStringLiteral("餐饮"), expense), std::optional<Json>(row));
        // Asking for the opposite direction must find nothing, so a row never serves both expense
        // and income.
        QCOMPARE(acctFindRecordMapping(rows, QStringLiteral("餐饮"), !expense), std::nullopt);
    }

    // What the user is told after a draft: after a new record, and after an edit (refresh).
    void draftNotices_data() {
        // An empty text with 0 seconds stands for no notice at all. The last column is the text
        // after an edit, which differs from the first only where a missing mapping is not worth
        // repeating.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("textAfterEdit");
        using S = AcctRecordDraftStatus;
        const QString noMapping = QStringLiteral(
            "这条流水还没有科目映射：先到「类别 → "
            "科目映射」配置，再在记账页的「数据」里长按这条流水，选「转为草稿凭证」生成凭证草稿");
        const QString noBook =
            QStringLiteral("这条流水的类别还没有账册映射，先到「类别 → 账册映射」配置后即可登记");
        const QString closed = QStringLiteral("该月已结账，不能生成凭证草稿；请把流水日期改到未结账期间");
        const QString created = QStringLiteral("已生成记账凭证草稿，可在「记账凭证」中确认");
        QTest::newRow("created") << int(S::created) << "" << created << 3 << created;
        // A refreshed draft is silent even after a new record, as the user already has that
        // voucher.
        QTest::newRow("refreshed") << int(S::refreshed) << ""
                                   << "" << 0 << "";
        QTest::newRow("no mapping") << int(S::noMapping) << "" << noMapping << 6 << "";
        QTest::newRow("not enabled") << int(S::notEnabled) << ""
                                     << "" << 0 << "";
        // The service's short "已结账" is replaced with a longer text that tells the user what to do
        // about it.
        QTest::newRow("period closed") << int(S::periodClosed) << "已结账" << closed << 5 << closed;
        // The same code for a day before the books start: the service's own words, no close named.
        const QString beforeStart = QStringLiteral("账套自 2026 年 6 月启用，此前日期的凭证不能录入");
        QTest::newRow("before the start")
            << int(S::periodClosed) << beforeStart << beforeStart << 5 << beforeStart;
        QTest::newRow("register") << int(S::registeredToBasicBook) << "现金日记账"
                                  << QStringLiteral("已登记到第三档账册的「现金日记账」") << 3
                                  << QStringLiteral("已登记到第三档账册的「现金日记账」");
        // Without a register name the brackets have to go too, so the notice does not end in an
        // empty "「」".
        QTest::newRow("register without a name")
            << int(S::registeredToBasicBook) << "" << QStringLiteral("已登记到第三档账册") << 3
            << QStringLiteral("已登记到第三档账册");
        QTest::newRow("no book mapping") << int(S::noBookMapping) << "" << noBook << 4 << "";
        // A failure shows nothing, although the outcome carries a message.
        QTest::newRow("failed") << int(S::failed) << "服务暂时不可用"
                                << "" << 0 << "";
    }
    void draftNotices() {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QFETCH(QString, textAfterEdit);
        const AcctRecordDraftOutcome outcome{AcctRecordDraftStatus(status), std::nullopt, message};
        const std::optional<AcctRecordDraftNotice> notice = acctRecordDraftNotice(outcome, false);
        // A missing notice is compared as an empty text, so one column covers both cases; the
        // duration is checked only when a notice exists.
        QCOMPARE(notice ? notice->text : QString(), text);
        if (notice) QCOMPARE(notice->duration, std::chrono::milliseconds(seconds * 1000));
        const std::optional<AcctRecordDraftNotice> afterEdit = acctRecordDraftNotice(outcome, true);
        QCOMPARE(afterEdit ? afterEdit->text : QString(), textAfterEdit);
    }

    void findMappingTakesTheFirstMatch() {
        const Json rows = Json::parse(R"([
            {"category": "餐饮", "is_expense": 0, "subject_code": "income"},
            {"category": "餐饮", "is_expense": 1, "subject_code": "first"},
            {"category": "餐饮", "is_expense": 1, "subject_code": "second"}
        ])");
        // Two rows fit, and the earlier one wins. The income row before them checks that the
        // direction is compared as well as the category.
        QCOMPARE(json::text(*acctFindRecordMapping(rows, QStringLiteral("餐饮"), true), "subject_code"),
                 QStringLiteral("first"));
        // The category is compared as given.
        QCOMPARE(acctFindRecordMapping(rows, QStringLiteral(" 餐饮"), true), std::nullopt);
        // An object in place of the list counts as holding no rows.
        QCOMPARE(acctFindRecordMapping(Json::object(), QStringLiteral("餐饮"), true), std::nullopt);
    }

    // The sides of the two entries, exactly as the mapping rows hold them.
    void draftEntries_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("fund");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QByteArray>("entries");
        // In both directions "subject_code" is the debit side and "counter_subject_code" the
        // credit side. Money leaves on credit for an expense and arrives on debit for income.
        const QByteArray expenseRow(R"({"subject_code": "504", "counter_subject_code": "101"})");
        const QByteArray incomeRow(R"({"subject_code": " 101 ", "counter_subject_code": "401"})");
        QTest::newRow("expense")
            << expenseRow << true << ""
            << "12"
            << QByteArray(R"([{"summary":"摘要","subject_code":"504","debit":12,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"101","debit":0.0,"credit":12}])");
        // A fund subject names where the money really came from or went to, so it replaces 101 on
        // the credit side here and the debit side in the income case. It is trimmed first.
        QTest::newRow("expense, fund subject replaces the credit side")
            << expenseRow << true << " 102 "
            << "12"
            << QByteArray(R"([{"summary":"摘要","subject_code":"504","debit":12,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"102","debit":0.0,"credit":12}])");
        QTest::newRow("income, fund subject replaces the debit side")
            << incomeRow << false << "102"
            << "12"
            << QByteArray(R"([{"summary":"摘要","subject_code":"102","debit":12,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"401","debit":0.0,"credit":12}])");
        // A fund of blanks counts as none, so the row's own subject " 101 " is used, trimmed.
        QTest::newRow("income, subjects trimmed")
            << incomeRow << false << "  "
            << "12"
            << QByteArray(R"([{"summary":"摘要","subject_code":"101","debit":12,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"401","debit":0.0,"credit":12}])");
        // 12.345 becomes 12.35 on both sides, so debit and credit stay equal after rounding.
        QTest::newRow("rounded to cents")
            << expenseRow << true << ""
            << "12.345"
            << QByteArray(R"([{"summary":"摘要","subject_code":"504","debit":12.35,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"101","debit":0.0,"credit":12.35}])");
        // A double formatted with two decimals would give 2.67.
        QTest::newRow("x.xx5 rounds half away from zero")
            << expenseRow << true << ""
            << "2.675"
            << QByteArray(R"([{"summary":"摘要","subject_code":"504","debit":2.68,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"101","debit":0.0,"credit":2.68}])");
        // If either side has no subject the result is an empty list; one entry alone would not
        // balance.
        QTest::newRow("no debit subject") << QByteArray(R"({"counter_subject_code": "101"})") << true << ""
                                          << "12" << QByteArray("[]");
        // The fund subject is applied before the check for missing subjects, so a row with a blank
        // credit side is still usable for an expense.
        QTest::newRow("blank credit subject, expense, fund fills it")
            << QByteArray(R"({"subject_code": "504", "counter_subject_code": " "})") << true << "101"
            << "12"
            << QByteArray(R"([{"summary":"摘要","subject_code":"504","debit":12,"credit":0.0},)"
                          R"({"summary":"摘要","subject_code":"101","debit":0.0,"credit":12}])");
        // For income the fund fills the debit side, which leaves the credit side missing, so no
        // entries are built.
        QTest::newRow("blank credit subject, income")
            << QByteArray(R"({"subject_code": "101"})") << false << "102"
            << "12" << QByteArray("[]");
        // Only amounts above zero give entries; zero and -3 both end in an empty list.
        QTest::newRow("amount 0") << expenseRow << true << ""
                                  << "0" << QByteArray("[]");
        QTest::newRow("negative amount") << expenseRow << true << ""
                                         << "-3" << QByteArray("[]");
    }
    void draftEntries() {
        QFETCH(QByteArray, row);
        QFETCH(bool, isExpense);
        QFETCH(QString, fund);
        QFETCH(QString, amount);
        QFETCH(QByteArray, entries);
        const Json built = acctBuildDraftEntries({.fundSubjectCode = fund,
                                                  .isExpense = isExpense,
                                                  .row = Json::parse(row.toStdString()),
                                                  .summary = QStringLiteral("摘要"),
                                                  .amount = *Money::parse(amount)});
        // Comparing the dumped bytes also fixes the key order and the way numbers are written,
        // such as 12 next to 0.0.
        QCOMPARE(json::dumpBytes(built), entries);
    }

    // ---- generation ----

    // A posted record of a business ledger: the ledger's id by name, its book type, its map, then
    // exactly this draft, then its attachments.
    void postedBusinessRecordSendsTheDraft() {
        // The ledger name is padded on purpose, and the fund subject 102 has to replace the 101
        // that the map holds for "餐饮".
        const AcctRecordSync sync = awaitTask(AcctRecordDraftService::syncRecord(
            kAcctRecordDraftPhone, record(QStringLiteral(" 个体户 "), true),
            {.fundSubjectCode = QStringLiteral("102")}));
        QVERIFY(!sync.removal);
        QCOMPARE(sync.outcome,
                 std::optional<AcctRecordDraftOutcome>({AcctRecordDraftStatus::created, 77, ""}));

        // The ledger list is read twice: once to learn whether the ledger keeps books and once to
        // turn its name into an id. The attachments come last because binding them needs the
        // voucher id from the save reply.
        QCOMPARE(pathsSent(), QStringList({kLedgerList, kLedgerList, kAcctRecordDraftProfile, kCategoryMap,
                                           kAcctRecordDraftSave, kAttachments}));
        // value(0) gives an empty request when none was sent, so the comparison fails cleanly
        // where an index would run past the end of the list.
        const FakeRequest save = service_->requestsTo(kAcctRecordDraftSave).value(0);
        QCOMPARE(save.body,
                 QByteArray(R"({"phone":"13800138000","ledger_id":2,"voucher_date":"2026-03-05",)"
                            R"("entries":[{"summary":"餐饮支出","subject_code":"502","debit":2.68,)"
                            R"("credit":0.0},{"summary":"餐饮支出","subject_code":"102",)"
                            R"("debit":0.0,"credit":2.68}],"source":"record","source_record_id":9001})"));
        QCOMPARE(service_->requestsTo(kAcctRecordDraftProfile).value(0).query,
                 QStringLiteral("phone=13800138000&ledger_id=2"));
    }

    void generationOutcomes_data() {
        // A voucher id of -1 stands for none, because the column holds plain numbers; the test
        // turns it into an empty optional.
        QTest::addColumn<QString>("category");
        QTest::addColumn<FakeReply>("save");
        QTest::addColumn<AcctRecordDraftStatus>("status");
        QTest::addColumn<qint64>("voucherId");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("saveSent");
        const FakeReply saved = FakeReply::envelope(1000, {{"voucher_id", 77}, {"created", true}});
        QTest::newRow("created") << "餐饮" << saved << AcctRecordDraftStatus::created << qint64(77) << ""
                                 << true;
        // Saving again for the same record reports created as false with the same voucher id,
        // which has to be told apart from a new draft.
        QTest::newRow("created false is a refresh")
            << "餐饮" << FakeReply::envelope(1000, {{"voucher_id", 77}, {"created", false}})
            << AcctRecordDraftStatus::refreshed << qint64(77) << "" << true;
        QTest::newRow("no created mark counts as created")
            << "餐饮" << FakeReply::envelope(1000, {{"voucher_id", "78"}}) << AcctRecordDraftStatus::created
            << qint64(78) << "" << true;
        // Only a JSON false marks a refresh. The text "false" and a missing mark both leave the
        // outcome at created.
        QTest::newRow("created as text 'false' still counts as created")
            << "餐饮" << FakeReply::envelope(1000, {{"voucher_id", 79}, {"created", "false"}})
            << AcctRecordDraftStatus::created << qint64(79) << "" << true;
        // The draft was saved, so the status stands, but "7.5" is no usable id. Without an id
        // there is nothing to bind to, and the attachments are not read.
        QTest::newRow("voucher id that is no whole number")
            << "餐饮" << FakeReply::envelope(1000, {{"voucher_id", "7.5"}, {"created", false}})
            << AcctRecordDraftStatus::refreshed << qint64(-1) << "" << true;
        // Code 3812 alone separates a closed period from other refusals, and the service's wording
        // is passed on in the message. The same text with another code would be a plain failure.
        QTest::newRow("closed month")
            << "餐饮" << FakeReply::envelope(3812, nullptr, QStringLiteral("2026-03 期间已结账"))
            << AcctRecordDraftStatus::periodClosed << qint64(-1) << "2026-03 期间已结账" << true;
        QTest::newRow("another refusal")
            << "餐饮" << FakeReply::envelope(2003, nullptr, QStringLiteral("分录不平"))
            << AcctRecordDraftStatus::failed << qint64(-1) << "分录不平" << true;
        // No reply arrives here, so the message has to come from the client side.
        QTest::newRow("no connection") << "餐饮" << FakeReply::dropped() << AcctRecordDraftStatus::failed
                                       << qint64(-1) << "网络连接失败，请检查网络后重试" << true;
        QTest::newRow("category without a row")
            << "交通" << saved << AcctRecordDraftStatus::noMapping << qint64(-1) << "" << false;
        // A row without a subject is treated like a missing one, and the outcome is settled before
        // the save would be sent.
        QTest::newRow("row without a subject")
            << "杂项" << saved << AcctRecordDraftStatus::noMapping << qint64(-1) << "" << false;
    }
    void generationOutcomes() {
        QFETCH(QString, category);
        QFETCH(FakeReply, save);
        QFETCH(AcctRecordDraftStatus, status);
        QFETCH(qint64, voucherId);
        QFETCH(QString, message);
        QFETCH(bool, saveSent);
        service_->on("POST", kAcctRecordDraftSave, save);
        const AcctRecordDraftOutcome outcome = generate(request(category));
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.voucherId, voucherId < 0 ? std::nullopt : std::optional<qint64>(voucherId));
        QCOMPARE(outcome.message, message);
        QCOMPARE(service_->countOf("POST", kAcctRecordDraftSave), saveSent ? 1 : 0);
        // Only a saved draft looks for attachments to bind.
        const bool saved =
            status == AcctRecordDraftStatus::created || status == AcctRecordDraftStatus::refreshed;
        // The lookup needs both a saved draft and a positive voucher id, which is why the "7.5"
        // case expects none.
        QCOMPARE(service_->countOf("GET", kAttachments), saved && voucherId > 0 ? 1 : 0);
    }

    void unreadableMapIsNotEnabled() {
        // A refusal by code and an HTML page with status 502 are treated alike: without a readable
        // map the outcome is notEnabled, and no save is attempted.
        service_->on("GET", kCategoryMap, FakeReply::envelope(3816, nullptr, QStringLiteral("未启用")));
        QCOMPARE(generate(request()), (AcctRecordDraftOutcome{AcctRecordDraftStatus::notEnabled, {}, ""}));
        service_->on("GET", kCategoryMap, FakeReply::raw("<html>", "text/html", 502));
        QCOMPARE(generate(request()).status, AcctRecordDraftStatus::notEnabled);
        QCOMPARE(service_->countOf("POST", kAcctRecordDraftSave), 0);
    }

    // Nothing is sent for a record without an id or an amount.
    void badRecordFailsWithoutARequest_data() {
        QTest::addColumn<qint64>("recordId");
        QTest::addColumn<QString>("amount");
        QTest::newRow("record id 0") << qint64(0) << "12";
        QTest::newRow("negative record id") << qint64(-4) << "12";
        QTest::newRow("amount 0") << qint64(9001) << "0";
        QTest::newRow("negative amount") << qint64(9001) << "-1";
    }
    void badRecordFailsWithoutARequest() {
        QFETCH(qint64, recordId);
        QFETCH(QString, amount);
        AcctRecordDraftRequest draft = request();
        // With the ledger id given, no lookup by name is needed, so the empty request log can only
        // come from the check of record id and amount.
        draft.ledgerId = 2;
        draft.recordId = recordId;
        draft.amount = *Money::parse(amount);
        QCOMPARE(generate(draft), (AcctRecordDraftOutcome{AcctRecordDraftStatus::failed, {}, ""}));
        // The background form and the direct call must stop at the same check, so all three entry
        // points run with the same bad draft.
        AcctRecordDraftService::triggerForLedgerName(draft);
        QCOMPARE(awaitTask(AcctRecordDraftService::generateForRecord(draft)).status,
                 AcctRecordDraftStatus::failed);
        // Pending events are processed first, so a request left waiting by the background call
        // would already be in the count.
        QCoreApplication::processEvents();
        QCOMPARE(service_->requests().size(), 0);
    }

    // The ledger id comes from the owned ledgers' list when the caller has none.
    void ledgerIdsByName_data() {
        // A caller id of 0 means that the field is left unset, and an expected id of -1 means that
        // no outcome may come back.
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<qint64>("callerId");
        QTest::addColumn<qint64>("ledgerId");
        QTest::newRow("by name") << "个体户" << qint64(0) << qint64(2);
        // The list holds this id as the text "3". The caller's -1 is not positive, so it is
        // ignored and the name is looked up.
        QTest::newRow("name trimmed, id as text") << " 店铺 " << qint64(-1) << qint64(3);
        QTest::newRow("全部 is the personal ledger") << "全部" << qint64(0) << qint64(1);
        QTest::newRow("empty is the personal ledger") << "" << qint64(0) << qint64(1);
        // The id 66 is in no list and is still used, so a caller's id is taken without a check and
        // without reading the list.
        QTest::newRow("the caller's id wins") << "个体户" << qint64(66) << qint64(66);
        // "合伙店" is in the reply with id 5, but a shared ledger is not the user's own, so its name
        // must not resolve.
        QTest::newRow("a shared ledger has no id") << "合伙店" << qint64(0) << qint64(-1);
        QTest::newRow("an unknown ledger has none") << "新账本" << qint64(0) << qint64(-1);
    }
    void ledgerIdsByName() {
        QFETCH(QString, ledger);
        QFETCH(qint64, callerId);
        QFETCH(qint64, ledgerId);
        AcctRecordDraftRequest draft = request();
        draft.ledgerName = ledger;
        if (callerId != 0) draft.ledgerId = callerId;
        const std::optional<AcctRecordDraftOutcome> outcome =
            awaitTask(AcctRecordDraftService::generateForLedgerName(draft));
        // An unresolved ledger is reported as no outcome at all, not as a failed one, and nothing
        // is requested beyond the list.
        QCOMPARE(outcome.has_value(), ledgerId > 0);
        if (ledgerId < 0) {
            QCOMPARE(pathsSent(), QStringList({kLedgerList}));
            return;
        }
        QCOMPARE(service_->requestsTo(kAcctRecordDraftSave).value(0).json()["ledger_id"], Json(ledgerId));
        QCOMPARE(service_->countOf("GET", kLedgerList), callerId > 0 ? 0 : 1);
    }

    // One read of the list fills the ids of every owned ledger; a failed read is asked again.
    void ledgerListIsReadOnceAndRetriedAfterAFailure() {
        service_->on("GET", kLedgerList, FakeReply::dropped());
        // The capture must exist before the call whose warning it is to collect.
        LogCapture log;
        QCOMPARE(awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone,
                                                                   QStringLiteral("个体户"))),
                 std::nullopt);
        QCOMPARE(log.linesContaining(QStringLiteral("合规凭证草稿：账本列表读取失败")).size(), 1);
        service_->clearRequests();

        service_->on("GET", kLedgerList, FakeReply::envelope(1000, Json::parse(kAcctRecordDraftLedgers)));
        QCOMPARE(awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone,
                                                                   QStringLiteral("个体户"))),
                 2);
        // These names were never asked for before; the one successful read has already stored
        // their ids, as the count of 1 below confirms.
        QCOMPARE(
            awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone, QStringLiteral("店铺"))),
            3);
        QCOMPARE(
            awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone, QStringLiteral("私人"))),
            1);
        QCOMPARE(service_->countOf("GET", kLedgerList), 1);
        // Names that are not cached are asked for again; "全部" and "" never.
        QCOMPARE(awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone,
                                                                   QStringLiteral("合伙店"))),
                 std::nullopt);
        // This lookup gives no id for "全部" or an empty name. Generating a draft does take them as
        // the personal ledger, as ledgerIdsByName() shows.
        QCOMPARE(
            awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone, QStringLiteral("全部"))),
            std::nullopt);
        QCOMPARE(awaitTask(AcctRecordDraftService::ledgerIdForName(kAcctRecordDraftPhone, QString())),
                 std::nullopt);
        // The second read belongs to "合伙店" alone: a name missing from the cache is asked for
        // again, since the ledger may have been added in the meantime.
        QCOMPARE(service_->countOf("GET", kLedgerList), 2);
    }

    // The record's attachments, without repeats, go to its new voucher.
    void attachmentsAreBoundToTheVoucher() {
        // 5 and "5" are the same attachment, while 0, "x" and null are no valid ids. What remains
        // is [5,9], in the order of the list.
        service_->on("GET", kAttachments,
                     FakeReply::envelope(1000, attachmentRows({5, "5", 9, 0, "x", Json()})));
        LogCapture log;
        const AcctRecordDraftOutcome outcome = generate(request());
        QCOMPARE(outcome.status, AcctRecordDraftStatus::created);
        const QList<FakeRequest> bind = service_->requestsTo(kAcctRecordDraftBind);
        QCOMPARE(bind.size(), 1);
        QCOMPARE(bind[0].body, QByteArray(R"({"phone":"13800138000","ledger_id":2,"voucher_id":77,)"
                                          R"("attachment_ids":[5,9],"action":"bind"})"));
        // The 2 in this line is the "bound" value of the scripted reply, which here also equals
        // the number of ids sent.
        const QStringList info = log.linesContaining(
            QStringLiteral("合规凭证草稿：已把流水附件挂到凭证（bound=2，voucher_id=77）"));
        QCOMPARE(info.size(), 1);
        // A log line is itself a JSON object, so it is parsed to check which logger wrote it.
        QCOMPARE(json::text(*json::parse(info[0]), "logger"), QStringLiteral("acct"));
    }

    // A binding or an attachment list that fails never turns the draft into a failure.
    void attachmentFailuresLeaveTheDraft() {
        // The voucher is already saved when binding starts, so a refused binding may only be
        // logged. Reporting a failure would deny a draft that exists.
        service_->on("GET", kAttachments, FakeReply::envelope(1000, attachmentRows({5})));
        service_->on("POST", kAcctRecordDraftBind,
                     FakeReply::envelope(3704, nullptr, QStringLiteral("附件不存在")));
        LogCapture log;
        QCOMPARE(generate(request()).status, AcctRecordDraftStatus::created);
        const QStringList warned = log.linesContaining(
            QStringLiteral("合规凭证草稿：原始凭证附件挂接失败（不影响草稿）：附件不存在"));
        QCOMPARE(warned.size(), 1);
        QCOMPARE(json::text(*json::parse(warned[0]), "logger"), QStringLiteral("acct"));

        service_->on("GET", kAttachments, FakeReply::dropped());
        QCOMPARE(generate(request()).status, AcctRecordDraftStatus::created);
        QCOMPARE(log.linesContaining(QStringLiteral("合规账簿：流水附件读取失败")).size(), 1);
        // Still 1 from the first half of the test: when the attachment list cannot be read, no
        // binding is tried.
        QCOMPARE(service_->countOf("POST", kAcctRecordDraftBind), 1);
    }

    // ---- third-tier books ----

    void basicBooksGetARegisterEntry() {
        // The book type is trimmed and compared without regard to case, so " basic " selects the
        // register path.
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", " basic "}}));
        service_->on("GET", kAttachments, FakeReply::envelope(1000, attachmentRows({5, 5, 9})));
        AcctRecordDraftRequest draft = request(QStringLiteral("进货"), "12.345");
        draft.description = QString();
        const AcctRecordDraftOutcome outcome = generate(draft);
        QCOMPARE(outcome, (AcctRecordDraftOutcome{
                              AcctRecordDraftStatus::registeredToBasicBook, {}, "进货销货登记簿"}));
        // The attachments are read before the entry is posted, because an entry carries its
        // attachment id in the body. A voucher works the other way round and is saved first.
        QCOMPARE(pathsSent(),
                 QStringList({kLedgerList, kAcctRecordDraftProfile, kBookMap, kAttachments, kSimpleLedger}));
        // The amount stays 12.345 here, while voucher entries are rounded to cents. Of the
        // attachments 5, 5 and 9 only the first goes along, and the empty description gives
        // "进货支出".
        QCOMPARE(
            service_->requestsTo(kSimpleLedger).value(0).body,
            QByteArray(R"({"phone":"13800138000","ledger_id":2,"book":"进货销货登记簿","date":"2026-03-05",)"
                       R"("summary":"进货支出","amount":12.345,"direction":"EXPENSE","source":"record",)"
                       R"("record_id":9001,"attachment_id":5})"));
    }

    void basicBookOutcomes_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<AcctRecordDraftStatus>("status");
        QTest::addColumn<QString>("message");
        const FakeReply ok = FakeReply::envelope(1000, {{"id", 3}});
        QTest::newRow("no register for the category")
            << "杂项" << true << ok << AcctRecordDraftStatus::noBookMapping << "";
        // "进货" is mapped for expenses only, so the same category as income finds no register. The
        // direction matters here just as it does for subjects.
        QTest::newRow("the category's register is for expenses")
            << "进货" << false << ok << AcctRecordDraftStatus::noBookMapping << "";
        // A closed month has the same code 3812 on this path and must lead to the same status as
        // for vouchers.
        QTest::newRow("closed month")
            << "进货" << true << FakeReply::envelope(3812, nullptr, QStringLiteral("已结账"))
            << AcctRecordDraftStatus::periodClosed << "已结账";
        QTest::newRow("refused") << "进货" << true
                                 << FakeReply::envelope(2003, nullptr, QStringLiteral("不行"))
                                 << AcctRecordDraftStatus::failed << "不行";
    }
    void basicBookOutcomes() {
        QFETCH(QString, category);
        QFETCH(bool, isExpense);
        QFETCH(FakeReply, reply);
        QFETCH(AcctRecordDraftStatus, status);
        QFETCH(QString, message);
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "BASIC"}}));
        service_->on("POST", kSimpleLedger, reply);
        AcctRecordDraftRequest draft = request(category);
        draft.isExpense = isExpense;
        const AcctRecordDraftOutcome outcome = generate(draft);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.message, message);
        // A missing register is noticed before anything is posted; in the other cases the entry is
        // sent and its reply decides the status.
        QCOMPARE(service_->countOf("POST", kSimpleLedger),
                 status == AcctRecordDraftStatus::noBookMapping ? 0 : 1);
        // Register entries never read the subject map nor make vouchers.
        QCOMPARE(service_->countOf("GET", kCategoryMap), 0);
        QCOMPARE(service_->countOf("POST", kAcctRecordDraftSave), 0);
    }

    // A record without attachments sends no "attachment_id", and income is "INCOME".
    void registerEntryWithoutAttachment() {
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "BASIC"}}));
        // The flag is the text "0", so the register map must follow the same direction rules as
        // the subject map.
        service_->on("GET", kBookMap, FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"category": "货款", "is_expense": "0", "book": "收支凭证粘贴簿"}])")}}));
        AcctRecordDraftRequest draft = request(QStringLiteral("货款"), "500");
        draft.isExpense = false;
        // One-digit month and day do not fit the date pattern, so the entry is dated by the fixed
        // clock, 2026-07-09.
        draft.voucherDate = QStringLiteral("2026-3-5");
        QCOMPARE(generate(draft).status, AcctRecordDraftStatus::registeredToBasicBook);
        const Json body = service_->requestsTo(kSimpleLedger).value(0).json();
        QCOMPARE(body["direction"], Json("INCOME"));
        QCOMPARE(body["date"], Json("2026-07-09"));
        QCOMPARE(body["amount"], Json(500));
        QVERIFY(!body.contains("attachment_id"));
    }

    // ---- the caches ----

    // A successful book-type read is kept; a failed one is asked again; invalidate() forgets the
    // type and the register map of that ledger only.
    void bookTypeAndRegisterMapCaches() {
        // Neither a page that is not JSON nor a successful reply with an empty type may be kept.
        // Four calls therefore make three reads, and the last call is answered from the cache.
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::raw("<html>busy</html>", "text/html", 503));
        QCOMPARE(awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2)), QString());
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", ""}}));
        QCOMPARE(awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2)), QString());
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "FULL"}}));
        QCOMPARE(awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2)),
                 QStringLiteral("FULL"));
        QCOMPARE(awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2)),
                 QStringLiteral("FULL"));
        QCOMPARE(service_->countOf("GET", kAcctRecordDraftProfile), 3);

        // A refused map read gives an empty array, but not one that is remembered; otherwise the
        // rows scripted next would never be seen.
        service_->on("GET", kBookMap, FakeReply::envelope(3816));
        QCOMPARE(awaitTask(acctRecordDraftBookMap(kAcctRecordDraftPhone, 2)), Json::array());
        service_->on("GET", kBookMap,
                     FakeReply::envelope(1000, {{"list", Json::parse(kAcctRecordDraftBooks)}}));
        QCOMPARE(awaitTask(acctRecordDraftBookMap(kAcctRecordDraftPhone, 2)),
                 Json::parse(kAcctRecordDraftBooks));
        QCOMPARE(awaitTask(acctRecordDraftBookMap(kAcctRecordDraftPhone, 2)),
                 Json::parse(kAcctRecordDraftBooks));
        QCOMPARE(service_->countOf("GET", kBookMap), 2);

        // Another ledger and another phone are cached apart.
        AcctRecordDraftService::invalidate(kAcctRecordDraftPhone, 3);
        AcctRecordDraftService::invalidate(QStringLiteral("13900139000"), 2);
        // The counts stay at 3 and 2 after these calls, so both values are stored by phone and
        // ledger id together.
        awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2));
        awaitTask(acctRecordDraftBookMap(kAcctRecordDraftPhone, 2));
        QCOMPARE(service_->countOf("GET", kAcctRecordDraftProfile), 3);
        QCOMPARE(service_->countOf("GET", kBookMap), 2);

        // One call has to drop both the type and the register map: each is read once more, which
        // brings the counts to 4 and 3.
        AcctRecordDraftService::invalidate(kAcctRecordDraftPhone, 2);
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "BASIC"}}));
        QCOMPARE(awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2)),
                 QStringLiteral("BASIC"));
        awaitTask(acctRecordDraftBookMap(kAcctRecordDraftPhone, 2));
        QCOMPARE(service_->countOf("GET", kAcctRecordDraftProfile), 4);
        QCOMPARE(service_->countOf("GET", kBookMap), 3);
    }

    // Books registered anew during the run reach the next draft once the ledger is invalidated.
    void invalidationTakesEffectOnTheNextDraft() {
        // This draft puts the type FULL into the cache, which the next step depends on.
        QCOMPARE(generate(request()).status, AcctRecordDraftStatus::created);
        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "BASIC"}}));
        // noMapping shows that the old type is still in use: "进货" has a register but no row in the
        // subject map, so only the voucher path can end this way.
        QCOMPARE(generate(request(QStringLiteral("进货"))).status, AcctRecordDraftStatus::noMapping);

        AcctRecordDraftService::invalidate(kAcctRecordDraftPhone, 2);
        QCOMPARE(generate(request(QStringLiteral("进货"))).status,
                 AcctRecordDraftStatus::registeredToBasicBook);

        // A register map saved anew, after the first was read.
        service_->on("GET", kBookMap, FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"category": "进货", "is_expense": 1, "book": "收支凭证粘贴簿"}])")}}));
        // The reply has changed, but the old register name comes back, because the map was cached
        // by the draft before. It takes the second invalidate() to see the new one.
        QCOMPARE(generate(request(QStringLiteral("进货"))).message, QStringLiteral("进货销货登记簿"));
        AcctRecordDraftService::invalidate(kAcctRecordDraftPhone, 2);
        QCOMPARE(generate(request(QStringLiteral("进货"))).message, QStringLiteral("收支凭证粘贴簿"));
    }

    // A read that was on its way when the ledger was invalidated answers its caller but is not kept.
    void readInFlightDuringInvalidationIsNotKept() {
        // The reply is held back until release(), which gives the test time to invalidate while
        // the read is under way.
        service_->on("GET", kAcctRecordDraftProfile,
                     FakeReply::envelope(1000, {{"book_type", "FULL"}}).held(QStringLiteral("profile")));
        QString type;
        bool done = false;
        // The coroutine writes through reference parameters, so both variables must live until it
        // has finished; the wait for done further down sees to that.
        auto read = [](QString& out, bool& finished) -> QCoro::Task<> {
            out = co_await AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2);
            finished = true;
        };
        QCoro::Task<> reading = read(type, done);
        // Waiting for the held request matters: invalidating before the read had started would not
        // test a read in flight.
        QTRY_COMPARE(service_->heldCount(QStringLiteral("profile")), 1);
        AcctRecordDraftService::invalidate(kAcctRecordDraftPhone, 2);
        QCOMPARE(service_->release(QStringLiteral("profile")), 1);
        QTRY_VERIFY(done);
        // The waiting caller still gets the reply to its own request, although the cache was
        // cleared in between.
        QCOMPARE(type, QStringLiteral("FULL"));

        service_->on("GET", kAcctRecordDraftProfile, FakeReply::envelope(1000, {{"book_type", "SIMPLE"}}));
        QCOMPARE(awaitTask(AcctRecordDraftService::bookTypeOf(kAcctRecordDraftPhone, 2)),
                 QStringLiteral("SIMPLE"));
        // Two reads mean that FULL was not stored when it arrived late. Storing it would bring
        // back the very value that invalidate() was called to forget.
        QCOMPARE(service_->countOf("GET", kAcctRecordDraftProfile), 2);
    }

    // ---- removal ----

    void removals_data() {
        QTest::addColumn<FakeReply>("bySource");
        QTest::addColumn<FakeReply>("deleted");
        QTest::addColumn<AcctRecordDraftRemoval>("removal");
        QTest::addColumn<bool>("deleteSent");
        const FakeReply ok = FakeReply::envelope(1000);
        // The status is trimmed and compared without regard to case before it counts as a draft.
        QTest::newRow("a draft is removed")
            << FakeReply::envelope(1000, {{"voucher_id", 77}, {"status", " draft "}}) << ok
            << AcctRecordDraftRemoval::removed << true;
        QTest::newRow("a voucher without status counts as a draft")
            << FakeReply::envelope(1000, {{"voucher_id", "77"}}) << ok << AcctRecordDraftRemoval::removed
            << true;
        // A voucher known to be past the draft stage is left alone by the client, with no delete
        // request for the service to refuse.
        QTest::newRow("a posted voucher stays, without a request")
            << FakeReply::envelope(1000, {{"voucher_id", 77}, {"status", "POSTED"}}) << ok
            << AcctRecordDraftRemoval::notAllowed << false;
        QTest::newRow("an audited voucher stays")
            << FakeReply::envelope(1000, {{"voucher_id", 77}, {"status", "AUDITED"}}) << ok
            << AcctRecordDraftRemoval::notAllowed << false;
        // The lookup still said DRAFT, but the delete is refused with 3813. The caller gets the
        // same notAllowed as for a posted voucher.
        QTest::newRow("a refused delete")
            << FakeReply::envelope(1000, {{"voucher_id", 77}, {"status", "DRAFT"}})
            << FakeReply::envelope(3813, nullptr, QStringLiteral("只有草稿凭证可以删除"))
            << AcctRecordDraftRemoval::notAllowed << true;
        QTest::newRow("no voucher") << FakeReply::envelope(1000, Json::object()) << ok
                                    << AcctRecordDraftRemoval::noDraft << false;
        QTest::newRow("voucher id 0") << FakeReply::envelope(1000, {{"voucher_id", 0}, {"status", "DRAFT"}})
                                      << ok << AcctRecordDraftRemoval::noDraft << false;
        // A failed lookup looks the same to the caller as having no draft; with no voucher id
        // known, nothing can be deleted.
        QTest::newRow("the lookup fails")
            << FakeReply::dropped() << ok << AcctRecordDraftRemoval::noDraft << false;
    }
    void removals() {
        QFETCH(FakeReply, bySource);
        QFETCH(FakeReply, deleted);
        QFETCH(AcctRecordDraftRemoval, removal);
        QFETCH(bool, deleteSent);
        service_->on("GET", kAcctRecordDraftBySource, bySource);
        service_->on("POST", kAcctRecordDraftDelete, deleted);
        LogCapture log;
        QCOMPARE(
            awaitTask(AcctRecordDraftService::removeDraftForRecord(
                {.ledgerName = QStringLiteral("个体户"), .phone = kAcctRecordDraftPhone, .recordId = 9001})),
            removal);
        QCOMPARE(service_->requestsTo(kAcctRecordDraftBySource).value(0).query,
                 QStringLiteral("phone=13800138000&ledger_id=2&record_id=9001"));
        const QList<FakeRequest> sent = service_->requestsTo(kAcctRecordDraftDelete);
        QCOMPARE(sent.size(), deleteSent ? 1 : 0);
        if (deleteSent) {
            QCOMPARE(sent[0].body, QByteArray(R"({"phone":"13800138000","ledger_id":2,"voucher_id":77})"));
        }
        // The log line belongs to one data row only, so the tag of the current row decides whether
        // to expect it once or not at all.
        QCOMPARE(
            log.linesContaining(QStringLiteral("合规凭证草稿：流水 9001 的草稿未删除（业务码 3813）")).size(),
            QString::fromLatin1(QTest::currentDataTag()) == u"a refused delete" ? 1 : 0);
    }

    void removalWithoutARecordOrLedgerSendsNothing() {
        // Record id 0 is turned away first, even though the ledger id is known and no lookup would
        // be needed.
        QCOMPARE(
            awaitTask(AcctRecordDraftService::removeDraftForRecord({.ledgerId = 2,
                                                                    .ledgerName = QStringLiteral("个体户"),
                                                                    .phone = kAcctRecordDraftPhone,
                                                                    .recordId = 0})),
            AcctRecordDraftRemoval::noDraft);
        QCOMPARE(service_->requests().size(), 0);
        // Here the record is fine, but the shared ledger resolves to no id, so the work ends after
        // reading the list.
        QCOMPARE(
            awaitTask(AcctRecordDraftService::removeDraftForRecord(
                {.ledgerName = QStringLiteral("合伙店"), .phone = kAcctRecordDraftPhone, .recordId = 9001})),
            AcctRecordDraftRemoval::noDraft);
        QCOMPARE(pathsSent(), QStringList({kLedgerList}));
        // A lookup without a valid record id returns an empty voucher. The path list below is
        // unchanged, so it sent nothing.
        QCOMPARE(awaitTask(AcctRecordDraftService::fetchVoucherForRecord(2, kAcctRecordDraftPhone, 0)),
                 AcctRecordVoucher());
        QCOMPARE(pathsSent(), QStringList({kLedgerList}));
    }

    // ---- records as they are saved ----

    // Personal ledgers keep no books: nothing but the ledger kinds is read.
    void personalRecordsGetNothing_data() {
        // Posted and unposted records are both covered: the first might otherwise create a draft
        // and the second look for one to remove.
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("posted");
        QTest::newRow("私人, posted") << "私人" << true;
        QTest::newRow("私人, unposted") << "私人" << false;
        QTest::newRow("an own personal ledger") << "家庭" << true;
        QTest::newRow("全部") << "全部" << true;
        // This ledger is of the business type, so being shared is what keeps its records out.
        QTest::newRow("a shared ledger named otherwise") << "合伙店" << true;
    }
    void personalRecordsGetNothing() {
        QFETCH(QString, ledger);
        QFETCH(bool, posted);
        const AcctRecordSync sync =
            awaitTask(AcctRecordDraftService::syncRecord(kAcctRecordDraftPhone, record(ledger, posted)));
        QVERIFY(!sync.outcome);
        QVERIFY(!sync.removal);
        QCOMPARE(pathsSent(), QStringList({kLedgerList}));
    }

    void recordWithoutAnIdGetsNothing() {
        RecordEntry entry = record(QStringLiteral("个体户"), true);
        // Without an id the draft could not be tied to its record, so the sync stops before even
        // the ledger list is read.
        entry.id.reset();
        const AcctRecordSync sync =
            awaitTask(AcctRecordDraftService::syncRecord(kAcctRecordDraftPhone, entry));
        QVERIFY(!sync.outcome && !sync.removal);
        QCOMPARE(service_->requests().size(), 0);
    }

    // A record that is no longer posted loses its draft; the caller's ledger id is used as given.
    void unpostedRecordRemovesItsDraft() {
        service_->on("GET", kAcctRecordDraftBySource,
                     FakeReply::envelope(1000, {{"voucher_id", 77}, {"status", "DRAFT"}}));
        // The list gives "店铺" the id 3, but the caller passes 12 and the requests must carry 12.
        // The list is still read once, to learn that this is a business ledger.
        const AcctRecordSync sync = awaitTask(AcctRecordDraftService::syncRecord(
            kAcctRecordDraftPhone, record(QStringLiteral("店铺"), false), {.ledgerId = 12}));
        QVERIFY(!sync.outcome);
        QCOMPARE(sync.removal, AcctRecordDraftRemoval::removed);
        QCOMPARE(pathsSent(), QStringList({kLedgerList, kAcctRecordDraftBySource, kAcctRecordDraftDelete}));
        QCOMPARE(service_->requestsTo(kAcctRecordDraftDelete).value(0).json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":12,"voucher_id":77})"));
        QCOMPARE(service_->countOf("POST", kAcctRecordDraftSave), 0);
    }

    // The background form returns at once and sends the same draft.
    void triggerRunsInTheBackground() {
        AcctRecordDraftService::triggerForLedgerName(request());
        // Nothing may have been sent yet at this point, which shows that the call does not wait
        // for or start network work while the caller runs.
        QCOMPARE(service_->requests().size(), 0);
        // The attachment read is the last step of a draft without attachments, so once it is seen
        // the save is in the log as well.
        QTRY_COMPARE(service_->countOf("GET", kAttachments), 1);
        QCOMPARE(service_->requestsTo(kAcctRecordDraftSave).value(0).json()["source_record_id"], Json(9001));
    }
};

MOSS_TEST(TestAcctRecordDraft, unit)
#include "test_acct_record_draft.moc"
