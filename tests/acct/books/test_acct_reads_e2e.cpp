/*
 * Calls AcctService against a started local service and checks the replies of the accounting
 * routes field by field. initTestCase signs two users in, stops the service, writes ledgers,
 * profiles, register maps and vouchers into its database, starts it again and leaves the client
 * with the first user's token. The slots share this data and run in the order they are declared.
 * That order matters for the category map: categoryMapRoundTrip expects it empty at first and
 * leaves rows behind, which malformedMapsAreRefused then needs.
 */
#include "base/result_codes.h"
#include "core/acct/acct_book_rows.h"
#include "core/acct/mapping/acct_fund_subject.h"
#include "core/acct/mapping/acct_mapping_rows.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The client acts as the first user throughout. The second exists so that there is a foreign
// phone, ledger and voucher to be refused.
const QString kAcctReadsE2ePhone = QStringLiteral("13600000021");
const QString kAcctReadsE2eOtherPhone = QStringLiteral("13600000022");

// Keeps the order in which the object lists its keys, so comparing with a fixed list checks the
// order as well as the names, and an added field fails the test.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys.append(QString::fromStdString(key));
    return keys;
}

// One text per row, in the order of the rows, so a comparison also covers sorting and duplicates.
QStringList textsOf(const Json& rows, const char* key) {
    QStringList texts;
    for (const Json& row : rows) texts.append(json::text(row, key));
    return texts;
}

// The fields a write needs to name its ledger, with the id as a JSON number;
// bodyLedgerIdMustBeANumber replaces it with text to see it refused.
Json acctReadsE2eScopeBody(const QString& phone, qint64 ledgerId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    return body;
}

}  // namespace

// The accounting reads between the client's AcctService and the real local service: what each
// route answers for ledgers with and without compliant books, the category map written and read
// back, voucher pages, and every route refusing another user's phone or ledger.
class TestAcctReadsE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    // Ledgers of kAcctReadsE2ePhone by name, and one of kAcctReadsE2eOtherPhone.
    QHash<QString, qint64> ledger_;
    // The ledger of the second user, which the first user's token must not reach.
    qint64 otherLedger_ = 0;

    // The ledger with double-entry books. initTestCase does not insert it: it is there once the
    // user has signed in. Before ledger_ is filled this gives 0, an id the service answers with
    // kLedgerNotFound.
    qint64 full() const { return ledger_.value(QStringLiteral("个体户")); }

    // Sends rows just as given, without checking their shape, so that the malformed maps reach the
    // service too. The phone is the first user's in each call.
    AcctResult saveMap(qint64 ledgerId, const Json& rows) {
        Json body = acctReadsE2eScopeBody(kAcctReadsE2ePhone, ledgerId);
        body["rows"] = rows;
        return awaitTask(AcctService::saveCategoryMap(body));
    }

