/*
 * Runs the category map routes against an in-process service, with a fresh environment, user and
 * ledger for each test. Requests go through one helper that adds the user's phone and the ledger
 * id; results are read back through the map routes and, where a test checks the trail, from the
 * audit table. The rule table calls the judge directly, while the suggestion tests send the same
 * kind of input through the route and check what is stored. The tests share the ledger's profile
 * as a switch: its book type and enabled flag decide which requests are refused, so a test sets it
 * before the calls that depend on it.
 */
#include "base/ledger_categories.h"
#include "base/result_codes.h"
#include "service/acct/engine/category_judge.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// The category map's routes in process: the rule-based suggestion (deciding, asking, applying) and
// the save that keeps the judge's marks only on rows left as the judge made them.
class TestAcctMappingRoutes : public QObject {
    Q_OBJECT

private:
    // Declared before the service, so that even without cleanup() the service is destroyed first:
    // members go in reverse order of declaration.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    // Set anew by init() for each test; the helpers below put it into each request and query.
    qint64 ledger_ = 0;

    // Valid between init() and cleanup(), since it dereferences the optional service without a
    // check.
    Database& db() { return service_->db(); }

    // Sends a request for the current user and ledger. The two common fields are set first and the
    // body is copied over them key by key, so a body with its own "ledger_id" would replace the
    // default.
    ServiceReply post(const char* path, Json body) {
        Json ordered = Json::object();
        ordered["phone"] = json::str(user_.phone);
        ordered["ledger_id"] = ledger_;
        for (auto it = body.begin(); it != body.end(); ++it) ordered[it.key()] = it.value();
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), ordered,
                              user_.token);
    }
    // An empty clarifications array is the first round. Later rounds pass objects with "question"
    // and "answer", and their number matters to the judge as well as their text.
    ServiceReply suggest(const QString& category, bool isExpense, bool apply,
                         Json clarifications = Json::array()) {
        return post("category-map/ai-suggest", Json{{"category", json::str(category)},
                                                    {"is_expense", isExpense},
                                                    {"apply", apply},
                                                    {"clarifications", std::move(clarifications)}});
    }
    // Reads the stored map through the GET route rather than from the table, so the checks see the
    // values as a client gets them. The list is returned by value because the reply it comes from
    // is a temporary.
    Json mapRows() {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        return service_
            ->get(u"/mosstally/api/acct/category-map?"_s + q.toString(QUrl::FullyEncoded), user_.token)
            .data()["list"];
    }
    // INSERT OR REPLACE removes a conflicting row before it inserts, so any column not named here
    // falls back to its default instead of keeping its former value.
    void setProfile(const char* bookType, bool enabled = true) {
        db().run(QStringLiteral(
                     "INSERT OR REPLACE INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, ?)"),
                 {ledger_, QString::fromLatin1(bookType), enabled ? 1 : 0});
    }
    // Gives each entry as "target detail" in the order written, so last() is the newest one. An
    // entry with an empty target starts with a space, which the expected text for the book map
    // save relies on.
    QStringList audit(const char* action) {
        QSqlQuery q =
            db().run(QStringLiteral("SELECT target_id, detail FROM acct_audit_logs WHERE ledger_id = ? AND "
                                    "action = ? ORDER BY id"),
                     {ledger_, QString::fromLatin1(action)});
        QStringList rows;
        while (q.next()) rows.append(q.value(0).toString() + u' ' + q.value(1).toString());
        return rows;
    }

