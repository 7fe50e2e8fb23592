/*
 * Posts recognised text to the recognition route of an in-process service and checks the rows or
 * the refusal that come back. Nearly every test starts from one sample payment page, wrapped by
 * body() and sent by recognize(), and varies the ledger, the categories or a single field. The
 * category is what changes between the successful cases: it depends on the ledger named and on the
 * categories the user has added to it, so these must be added before the text is sent. Service and
 * user are made anew for every test and data row.
 */
#include "base/result_codes.h"
#include "service/ledger/ledger_api.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The text form of "/mosstally/ai/recognize" in process: text recognised on the device read by the
// bill reader, the ledger named by name or id, the ledger's own categories taking the row, and the
// refusals. The picture form runs against the started service (TestServiceRecognition).
class TestRecognizeRoutes : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    const QString path_ = u"/mosstally/ai/recognize"_s;
    // One page with a merchant, an amount and a date. It is read as a single row of 36.5 for 全家便利店
    // on 2026-02-03, with 购物 as its category when no category of the user's own fits.
    const QString page_ = u"支付成功\n全家便利店\n实付款 ¥36.50\n2026-02-03 09:05"_s;

    // Without a ledger the key is left out of the body altogether, which is how a request that
    // names no ledger is made.
    Json body(const QString& text, std::optional<QString> ledger = std::nullopt,
              const QString& type = u"personal"_s) {
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        b["text"] = json::str(text);
        if (ledger) b["ledger"] = json::str(*ledger);
        b["ledger_type"] = json::str(type);
        return b;
    }
    // An empty token means the test user's own, so this helper cannot send a request with no
    // token.
    ServiceReply recognize(const Json& b, const QString& token = QString()) {
        return service_->post(path_, b, token.isEmpty() ? user_.token : token);
    }
    // Adds an expense category to the 私人 ledger, the kind that the sample payment needs in order
    // to match.
    void addCategory(const QString& name) {
        const ServiceReply added = service_->post(u"/mosstally/category/add"_s,
                                                  Json{{"phone", json::str(user_.phone)},
                                                       {"name", json::str(name)},
                                                       {"type", "expense"},
                                                       {"ledger", "私人"}},
                                                  user_.token);
        QCOMPARE(added.code(), codes::kOk);
    }

private slots:
    void init() {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000031"_s);
    }
    void cleanup() { service_.reset(); }

    void textIsReadIntoRows() {
        const ServiceReply r = recognize(body(page_, u"私人"_s));
        QCOMPARE(r.code(), codes::kOk);
        QCOMPARE(r.data()["is_ai"], Json(false));
        const Json& items = r.data()["items"];
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0]["amount"], Json(36.5));
        QCOMPARE(json::text(items[0], "description"), u"全家便利店"_s);
        QCOMPARE(json::text(items[0], "record_date"), u"2026-02-03"_s);
        // The named ledger is a personal one, so the row's category is the personal suggestion.
        QCOMPARE(json::text(items[0], "category"), json::text(items[0], "category_private"));
        QCOMPARE(json::text(items[0], "category"), u"购物"_s);
    }

    // The ledger's own category that the merchant names takes the row; the other kind's suggestion
    // stays the reader's.
    void ownCategoryOfTheLedgerTakesTheRow() {
        // The new name is the beginning of the merchant 全家便利店, which is what lets it displace 购物.
        addCategory(u"全家"_s);
        const ServiceReply mapped = recognize(body(page_, u"私人"_s));
        QCOMPARE(mapped.code(), codes::kOk);
        const Json& item = mapped.data()["items"][0];
        QCOMPARE(json::text(item, "category"), u"全家"_s);
        QCOMPARE(json::text(item, "category_private"), u"全家"_s);
        QVERIFY(json::text(item, "category_business") != u"全家"_s);
        // Without a ledger nothing is mapped.
        const ServiceReply plain = recognize(body(page_));
        // The added category still exists, but ledger_type alone does not lead to a ledger, so the
        // reader's own suggestion stands.
        QCOMPARE(json::text(plain.data()["items"][0], "category"), u"购物"_s);
        // The same ledger by id.
        Json byId = body(page_);
        // body() was called without a name, so the id is all that points to the ledger. The lookup
        // result is dereferenced unchecked and relies on the new user already having a 私人 ledger.
        byId["ledger_id"] = *ledgers::ownIdByName(service_->db(), user_.id, u"私人"_s);
        QCOMPARE(json::text(recognize(byId).data()["items"][0], "category"), u"全家"_s);
    }

    // A business ledger answers with its business category, whatever ledger_type says.
    void businessLedgerGivesTheBusinessCategory() {
        // The type sent contradicts the ledger on purpose. The test creates no ledger, so it
        // relies on a new user already having 个体户.
        const ServiceReply r = recognize(body(page_, u"个体户"_s, u"personal"_s));
        QCOMPARE(r.code(), codes::kOk);
        const Json& item = r.data()["items"][0];
        QCOMPARE(json::text(item, "category"), json::text(item, "category_business"));
    }

    void textWithoutAmountAnswersNoRows() {
        // Text with no amount in it is a success with an empty array, not a refusal.
        const ServiceReply r = recognize(body(u"你好\n今天天气不错"_s, u"私人"_s));
        QCOMPARE(r.code(), codes::kOk);
        QCOMPARE(r.data()["items"], Json::array());
        QCOMPARE(r.data()["is_ai"], Json(false));
    }

    // Ledger and length refusals come with status 200 and are told apart by the code in the body;
    // a malformed request gives 400, and a phone that is not the caller's gives 403.
    void refusals_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown ledger") << u"ledger"_s << 200 << 3507;
        // The answer is the same as for a ledger that does not exist, so it does not tell the
        // caller that the id belongs to someone else.
        QTest::newRow("another user's ledger id") << u"foreign id"_s << 200 << 3507;
        QTest::newRow("text too long") << u"long"_s << 200 << 2003;
        QTest::newRow("no text") << u"no text"_s << 400 << 2003;
        QTest::newRow("text not a string") << u"number text"_s << 400 << 2003;
        QTest::newRow("ledger type") << u"type"_s << 400 << 2003;
        QTest::newRow("another phone") << u"phone"_s << 403 << 2003;
    }
    void refusals() {
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(int, code);
        const ServiceHarness::User other = service_->addUser(u"13800000032"_s);
        // The body starts out valid and each row changes one field, so the refusal can be put down
        // to that change. In the foreign id row the valid ledger name stays in the body, which
        // shows that the name does not rescue a wrong id.
        Json b = body(page_, u"私人"_s);
        if (change == u"ledger") b["ledger"] = "不存在的账本";
        if (change == u"foreign id")
            b["ledger_id"] = *ledgers::ownIdByName(service_->db(), other.id, u"私人"_s);
        // 65,537 letters, one more than 64 × 1024.
        if (change == u"long") b["text"] = json::str(QString(64 * 1024 + 1, u'a'));
        if (change == u"no text") b.erase("text");
        if (change == u"number text") b["text"] = 12;
        if (change == u"type") b["ledger_type"] = "family";
        // The token is still the test user's, so phone and token name different users.
        if (change == u"phone") b["phone"] = json::str(other.phone);
        const ServiceReply r = recognize(b);
        QCOMPARE(r.status, status);
        QCOMPARE(r.code(), code);
    }
};

MOSS_TEST(TestRecognizeRoutes, unit)
#include "test_recognize_routes.moc"
