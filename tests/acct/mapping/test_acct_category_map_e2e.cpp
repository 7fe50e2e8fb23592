/*
 * Runs category suggestions and a save against a started local service and checks what is stored
 * through the mapping page. The service, the sign-in and the ledger are set up once and shared,
 * while the page bed is new for each test function and pointed at that service. The steps of the
 * test depend on their order: an applied suggestion is stored, the page reads it, a manual save
 * replaces it and the page loads again.
 */
#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_category_map_wire.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_map_page.h"

#include <QListView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCategoryMapE2ePhone = u"13600000071"_s;

// With apply false the service only answers; with true it also stores a mapping it has decided.
// The direction is fixed to expense, so the lookups below must ask for expense rows too.
Json suggestBody(qint64 ledger, const QString& category, bool apply, Json clarifications = Json::array()) {
    Json body = Json::object();
    body["phone"] = json::str(kAcctCategoryMapE2ePhone);
    body["ledger_id"] = ledger;
    body["category"] = json::str(category);
    body["is_expense"] = true;
    body["apply"] = apply;
    body["clarifications"] = std::move(clarifications);
    return body;
}

}  // namespace

// The service's rule-based suggestion through the accounting client and the mapping page against
// the real local service: a known name decided, an ambiguous one asked and decided after the
// answer, the applied row shown by the page, and a manual save that clears the stored marks.
class TestAcctCategoryMapE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;

private slots:
    void initTestCase() {
        // If this check or the next fails, Qt Test runs none of the test functions, so they can
        // rely on the token and the ledger id.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctCategoryMapE2ePhone, {.straightIntoDatabase = true});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        // Reads token_ at the time of each call through the captured this.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void suggestionDecidesAsksAndApplies() {
        const AcctResult known =
            awaitTask(AcctService::suggestCategoryMap(suggestBody(ledger_, u"店铺房租"_s, false)));
        QVERIFY2(known.success(), qPrintable(known.message()));
        QCOMPARE(known.data()["status"], "seed");
        QCOMPARE(known.data()["acct_mapping"]["subject_code"], "504");
        QCOMPARE(known.data()["applied"], false);

        // apply is true, but an ambiguous name brings questions back before any mapping is
        // decided.
        const AcctResult asked =
            awaitTask(AcctService::suggestCategoryMap(suggestBody(ledger_, u"购买设备"_s, true)));
        QCOMPARE(asked.data()["status"], "need_more_info");
        // The question and its first option are taken from the reply, so their wording is not
        // fixed here. What the test does rely on is that the first option leads to subject 151.
        const Json question = asked.data()["questions"][0];
        const Json answers =
            Json::array({Json{{"question", question["question"]}, {"answer", question["options"][0]}}});
        // The whole request is sent again with the answers added.
        const AcctResult decided =
            awaitTask(AcctService::suggestCategoryMap(suggestBody(ledger_, u"购买设备"_s, true, answers)));
        QCOMPARE(decided.data()["acct_mapping"]["subject_code"], "151");
        QCOMPARE(decided.data()["applied"], true);

        // The page reads the applied row back.
        auto* page = new AcctCategoryMapPage(kAcctCategoryMapE2ePhone, ledger_, u"个体户"_s);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->map().isLoading());
        const std::optional<Json> row = acctMapRowFor(page->map().wire().rows, u"购买设备"_s, true);
        QVERIFY(row);
        QCOMPARE(json::text(*row, "subject_code"), u"151"_s);
        QCOMPARE(json::text(*row, "ai_source"), u"rules"_s);
        // A mapping decided by rules is not marked as AI, although it came from a suggestion.
        QCOMPARE((*row)["is_ai"], 0);

        // A manual save that changes the row clears its marks.
        Json saveRow = Json::object();
        // Uses 504 where the stored row has 151, so the save is a real change. The row sends no AI
        // keys; clearing the marks is left to the service.
        saveRow["category"] = "购买设备";
        saveRow["is_expense"] = 1;
        saveRow["subject_code"] = "504";
        saveRow["counter_subject_code"] = "101";
        saveRow["auto_post"] = 0;
        saveRow["tax_deductibility"] = "";
        Json body = Json::object();
        body["phone"] = json::str(kAcctCategoryMapE2ePhone);
        body["ledger_id"] = ledger_;
        body["rows"] = Json::array({saveRow});
        QVERIFY(awaitTask(AcctService::saveCategoryMap(body)).success());
        // The page still holds the rows of its first read, so it must load again before the
        // lookup.
        awaitTask(page->map().load());
        const std::optional<Json> after = acctMapRowFor(page->map().wire().rows, u"购买设备"_s, true);
        QVERIFY(after);
        QCOMPARE(json::text(*after, "ai_source"), QString());
        QCOMPARE(json::text(*after, "ai_reason"), QString());
    }
};

MOSS_GUI_TEST(TestAcctCategoryMapE2e, e2e)
#include "test_acct_category_map_e2e.moc"