private slots:
    // Qt Test calls this before each test function and again before each row of a data table, so
    // no test sees rows stored by another.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace();
        // A failed check returns from init() at once, before the helpers below would use a service
        // that did not open.
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        // The full book type's chart must stand in the ledger before the tests that post codes
        // such as 504, 101 and 151.
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
    }
    // Undoes init() in reverse: the service goes while its environment still exists.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // The keyword table by book type, with the direction defaults after two rounds.
    void judgeTable_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isExpense");
        // One entry for each round already answered; an empty list is the first request.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("decided");  // source debit/credit kind, or "?" for a question
        // The enum travels through the table as an int, which needs no metatype of its own, and
        // judgeTable() casts it back.
        const int full = int(accounting::BookType::full);
        const int simple = int(accounting::BookType::simple);
        QTest::newRow("rent") << full << "店铺房租" << true << QStringList() << "seed 504/101 deductible";
        QTest::newRow("purchase") << full << "采购面粉" << true << QStringList() << "seed 121/101 no_impact";
        QTest::newRow("fine") << full << "交通罚款" << true << QStringList() << "seed 521/101 non_deductible";
        QTest::newRow("entertainment")
            << full << "客户招待" << true << QStringList() << "seed 504/101 limited";
        QTest::newRow("taxes") << full << "附加税" << true << QStringList() << "seed 503/101 deductible";
        QTest::newRow("sales") << full << "零售收入" << false << QStringList() << "seed 102/501 no_impact";
        QTest::newRow("interest") << full << "存款利息" << false << QStringList() << "seed 102/511 no_impact";
        QTest::newRow("simple rent") << simple << "房租" << true << QStringList() << "seed 32/01 deductible";
        QTest::newRow("simple sales")
            << simple << "销售收入" << false << QStringList() << "seed 01/31 no_impact";
        // The same category runs through three rows: without an answer it asks, "as a fixed asset"
        // debits 151 with no tax effect, and "as a daily expense" debits 504 as deductible. The
        // answer alone moves the decision.
        QTest::newRow("equipment asks") << full << "购买设备" << true << QStringList() << "?";
        QTest::newRow("equipment as asset")
            << full << "购买设备" << true << QStringList({"是，作为固定资产"}) << "seed 151/101 no_impact";
        QTest::newRow("equipment as expense")
            << full << "购买设备" << true << QStringList({"否，作为日常经营费用"})
            << "seed 504/101 deductible";
        QTest::newRow("unknown asks") << full << "杂七杂八" << true << QStringList() << "?";
        QTest::newRow("unknown, unplaced answer asks again")
            << full << "杂七杂八" << true << QStringList({"说不清"}) << "?";
        // The second unplaced answer ends the asking. With one answer the row above still gets a
        // question; with two the decision comes from the direction's default, marked "default"
        // instead of "seed".
        QTest::newRow("two rounds give the default")
            << full << "杂七杂八" << true << QStringList({"说不清", "还是说不清"})
            << "default 504/101 deductible";
        // The answers are meaningless on purpose: it is their count that brings the default. For
        // income the sides turn, with 01 debited and 31 credited.
        QTest::newRow("income default")
            << simple << "杂项" << false << QStringList({"a", "b"}) << "default 01/31 no_impact";
    }
    // Checks one row either as a question or as a decision. A question must come alone and offer
    // options; a decision is folded into one string for comparison.
    void judgeTable() {
        QFETCH(int, type);
        QFETCH(QString, category);
        QFETCH(bool, isExpense);
        QFETCH(QStringList, answers);
        QFETCH(QString, decided);
        std::vector<accounting::JudgeAnswer> given;
        // Each answer gets the same dummy question text, so the rows differ in their answers and
        // not in what was asked.
        for (const QString& answer : answers) given.push_back({u"问"_s, answer});
        const accounting::JudgeOutcome outcome =
            accounting::judgeCategory(accounting::BookType(type), category, isExpense, given);
        // Returning here keeps the code below from dereferencing a decision that is absent.
        if (decided == u"?") {
            QVERIFY(!outcome.decision);
            QCOMPARE(outcome.questions.size(), size_t(1));
            QVERIFY(!outcome.questions[0].options.isEmpty());
            return;
        }
        QVERIFY(outcome.decision);
        const accounting::JudgeDecision& d = *outcome.decision;
        // Joined in the table's form, for example "seed" + "504" + "101" + "deductible" gives
        // "seed 504/101 deductible", so a failure shows all four fields at once.
        QCOMPARE(d.source + u' ' + d.debitCode + u'/' + d.creditCode + u' ' + d.taxDeductibility, decided);
        QVERIFY(!d.reason.isEmpty());
    }

    // Three calls with the same category: a trial that stores nothing, an applied one that adds a
    // row, and a repeat that replaces it. The map therefore holds one, two and again two rows.
    void suggestionDecidesAndApplies() {
        // Another row of the map stays.
        QCOMPARE(post("category-map/save", Json::parse(R"({"rows":[{"category":"工资","is_expense":1,
            "subject_code":"504","counter_subject_code":"101","auto_post":0,"tax_deductibility":""}]})"))
                     .code(),
                 codes::kOk);
        // With apply false the full decision comes back, yet the map still has just the row saved
        // above.
        const ServiceReply known = suggest(u"店铺房租"_s, true, false);
        QCOMPARE(known.code(), codes::kOk);
        const Json& data = known.data();
        QCOMPARE(data["status"], "seed");
        QCOMPARE(data["acct_mapping_source"], "seed");
        QCOMPARE(data["applied"], false);
        QCOMPARE(data["acct_mapping"]["debit_subject"], Json::parse(R"({"code":"504","name":"营业费用"})"));
        QCOMPARE(data["acct_mapping"]["credit_subject"]["code"], "101");
        QCOMPARE(data["acct_mapping"]["is_ai"], false);
        QCOMPARE(data["acct_mapping"]["ai_source"], "rules");
        QVERIFY(data["acct_mapping"]["basis"].is_array() && !data["acct_mapping"]["basis"].empty());
        QCOMPARE(mapRows().size(), size_t(1));

        const ServiceReply applied = suggest(u"店铺房租"_s, true, true);
        QCOMPARE(applied.data()["applied"], true);
        const Json rows = mapRows();
        QCOMPARE(rows.size(), size_t(2));
        // The earlier row keeps its place and the applied one follows it, so the positions checked
        // here depend on the save coming first.
        QCOMPARE(rows[0]["category"], "工资");
        QCOMPARE(rows[1]["category"], "店铺房租");
        QCOMPARE(rows[1]["subject_code"], "504");
        QCOMPARE(rows[1]["tax_deductibility"], "deductible");
        // The flag is the number 0 in a stored row but the boolean false in the suggestion's
        // reply. A rule's row has a reason and a basis, while its confidence stays null.
        QCOMPARE(rows[1]["is_ai"], 0);
        QCOMPARE(rows[1]["ai_source"], "rules");
        QVERIFY(!json::text(rows[1], "ai_reason").isEmpty());
        QVERIFY(rows[1]["ai_confidence"].is_null());
        QVERIFY(rows[1]["ai_basis"].is_array());
        // Applied again: the row is replaced, not doubled.
        suggest(u"店铺房租"_s, true, true);
        QCOMPARE(mapRows().size(), size_t(2));
        QCOMPARE(audit("CATEGORY_MAP_AI_SUGGEST").last(),
                 u"店铺房租 source=seed;applied=true;clarifications=0"_s);
    }

    // Goes through both rounds with apply set. The first can only ask, so it reports applied as
    // false and leaves the map empty; the second decides and stores.
    void suggestionAsksThenDecides() {
        const ServiceReply asked = suggest(u"购买设备"_s, true, true);
        QCOMPARE(asked.code(), codes::kOk);
        QCOMPARE(asked.data()["status"], "need_more_info");
        QCOMPARE(asked.data()["acct_mapping_source"], "need_more_info");
        QCOMPARE(asked.data()["applied"], false);
        const Json& question = asked.data()["questions"][0];
        QVERIFY(question.contains("key") && question.contains("reason"));
        QCOMPARE(question["options"].size(), size_t(2));
        QVERIFY(mapRows().empty());

        // Echoes the question and picks its first option, which the judge places as a fixed asset,
        // hence 151 below. Reordering the options would change the expected subject.
        const Json answers =
            Json::array({Json{{"question", question["question"]}, {"answer", question["options"][0]}}});
        const ServiceReply decided = suggest(u"购买设备"_s, true, true, answers);
        QCOMPARE(decided.data()["status"], "seed");
        QCOMPARE(decided.data()["acct_mapping"]["subject_code"], "151");
        QCOMPARE(mapRows()[0]["subject_code"], "151");
        // The count is that of the answers sent with this request, here one.
        QCOMPARE(audit("CATEGORY_MAP_AI_SUGGEST").last(),
                 u"购买设备 source=seed;applied=true;clarifications=1"_s);
    }

    // A category of spaces counts as empty. The other two refusals share one code: a BASIC profile
    // is refused even when enabled, and a FULL one when it is disabled.
    void suggestionRefusals() {
        QCOMPARE(suggest(u"  "_s, true, false).code(), codes::kInvalidInput);
        setProfile("BASIC");
        QCOMPARE(suggest(u"房租"_s, true, false).code(), codes::kAcctNotEnabled);
        setProfile("FULL", false);
        QCOMPARE(suggest(u"房租"_s, true, false).code(), codes::kAcctNotEnabled);
    }

    // A manual save keeps the marks of rows left unchanged and clears those of changed rows.
    void manualSaveClearsChangedMarks() {
        // Written straight to the table because the rows need is_ai 1 and a confidence, which a
        // rule-based suggestion stores as 0 and null.
        db().run(QStringLiteral(
                     "INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                     "subject_code, counter_subject_code, is_ai, ai_source, ai_reason, ai_confidence, "
                     "ai_basis) VALUES (?, 0, '房租', 1, '504', '101', 1, 'ai', '理由', 0.9, '[\"甲\"]'), "
                     "(?, 1, '网费', 1, '504', '101', 1, 'ai', '理由', 0.8, '[]')"),
                 {ledger_, ledger_});
        QCOMPARE(mapRows()[0]["is_ai"], 1);
        QCOMPARE(mapRows()[0]["ai_confidence"], 0.9);
        QCOMPARE(mapRows()[0]["ai_basis"], Json::array({"甲"}));
        // The first row differs from the stored one in its tax treatment alone, which does not
        // count as a change of the judge's mapping. The second moves its counter subject from 101
        // to 102, which does.
        const ServiceReply saved = post("category-map/save", Json::parse(R"({"rows":[
            {"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101","auto_post":0,
             "tax_deductibility":"limited"},
            {"category":"网费","is_expense":1,"subject_code":"504","counter_subject_code":"102","auto_post":0,
             "tax_deductibility":""}]})"));
        QCOMPARE(saved.code(), codes::kOk);
        const Json rows = mapRows();
        QCOMPARE(rows[0]["is_ai"], 1);
        QCOMPARE(rows[0]["ai_reason"], "理由");
        QCOMPARE(rows[0]["tax_deductibility"], "limited");
        // Cleared marks have fixed empty forms: 0, an empty string, null for the confidence and an
        // empty array for the basis.
        QCOMPARE(rows[1]["is_ai"], 0);
        QCOMPARE(rows[1]["ai_source"], "");
        QVERIFY(rows[1]["ai_confidence"].is_null());
        QCOMPARE(rows[1]["ai_basis"], Json::array());
    }

    // A row is identified by its category and direction. The second copy names another counter
    // subject, and the pair is still refused as a repeat.
    void mapSaveRefusesARepeatedRow() {
        const char* row =
            R"({"category":"房租","is_expense":1,"subject_code":"504","counter_subject_code":"101"})";
        QCOMPARE(post("category-map/save", Json{{"rows", Json::array({Json::parse(row)})}}).code(),
                 codes::kOk);
        Json twice = Json::array({Json::parse(row), Json::parse(row)});
        twice[1]["counter_subject_code"] = "102";
        const ServiceReply refused = post("category-map/save", Json{{"rows", twice}});
        QCOMPARE(refused.code(), codes::kInvalidInput);
        // The refusal is carried by the result code in the body; the HTTP status stays 200.
        QCOMPARE(refused.status, 200);
        QVERIFY(refused.message().contains(u"房租"_s));
        // The row from the first save is still there, so the refused request neither added to the
        // map nor emptied it.
        QCOMPARE(mapRows().size(), size_t(1));
        // The same name in the other direction is another row.
        twice[1]["is_expense"] = 0;
        QCOMPARE(post("category-map/save", Json{{"rows", twice}}).code(), codes::kOk);
    }

    // The register map of third-tier books: seeded on first read (presets as system rows, the
    // ledger's own categories after them), a later category by the same rule, and the whole save.
    void bookMapSeedsAddsAndSaves() {
        // Both categories must exist before the first read of the book map, as that read does the
        // seeding.
        db().run(
            QStringLiteral("INSERT INTO categories (user_id, ledger_id, name, type, is_system, created_at) "
                           "VALUES (?, ?, '批发进货', 'expense', 0, ''), (?, ?, '打印', 'expense', 0, '')"),
            {user_.id, ledger_, user_.id, ledger_});
        setProfile("BASIC");
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        // Queries the route on each call, so the repeated reads below also show that reading does
        // not seed twice.
        const auto bookRows = [&] {
            return service_
                ->get(u"/mosstally/api/acct/category-book-map?"_s + q.toString(QUrl::FullyEncoded),
                      user_.token)
                .data()["list"];
        };
        Json rows = bookRows();
        // Counted from the shared preset lists, so the test follows them when they grow. The
        // ledger's own two rows then start at index presets.
        const size_t presets = businessExpenseCategories.size() + businessIncomeCategories.size();
        QCOMPARE(rows.size(), presets + 2);
        QCOMPARE(rows[0]["is_system"], true);
        QCOMPARE(rows[presets]["category"], "批发进货");
        QCOMPARE(rows[presets]["is_system"], false);
        // The book follows from the name: the wholesale purchase goes to the goods register, while
        // printing lands in the voucher book.
        QCOMPARE(rows[presets]["book"], "进货销货登记簿");
        QCOMPARE(rows[presets + 1]["book"], "收支凭证粘贴簿");
        QCOMPARE(bookRows().size(), presets + 2);  // seeded once

        // A category added afterwards gets its row and says so.
        const ServiceReply added = service_->post(u"/mosstally/category/add"_s,
                                                  Json{{"phone", json::str(user_.phone)},
                                                       {"name", "零售货款"},
                                                       {"type", "income"},
                                                       {"ledger_id", ledger_}},
                                                  user_.token);
        QCOMPARE(added.code(), codes::kOk);
        QCOMPARE(added.data()["acct_mapping_source"], "book_map_seed");
        QCOMPARE(added.data()["acct_mapping"]["book"], "进货销货登记簿");
        rows = bookRows();
        // The new row goes to the end, and its type "income" becomes is_expense 0.
        QCOMPARE(rows.back()["category"], "零售货款");
        QCOMPARE(rows.back()["is_expense"], 0);

        // The whole map replaced in the order sent, is_system kept from the stored rows.
        Json save = Json::array({Json{{"category", "打印"}, {"is_expense", true}, {"book", "进货销货登记簿"}},
                                 Json{{"category", rows[0]["category"]}, {"is_expense", 1}, {"book", ""}},
                                 Json{{"category", "新类别"}, {"is_expense", 0}, {"book", "税控装置记录"}}});
        // The direction is sent once as true and otherwise as a number; both forms are accepted.
        // Rows not in the request are dropped, which leaves three of the whole seeded map.
        const ServiceReply saved = post("category-book-map/save", Json{{"rows", save}});
        QCOMPARE(saved.code(), codes::kOk);
        QCOMPARE(saved.data()["count"], 3);
        rows = bookRows();
        QCOMPARE(rows.size(), size_t(3));
        // The true sent for this row is read back as 1.
        QCOMPARE(
            rows[0],
            Json::parse(R"({"category":"打印","is_expense":1,"is_system":false,"book":"进货销货登记簿"})"));
        // This is the preset read at index 0 before the save. It keeps its system mark although
        // the request did not carry one, and its empty book is accepted; the unknown category
        // after it gets false.
        QCOMPARE(rows[1]["is_system"], true);
        QCOMPARE(rows[1]["book"], "");
        QCOMPARE(rows[2]["is_system"], false);
        QCOMPARE(audit("CATEGORY_MAP_SAVE").last(), u" rows=3;kind=book"_s);

        // Refusals leave the map as it is.
        for (const char* bad :
             {R"([{"category":"a","is_expense":1,"book":"账本"}])",
              R"([{"category":"a","is_expense":1,"book":""},{"category":"a","is_expense":true,"book":""}])",
              R"([{"category":"a","is_expense":"1","book":""}])", R"([{"is_expense":1,"book":""}])"}) {
            // In turn: a book name that is not accepted, one category twice where 1 and true mean
            // the same direction, a direction given as a string, and a row without a category.
            QCOMPARE(post("category-book-map/save", Json{{"rows", Json::parse(bad)}}).code(),
                     codes::kInvalidInput);
        }
        QCOMPARE(bookRows().size(), size_t(3));
        setProfile("FULL");
        QCOMPARE(post("category-book-map/save", Json{{"rows", Json::array()}}).code(), codes::kInvalidInput);
    }
};

// The class has Q_OBJECT inside a source file, so the moc output included below has to come after
// its definition.
MOSS_TEST(TestAcctMappingRoutes, unit)
#include "test_acct_mapping_routes.moc"