private slots:
    // The order of the steps matters: the sign-ins come first because the inserts find their users
    // by phone, the database is written only while the service is stopped, and the client settings
    // are built after the last start.
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctReadsE2ePhone);
        QVERIFY(!token_.isEmpty());
        // Only the user's existence is needed, so this token is checked and not kept.
        QVERIFY(!service_.signIn(kAcctReadsE2eOtherPhone).isEmpty());

        // What no endpoint makes yet: business ledgers of each book type, profiles, registers,
        // vouchers.
        awaitTask(service_.stop());
        // QVERIFY2 returns from the lambda only. A failed statement marks the set-up as failed and
        // prints its SQL, while the statements after it still run.
        const auto exec = [this](const char* sql, const QVariantList& binds) {
            QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
        };
        // The user id comes from a SELECT by phone, so a phone without a user would insert no
        // ledger at all.
        const char* addLedger =
            "INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
            "SELECT id, ?, 'business', 0, '2026-01-01 00:00:00' FROM users WHERE phone = ?";
        for (const char* name : {"简账", "三档", "店铺", "停用"})
            exec(addLedger, {QString::fromUtf8(name), kAcctReadsE2ePhone});
        exec(addLedger, {QStringLiteral("他的店"), kAcctReadsE2eOtherPhone});
        // Six names although only four were inserted for this user: 私人 and 个体户 came with the
        // sign-in.
        for (const char* name : {"私人", "个体户", "简账", "三档", "店铺", "停用"})
            ledger_.insert(QString::fromUtf8(name),
                           service_.ledgerIdOf(kAcctReadsE2ePhone, QString::fromUtf8(name)));
        otherLedger_ = service_.ledgerIdOf(kAcctReadsE2eOtherPhone, QStringLiteral("他的店"));

        // 店铺 and 私人 get no profile on purpose and serve as the unregistered cases. 停用 has one with
        // enabled 0, which is a different state and gets different answers.
        const char* addProfile = "INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, ?)";
        exec(addProfile, {full(), QStringLiteral("FULL"), 1});
        exec(addProfile, {ledger_["简账"], QStringLiteral("SIMPLE"), 1});
        exec(addProfile, {ledger_["三档"], QStringLiteral("BASIC"), 1});
        exec(addProfile, {ledger_["停用"], QStringLiteral("FULL"), 0});
        exec(addProfile, {otherLedger_, QStringLiteral("FULL"), 1});

        const char* addBook =
            "INSERT INTO acct_category_books (ledger_id, position, category, is_expense, is_system, book) "
            "VALUES (?, ?, ?, ?, ?, ?)";
        // Positions 0 to 2 give the order in which registerMapOfThirdTierBooks expects the rows
        // back. 杂项 is the row without a register and the only one that is not a system category.
        exec(addBook, {ledger_["三档"], 0, QStringLiteral("进货"), 1, 1, QStringLiteral("进货销货登记簿")});
        exec(addBook, {ledger_["三档"], 1, QStringLiteral("货款"), 0, 1, QStringLiteral("收支凭证粘贴簿")});
        exec(addBook, {ledger_["三档"], 2, QStringLiteral("杂项"), 1, 0, QString("")});
        // A map the service already seeded: it is read as stored.
        exec("INSERT INTO acct_category_book_seeds (ledger_id) VALUES (?)", {ledger_["三档"]});

        // 25 vouchers of the full ledger over three months, in reverse order of insertion; one of
        // the other user's.
        const char* addVoucher =
            "INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, source, "
            "source_record_id, summary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // Counting down gives the highest number the first insert, so reading in the order of
        // insertion would list 25 first and fail voucherPages.
        for (int n = 25; n >= 1; --n) {
            // Numbers 1 to 10 fall in January, 11 to 20 in February and 21 to 25 in March, with
            // the number as the day: 12 becomes 记-0012 of 2026-02-12. Multiples of five are
            // POSTED, and even numbers carry the source record 9000 + n. voucherPages works its
            // expectations out from these rules, so both have to change together.
            const int month = n <= 10 ? 1 : n <= 20 ? 2 : 3;
            exec(addVoucher, {full(), QStringLiteral("记-%1").arg(n, 4, 10, QLatin1Char('0')),
                              QStringLiteral("2026-%1-%2")
                                  .arg(month, 2, 10, QLatin1Char('0'))
                                  .arg(n, 2, 10, QLatin1Char('0')),
                              2026, month, n % 5 == 0 ? QStringLiteral("POSTED") : QStringLiteral("DRAFT"),
                              QStringLiteral("record"), n % 2 == 0 ? QVariant(qint64(9000 + n)) : QVariant(),
                              QStringLiteral("凭证 %1").arg(n)});
        }
        // Dated in January 2026 like ten of the first user's vouchers, so a read that did not keep
        // to one ledger would give 26 instead of 25 in voucherPages.
        exec(addVoucher,
             {otherLedger_, QStringLiteral("记-0001"), QStringLiteral("2026-01-01"), 2026, 1,
              QStringLiteral("DRAFT"), QStringLiteral("record"), QVariant(), QStringLiteral("别人的")});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // Looks token_ up at each request; the routes see the first user whichever phone a test
        // sends.
        HttpService::accessTokenProvider = [this] { return token_; };
    }

    // The client's settings, log and environment go before the service they were used with is
    // stopped.
    void cleanupTestCase() {
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    // The expected answer for each state a ledger can be in here. A ledger that was switched off
    // keeps its book type, while one without a profile has an empty type.
    void profiles_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("bookType");
        QTest::newRow("double-entry") << "个体户" << true << true << "FULL";
        QTest::newRow("simple") << "简账" << true << true << "SIMPLE";
        QTest::newRow("third tier") << "三档" << true << true << "BASIC";
        QTest::newRow("switched off") << "停用" << true << false << "FULL";
        QTest::newRow("never registered") << "店铺" << false << false << "";
        QTest::newRow("personal ledger") << "私人" << false << false << "";
    }
    // Reading a profile succeeds even for a ledger that has none: the reply then has the same
    // eleven keys, with registered false. A caller must look at that field and not at success.
    void profiles() {
        QFETCH(QString, ledger);
        QFETCH(bool, registered);
        QFETCH(bool, enabled);
        QFETCH(QString, bookType);
        const AcctResult result = awaitTask(AcctService::profile(kAcctReadsE2ePhone, ledger_.value(ledger)));
        QVERIFY2(result.success(), qPrintable(result.message()));
        QCOMPARE(keysOf(result.data()),
                 QStringList({"registered", "enabled", "filed", "book_type", "registered_capital", "monthly_sales",
                              "filed_at", "basic_forms", "start_year", "start_month", "ledger_name"}));
        QCOMPARE(result.data()["ledger_name"], json::str(ledger));
        QCOMPARE(result.data()["registered"], Json(registered));
        QCOMPARE(result.data()["enabled"], Json(enabled));
        QCOMPARE(result.data()["book_type"], json::str(bookType));
        // The client's own reading of the type must leave each of these values as it is, the empty
        // one included.
        QCOMPARE(acctNormalizeBookType(result.data()["book_type"]), bookType);
    }

    // The expected codes in the order of the reply. The two charts share no code, 101 in one and
    // 01 in the other, so a chart seeded for the wrong book type cannot pass.
    void subjectsAreTheStatutoryChart_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("double-entry")
            << "个体户" << QStringList({"101", "102", "103", "10301", "10302", "10303", "10304", "111", "121",
                                        "131", "141", "151", "152", "153", "154", "161", "201", "211", "212",
                                        "213", "301", "311", "312", "401", "501", "502", "503", "504", "511",
                                        "521"});
        QTest::newRow("simple") << "简账"
                                << QStringList({"01", "02", "03", "06", "07", "0701", "0702", "0703", "0704", "10",
                                                "11", "21", "22", "31", "32"});
        QTest::newRow("third tier keeps none") << "三档" << QStringList();
    }
    // Compares the codes with the expected list and then derives parent, level and leaf of each
    // row from its code alone.
    void subjectsAreTheStatutoryChart() {
        QFETCH(QString, ledger);
        QFETCH(QStringList, codes);
        // Read twice: the chart is seeded once.
        for (int read = 0; read < 2; ++read) {
            // A second seeding would show up in the second round as repeated codes.
            const AcctResult result =
                awaitTask(AcctService::subjects(kAcctReadsE2ePhone, ledger_.value(ledger)));
            QVERIFY2(result.success(), qPrintable(result.message()));
            QCOMPARE(textsOf(result.list(), "code"), codes);
            for (const Json& row : result.list()) {
                QCOMPARE(keysOf(row),
                         QStringList({"code", "name", "parent_code", "level", "category", "sub_category", "direction",
                                      "is_leaf", "is_active", "is_system", "description", "entry_count",
                                      "has_opening_balance", "report_item_title", "is_fallback_report_line"}));
                QVERIFY(!json::text(row, "name").isEmpty());
                // The extension subjects' children hang below 103 or 07, which are their parents.
                const QString code = json::text(row, "code");
                // The length tells a child in both charts: 10301 has five digits and belongs to
                // 103, 0701 has four and belongs to 07. Top-level codes have three digits or two.
                const bool child = code.size() == 4 || code.size() == 5;
                const bool parent = code == u"103" || code == u"07";
                // Cutting the last two digits off a child gives its parent; a top-level subject
                // has an empty text here, not null.
                QCOMPARE(row["parent_code"], Json(child ? code.left(code.size() - 2).toStdString() : ""));
                QCOMPARE(row["level"], Json(child ? 2 : 1));
                QVERIFY(row["direction"] == "DEBIT" || row["direction"] == "CREDIT");
                // Only the two subjects with children are not leaves. A further subject with
                // children would have to be added to parent above.
                QCOMPARE(row["is_leaf"], Json(!parent));
                QCOMPARE(row["is_active"], Json(true));
                QCOMPARE(row["is_system"], Json(true));
            }
        }
    }

    // The chart read by the client's money-subject rules.
    void chartFeedsTheMoneySubjects() {
        // The local variable hides the method of the same name, hence this->.
        const AcctResult full = awaitTask(AcctService::subjects(kAcctReadsE2ePhone, this->full()));
        // The parent 103 is left out and its four children are offered in its place, as with 07 in
        // the simple chart below.
        QCOMPARE(textsOf(acctFundSubjectOptions(full.list()), "code"),
                 QStringList({"101", "102", "10301", "10302", "10303", "10304"}));
        const AcctResult simple = awaitTask(AcctService::subjects(kAcctReadsE2ePhone, ledger_["简账"]));
        QCOMPARE(textsOf(acctFundSubjectOptions(simple.list()), "code"),
                 QStringList({"01", "0701", "0702", "0703", "0704"}));
        // A sample, not the whole chart: codes that are not listed here are passed over in the
        // loop.
        const QHash<QString, QString> directions{{"101", "DEBIT"},  {"152", "CREDIT"}, {"301", "CREDIT"},
                                                 {"501", "CREDIT"}, {"504", "DEBIT"},  {"521", "DEBIT"}};
        for (const Json& row : full.list()) {
            const QString code = json::text(row, "code");
            if (directions.contains(code)) QCOMPARE(json::text(row, "direction"), directions[code]);
        }
    }

    // A map built with the client's row rules is stored exactly as sent and replaced whole.
    void categoryMapRoundTrip() {
        // Needs a ledger whose map nobody has saved yet, so a test that saves one for it has to be
        // declared after this one.
        const AcctResult empty = awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, full()));
        QVERIFY(empty.success());
        QCOMPARE(empty.list(), Json::array());

        // Each call returns the new list, which is why the result is assigned back; the rows have
        // to come back in the order they were added.
        Json rows = Json::array();
        rows = acctMappingUpsertRow(rows, Json{{"category", "房租"}, {"is_expense", 1}},
                                    {.subjectCode = "504", .counterSubjectCode = "102"});
        rows = acctMappingUpsertRow(
            rows, Json{{"category", "货款"}, {"is_expense", 0}, {"auto_post", 1}},
            {.subjectCode = "101", .counterSubjectCode = "501", .taxDeductibility = "no_impact"});
        // Blanks are treated differently by field: the category keeps its leading blank, being a
        // name to match, while " 101 " comes back as 101. The true given for is_expense comes back
        // as 1.
        rows = acctMappingUpsertRow(
            rows, Json{{"category", " 餐饮"}, {"is_expense", true}},
            {.subjectCode = "521", .counterSubjectCode = " 101 ", .taxDeductibility = "non_deductible"});
        // A row made by hand, without "auto_post" and with a null kind.
        rows.push_back(Json::parse(R"({"category":"水电","is_expense":true,"subject_code":"504",
                                       "counter_subject_code":"101","tax_deductibility":null})"));
        const AcctResult saved = saveMap(full(), rows);
        QVERIFY2(saved.success(), qPrintable(saved.message()));

        const AcctResult read = awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, full()));
        QVERIFY(read.success());
        // The reply fills in what was not sent: a missing auto_post becomes 0, a null tax kind
        // becomes empty text, and the is_ai and ai_ fields have their defaults.
        QCOMPARE(read.list(), Json::parse(R"([
            {"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"102","auto_post":0,
             "tax_deductibility":"",
             "is_ai":0,"ai_source":"","ai_reason":"","ai_confidence":null,"ai_basis":[]},
            {"category":"货款","is_expense":0,"subject_code":"101","counter_subject_code":"501","auto_post":1,
             "tax_deductibility":"no_impact",
             "is_ai":0,"ai_source":"","ai_reason":"","ai_confidence":null,"ai_basis":[]},
            {"category":" 餐饮","is_expense":1,"subject_code":"521","counter_subject_code":"101","auto_post":0,
             "tax_deductibility":"non_deductible",
             "is_ai":0,"ai_source":"","ai_reason":"","ai_confidence":null,"ai_basis":[]},
            {"category":"水电","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":0,
             "tax_deductibility":"",
             "is_ai":0,"ai_source":"","ai_reason":"","ai_confidence":null,"ai_basis":[]}
        ])"));

        // Removing one row and saving leaves exactly the rest.
        const Json fewer = acctMappingRemoveRow(read.list(), Json{{"category", "货款"}, {"is_expense", 0}});
        // The rows go back just as they were read, with the ai_ fields included, and the service
        // accepts them. The three that remain are the map malformedMapsAreRefused starts from.
        QVERIFY(saveMap(full(), fewer).success());
        QCOMPARE(awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, full())).list(), fewer);

        // Maps are per ledger.
        QCOMPARE(awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, ledger_["简账"])).list(),
                 Json::array());
    }

    // Each case departs from a valid row in one respect, so the refusal can be put down to that
    // one thing.
    void malformedMapsAreRefused_data() {
        QTest::addColumn<QByteArray>("rows");
        // A row that is valid by itself. Next to a bare text in the list it shows that one bad
        // entry refuses the whole map, with no partial save.
        const QByteArray ok(
            R"({"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101"})");
        QTest::newRow("rows not a list") << QByteArray(R"({"a":1})");
        // Sent as a null under "rows"; the key itself is still in the body.
        QTest::newRow("rows missing") << QByteArray("null");
        QTest::newRow("a row that is no object") << (QByteArray("[") + ok + ",\"房租\"]");
        QTest::newRow("no category") << QByteArray(
            R"([{"is_expense":1,"subject_code":"504","counter_subject_code":"101"}])");
        QTest::newRow("blank category") << QByteArray(
            R"([{"category":"  ","is_expense":1,"subject_code":"504","counter_subject_code":"101"}])");
        QTest::newRow("category a number") << QByteArray(
            R"([{"category":5,"is_expense":1,"subject_code":"504","counter_subject_code":"101"}])");
        QTest::newRow("direction missing")
            << QByteArray(R"([{"category":"房租","subject_code":"504","counter_subject_code":"101"}])");
        QTest::newRow("direction as text") << QByteArray(
            R"([{"category":"房租","is_expense":"1","subject_code":"504","counter_subject_code":"101"}])");
        QTest::newRow("direction 2") << QByteArray(
            R"([{"category":"房租","is_expense":2,"subject_code":"504","counter_subject_code":"101"}])");
        QTest::newRow("subject missing")
            << QByteArray(R"([{"category":"房租","is_expense":1,"counter_subject_code":"101"}])");
        QTest::newRow("subject as number") << QByteArray(
            R"([{"category":"房租","is_expense":1,"subject_code":504,"counter_subject_code":"101"}])");
        QTest::newRow("subject not in the chart") << QByteArray(
            R"([{"category":"房租","is_expense":1,"subject_code":"599","counter_subject_code":"101"}])");
        // 01 is a real subject, but of the simple chart. The codes are checked against the chart
        // of the ledger being saved, which here has 101.
        QTest::newRow("counter subject of the simple chart") << QByteArray(
            R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"01"}])");
        QTest::newRow("auto_post as text") << QByteArray(
            R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":"1"}])");
        QTest::newRow("unknown tax kind") << QByteArray(
            R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","tax_deductibility":"auto"}])");
        QTest::newRow("tax kind as number") << QByteArray(
            R"([{"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","tax_deductibility":1}])");
    }
    // Reads the map before and after the refused save, since the refusal must leave the stored
    // rows as they were.
    void malformedMapsAreRefused() {
        QFETCH(QByteArray, rows);
        const Json before = awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, full())).list();
        // With an empty map the comparison at the end could not tell a kept map from a wiped one.
        QVERIFY(!before.empty());
        const AcctResult refused = saveMap(full(), Json::parse(rows.toStdString()));
        QVERIFY(!refused.success());
        QCOMPARE(refused.code(), qint64(codes::kInvalidInput));
        QCOMPARE(awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, full())).list(), before);
    }

    // The rows come back by position. Here is_system is a boolean while is_expense stays 0 or 1,
    // so the two cannot be compared in the same way.
    void registerMapOfThirdTierBooks() {
        const AcctResult result =
            awaitTask(AcctService::categoryBookMap(kAcctReadsE2ePhone, ledger_["三档"]));
        QVERIFY(result.success());
        QCOMPARE(result.list(), Json::parse(R"([
            {"category":"进货","is_expense":1,"is_system":true,"book":"进货销货登记簿"},
            {"category":"货款","is_expense":0,"is_system":true,"book":"收支凭证粘贴簿"},
            {"category":"杂项","is_expense":1,"is_system":false,"book":""}
        ])"));
        // The direction is part of the key: 货款 has a register as income, and the same name asked
        // for as an expense gives an empty text.
        QCOMPARE(acctBookForCategory(result.list(), QStringLiteral("货款"), false),
                 QStringLiteral("收支凭证粘贴簿"));
        QCOMPARE(acctBookForCategory(result.list(), QStringLiteral("货款"), true), QString());
        // A ledger with double-entry books has no register map, which is an empty list and not an
        // error.
        QCOMPARE(awaitTask(AcctService::categoryBookMap(kAcctReadsE2ePhone, full())).list(), Json::array());
    }

    // The total counts all vouchers that match the filter, not those on the page: the page past
    // the end is empty and still reports 25.
    void voucherPages_data() {
        QTest::addColumn<int>("year");  // 0: not sent
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("numbers");
        // Both ends are included, so range(11, 20) gives ten numbers.
        const auto range = [](int from, int to) {
            QList<int> numbers;
            for (int n = from; n <= to; ++n) numbers.append(n);
            return numbers;
        };
        QTest::newRow("first page by default") << 0 << 0 << "" << 1 << 20 << 25 << range(1, 20);
        QTest::newRow("second page of ten") << 0 << 0 << "" << 2 << 10 << 25 << range(11, 20);
        QTest::newRow("last page is short") << 0 << 0 << "" << 3 << 10 << 25 << range(21, 25);
        QTest::newRow("past the end") << 0 << 0 << "" << 4 << 10 << 25 << QList<int>();
        QTest::newRow("one month") << 2026 << 2 << "" << 1 << 20 << 10 << range(11, 20);
        // Posted are the multiples of five, 5 to 25, which makes five in the whole year.
        QTest::newRow("posted") << 2026 << 0 << "POSTED" << 1 << 20 << 5 << QList<int>{5, 10, 15, 20, 25};
        // A month can be asked for without a year, and the case of the status does not matter. Of
        // March's 21 to 25 only 25 is posted.
        QTest::newRow("posted in March, lower case") << 0 << 3 << "posted" << 1 << 20 << 1 << QList<int>{25};
        QTest::newRow("another year") << 2025 << 0 << "" << 1 << 20 << 0 << QList<int>();
    }
    void voucherPages() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, status);
        QFETCH(int, page);
        QFETCH(int, limit);
        QFETCH(int, total);
        QFETCH(QList<int>, numbers);
        AcctVoucherQuery query{.status = status, .page = page, .limit = limit};
        // Left unset for 0, so that the request goes out without the filter and not with a year 0.
        if (year) query.year = year;
        if (month) query.month = month;
        const AcctResult result = awaitTask(AcctService::vouchers(kAcctReadsE2ePhone, full(), query));
        QVERIFY2(result.success(), qPrintable(result.message()));
        QCOMPARE(keysOf(result.data()), QStringList({"list", "total"}));
        QCOMPARE(result.data()["total"], Json(total));
        QList<int> read;
        for (const Json& row : result.list()) {
            QCOMPARE(keysOf(row), QStringList({"id", "voucher_no", "voucher_date", "status",
                                               "source_record_id", "summary", "source", "amount", "attachments_count"}));
            QCOMPARE(row["attachments_count"], Json(0));
            QVERIFY(row["id"].is_number_integer());
            // Skips the two characters 记- and reads the rest as a number: 记-0012 gives 12.
            const int n = json::text(row, "voucher_no").mid(2).toInt();
            read.append(n);
            // An odd voucher has no source record, and the reply says so with null instead of 0 or
            // a missing key.
            QCOMPARE(row["source_record_id"], n % 2 == 0 ? Json(9000 + n) : Json());
            QCOMPARE(json::text(row, "summary"), QStringLiteral("凭证 %1").arg(n));
        }
        // Only the expected numbers are sorted. The read ones stay in the order of the reply, so
        // the page itself has to be ascending although the vouchers were inserted the other way
        // round.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(read, numbers);
    }

    // Each case adds one bad value to an otherwise valid query. Values out of range are refused,
    // not brought back into range: neither page 0 nor a limit of 100000 is adjusted silently.
    void voucherQueryRefusals_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("page 0") << "page"
                                << "0";
        QTest::newRow("page not a number") << "page"
                                           << "two";
        QTest::newRow("limit 0") << "limit"
                                 << "0";
        QTest::newRow("limit beyond the cap") << "limit"
                                              << "100000";
        QTest::newRow("month 13") << "month"
                                  << "13";
        QTest::newRow("year as text") << "year"
                                      << "今年";
    }
    void voucherQueryRefusals() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Goes through rawGet because the typed query holds numbers and could not carry a text
        // such as "two" for the page.
        const AcctResult result = awaitTask(AcctService::rawGet(
            QStringLiteral("/mosstally/api/acct/vouchers"),
            {{"phone", kAcctReadsE2ePhone}, {"ledger_id", QString::number(full())}, {key, value}}));
        QVERIFY(!result.success());
        QCOMPARE(result.code(), qint64(codes::kInvalidInput));
    }

    // Every route but the set-up's reads needs compliant books switched on; those need a
    // registered ledger.
    void routesNeedCompliantBooks_data() {
        QTest::addColumn<QString>("ledger");
        QTest::newRow("never registered") << "店铺";
        QTest::newRow("switched off") << "停用";
    }
    // Collects the answers of the routes and checks them alike, so a route that is added needs
    // only one more entry in the list. The ledgers belong to the caller, which leaves the state of
    // their books as the only reason to refuse.
    void routesNeedCompliantBooks() {
        QFETCH(QString, ledger);
        const qint64 id = ledger_.value(ledger);
        // The empty list of rows is well formed, so the save is refused for the ledger's state and
        // not for its content.
        QList<AcctResult> results{awaitTask(AcctService::categoryMap(kAcctReadsE2ePhone, id)),
                                  awaitTask(AcctService::categoryBookMap(kAcctReadsE2ePhone, id)),
                                  awaitTask(AcctService::vouchers(kAcctReadsE2ePhone, id)),
                                  saveMap(id, Json::array())};
        const AcctResult subjects = awaitTask(AcctService::subjects(kAcctReadsE2ePhone, id));
        // The chart can still be read once the books are switched off, as long as the ledger was
        // registered. For the ledger that never was, it joins the refused routes.
        if (ledger == u"停用") {
            QVERIFY(subjects.success());
        } else {
            results.append(subjects);
        }
        for (const AcctResult& result : results) {
            QVERIFY2(!result.success(), qPrintable(QString::fromUtf8(json::dumpBytes(result.data()))));
            QCOMPARE(result.code(), qint64(codes::kAcctNotEnabled));
            QVERIFY(!result.message().isEmpty());
        }
    }

    // Another user's phone (403, 2003) or ledger (3507) is refused by every route, and so is a
    // ledger id that is missing or no integer (2003).
    void foreignPhonesAndLedgersAreRefused_data() {
        // The phone is judged before the ledger: a foreign phone gives kInvalidInput even together
        // with that user's own ledger. An integer that names no ledger of the caller, 0 included,
        // is not found, whereas a missing or non-numeric id is invalid.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("ledgerId");  // "full", "other" or the text sent
        QTest::addColumn<int>("code");
        QTest::newRow("another user's phone") << kAcctReadsE2eOtherPhone << "full" << codes::kInvalidInput;
        QTest::newRow("another user's phone and ledger")
            << kAcctReadsE2eOtherPhone << "other" << codes::kInvalidInput;
        QTest::newRow("another user's ledger") << kAcctReadsE2ePhone << "other" << codes::kLedgerNotFound;
        QTest::newRow("a ledger nobody has") << kAcctReadsE2ePhone << "999999" << codes::kLedgerNotFound;
        QTest::newRow("ledger 0") << kAcctReadsE2ePhone << "0" << codes::kLedgerNotFound;
        QTest::newRow("no ledger id") << kAcctReadsE2ePhone << "" << codes::kInvalidInput;
        QTest::newRow("ledger id as text") << kAcctReadsE2ePhone << "abc" << codes::kInvalidInput;
        QTest::newRow("no phone") << ""
                                  << "full" << codes::kInvalidInput;
    }
    void foreignPhonesAndLedgersAreRefused() {
        QFETCH(QString, phone);
        QFETCH(QString, ledgerId);
        QFETCH(int, code);
        // "full" and "other" stand for ids the database assigned during the set-up; other texts go
        // out as they are.
        const QString id = ledgerId == u"full"    ? QString::number(full())
                           : ledgerId == u"other" ? QString::number(otherLedger_)
                                                  : ledgerId;
        AcctQuery query;
        // An empty value leaves the parameter out altogether, which is not the same request as one
        // with an empty parameter.
        if (!phone.isEmpty()) query.append({QStringLiteral("phone"), phone});
        if (!id.isEmpty()) query.append({QStringLiteral("ledger_id"), id});
        for (const char* endpoint :
             {"profile", "subjects", "category-map", "category-book-map", "vouchers"}) {
            const AcctResult result = awaitTask(AcctService::rawGet(
                QStringLiteral("/mosstally/api/acct/") + QString::fromLatin1(endpoint), query));
            // The endpoint is given as the failure text, since five routes share these checks and
            // the data row alone would not tell which one failed.
            QVERIFY2(!result.success(), endpoint);
            QVERIFY2(result.code() == code,
                     qPrintable(QStringLiteral("%1: %2").arg(endpoint).arg(result.code())));
            // A refusal must carry no data, so nothing about a foreign ledger gets out with the
            // error.
            QVERIFY2(result.data().empty(), endpoint);
        }

        // The same cases again for the route that writes, which takes its scope from the body
        // instead of the query.
        Json body = Json::object();
        if (!phone.isEmpty()) body["phone"] = json::str(phone);
        bool isNumber = false;
        const qint64 number = id.toLongLong(&isNumber);
        // Numeric ids go out as JSON numbers, because this route refuses text even for a valid id;
        // only "abc" is sent as text, and an empty id leaves the key out.
        if (isNumber)
            body["ledger_id"] = number;
        else if (!id.isEmpty())
            body["ledger_id"] = json::str(id);
        // A well-formed empty map, so that phone and ledger remain the only grounds for the
        // refusal.
        body["rows"] = Json::array();
        const AcctResult save = awaitTask(AcctService::saveCategoryMap(body));
        QVERIFY(!save.success());
        QCOMPARE(save.code(), qint64(code));
        // The other user's map is untouched, and nothing of theirs was read.
        QCOMPARE(
            service_
                .queryValue(QStringLiteral("SELECT COUNT(*) FROM acct_category_maps WHERE ledger_id = ?"),
                            {otherLedger_})
                .toInt(),
            0);
    }

    // A ledger id sent as text in a body is malformed, even when it names the caller's ledger.
    void bodyLedgerIdMustBeANumber() {
        // The 0 is only there to be replaced on the next line by the caller's own ledger id as
        // text, which leaves the type as the one thing wrong with the body.
        Json body = acctReadsE2eScopeBody(kAcctReadsE2ePhone, 0);
        body["ledger_id"] = json::str(QString::number(full()));
        body["rows"] = Json::array();
        const AcctResult result = awaitTask(AcctService::saveCategoryMap(body));
        QCOMPARE(result.code(), qint64(codes::kInvalidInput));
    }
};

MOSS_TEST(TestAcctReadsE2e, e2e)
#include "test_acct_reads_e2e.moc"
