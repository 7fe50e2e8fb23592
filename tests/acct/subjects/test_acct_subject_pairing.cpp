/*
 * Checks how the pairings of account subjects are read, stored and used. Service rows are parsed
 * into a hash by code and put into a process-wide store, whose lookup prefers them and otherwise
 * falls back to the built-in table. The partner labels and the check of two opposite subjects are
 * built on those pairings, together with a chart given as JSON. One fake service lives for the
 * whole class and can hold a reply back, so the tests can look at the store while a load is still
 * running.
 */
#include "base/result_codes.h"
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_pairing_wire.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The expected query and the loaded keys below spell this number out, so they have to change along
// with it.
const QString kAcctSubjectPairingPhone = QStringLiteral("13800138000");
const QString kPairingPath = QStringLiteral("/mosstally/api/acct/subject/pairing");

// Wraps a JSON list in the envelope of a successful answer. The text is parsed here, so "[]"
// stands for a ledger without pairings of its own, which is still a success.
FakeReply pairingReply(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

// A small chart: 101 and 102 money subjects, 301 credit, 121 disabled, 151 a parent, 999 without a
// direction, 191 a custom subject.
Json acctSubjectPairingChart() {
    // The directions are written unevenly on purpose of the checks: "debit" in lower case and "
    // credit " with spaces must count the same as DEBIT and CREDIT, since the label test expects
    // 102 and 301 on their proper sides. A row without is_active or is_leaf counts as an active
    // leaf.
    return Json::parse(R"([
        {"code":"101","name":"现金","direction":"DEBIT"},
        {"code":"102","name":"银行存款","direction":"debit"},
        {"code":"121","name":"存货","direction":"DEBIT","is_active":false},
        {"code":"151","name":"固定资产","direction":"DEBIT","is_leaf":false},
        {"code":"211","name":"应付款项","direction":"CREDIT"},
        {"code":"301","name":"业主投资","direction":" credit "},
        {"code":"501","name":"营业收入","direction":"CREDIT"},
        {"code":"999","name":"待定","direction":""},
        {"code":"191","name":"押金","direction":"DEBIT"}
    ])");
}

}  // namespace

// The built-in pairing table, the process-wide store of a ledger's pairings and the partner labels
// built from them.
class TestAcctSubjectPairing : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    // Optional so that it can be built and torn down around each test, while the service and its
    // settings stay.
    std::optional<TestEnvironment> environment_;

private slots:
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }
    void init() {
        environment_.emplace();
        // The service outlives a single test, so its request log is emptied here; the load test
        // counts requests from zero.
        service_->clearRequests();
    }
    void cleanup() { environment_.reset(); }
    void cleanupTestCase() {
        // The settings were built on the service object, so they go before it.
        settings_.reset();
        service_.reset();
    }

    // Every row of the table by its partner counts and the first and last partner of each side.
    void builtInTable_data() {
        // The codes are text, not numbers: "01" and "0701" further down would lose their leading
        // zeros. A count with both ends notices a partner that is added, dropped or moved to an
        // end, but not a swap in the middle.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("debitCount");
        QTest::addColumn<QString>("debitFirst");
        QTest::addColumn<QString>("debitLast");
        QTest::addColumn<int>("creditCount");
        QTest::addColumn<QString>("creditFirst");
        QTest::addColumn<QString>("creditLast");
        // The twelve credit partners are 102, the four codes 10301 to 10304, and 111, 201, 211,
        // 301, 501, 511 and 153, so 1 + 4 + 7. The last one is 153 although 511 is the higher
        // code: a list keeps the order of the table and is not sorted.
        QTest::newRow("101") << "101" << 20 << "102"
                             << "111" << 12 << "102"
                             << "153";
        QTest::newRow("102") << "102" << 20 << "101"
                             << "111" << 12 << "101"
                             << "153";
        // The four codes 10301 to 10304 have rows of their own with the same figures, and do not
        // depend on a parent's row.
        QTest::newRow("10301") << "10301" << 20 << "101"
                               << "111" << 12 << "101"
                               << "153";
        QTest::newRow("10302") << "10302" << 20 << "101"
                               << "111" << 12 << "101"
                               << "153";
        QTest::newRow("10303") << "10303" << 20 << "101"
                               << "111" << 12 << "101"
                               << "153";
        QTest::newRow("10304") << "10304" << 20 << "101"
                               << "111" << 12 << "101"
                               << "153";
        QTest::newRow("111") << "111" << 8 << "101"
                             << "511" << 9 << "501"
                             << "213";
        QTest::newRow("121") << "121" << 5 << "502"
                             << "213" << 10 << "101"
                             << "154";
        QTest::newRow("131") << "131" << 5 << "401"
                             << "521" << 8 << "101"
                             << "301";
        QTest::newRow("141") << "141" << 10 << "101"
                             << "504" << 11 << "101"
                             << "511";
        QTest::newRow("151") << "151" << 9 << "153"
                             << "154" << 9 << "101"
                             << "301";
        QTest::newRow("152") << "152" << 5 << "401"
                             << "521" << 2 << "153"
                             << "151";
        QTest::newRow("153") << "153" << 9 << "151"
                             << "504" << 9 << "151"
                             << "511";
        QTest::newRow("154") << "154" << 3 << "151"
                             << "504" << 9 << "101"
                             << "121";
        QTest::newRow("161") << "161" << 4 << "504"
                             << "141" << 8 << "101"
                             << "301";
        QTest::newRow("201") << "201" << 6 << "101"
                             << "10304" << 12 << "101"
                             << "504";
        QTest::newRow("211") << "211" << 7 << "101"
                             << "121" << 10 << "121"
                             << "521";
        QTest::newRow("212") << "212" << 6 << "101"
                             << "10304" << 2 << "401"
                             << "504";
        QTest::newRow("213") << "213" << 6 << "101"
                             << "10304" << 4 << "503"
                             << "504";
        QTest::newRow("301") << "301" << 11 << "101"
                             << "211" << 10 << "101"
                             << "154";
        QTest::newRow("311") << "311" << 2 << "312"
                             << "213" << 6 << "501"
                             << "521";
        QTest::newRow("312") << "312" << 2 << "311"
                             << "301" << 2 << "311"
                             << "301";
        // With a single partner the first and the last are the same code, here 121 on the debit
        // side.
        QTest::newRow("401") << "401" << 1 << "121"
                             << "121" << 11 << "101"
                             << "212";
        QTest::newRow("501") << "501" << 8 << "101"
                             << "311" << 7 << "101"
                             << "111";
        QTest::newRow("502") << "502" << 2 << "121"
                             << "311" << 1 << "121"
                             << "121";
        QTest::newRow("503") << "503" << 2 << "213"
                             << "311" << 1 << "213"
                             << "213";
        QTest::newRow("504") << "504" << 1 << "311"
                             << "311" << 16 << "101"
                             << "401";
        QTest::newRow("511") << "511" << 10 << "311"
                             << "161" << 9 << "101"
                             << "161";
        QTest::newRow("521") << "521" << 1 << "311"
                             << "311" << 11 << "101"
                             << "213";
        // A second set of codes starts here, with two digits for a subject and four for its
        // sub-subjects. Its partners come from the same set, so the two sets do not mix.
        QTest::newRow("01") << "01" << 7 << "02"
                            << "32" << 5 << "02"
                            << "31";
        QTest::newRow("0701") << "0701" << 11 << "01"
                              << "32" << 9 << "01"
                              << "31";
        QTest::newRow("0702") << "0702" << 11 << "01"
                              << "32" << 9 << "01"
                              << "31";
        QTest::newRow("0703") << "0703" << 11 << "01"
                              << "32" << 9 << "01"
                              << "31";
        QTest::newRow("0704") << "0704" << 11 << "01"
                              << "32" << 9 << "01"
                              << "31";
        QTest::newRow("02") << "02" << 6 << "01"
                            << "31" << 7 << "01"
                            << "32";
        QTest::newRow("03") << "03" << 1 << "32"
                            << "32" << 7 << "01"
                            << "21";
        QTest::newRow("06") << "06" << 1 << "32"
                            << "32" << 7 << "01"
                            << "21";
        QTest::newRow("10") << "10" << 5 << "01"
                            << "0704" << 3 << "03"
                            << "32";
        QTest::newRow("11") << "11" << 5 << "01"
                            << "0704" << 2 << "22"
                            << "32";
        QTest::newRow("21") << "21" << 7 << "01"
                            << "06" << 6 << "01"
                            << "02";
        QTest::newRow("22") << "22" << 1 << "21"
                            << "21" << 2 << "11"
                            << "32";
        QTest::newRow("31") << "31" << 7 << "01"
                            << "22" << 6 << "01"
                            << "02";
        QTest::newRow("32") << "32" << 1 << "22"
                            << "22" << 10 << "01"
                            << "21";
    }
    void builtInTable() {
        QFETCH(QString, code);
        QFETCH(int, debitCount);
        QFETCH(QString, debitFirst);
        QFETCH(QString, debitLast);
        QFETCH(int, creditCount);
        QFETCH(QString, creditFirst);
        QFETCH(QString, creditLast);
        const std::optional<AcctSubjectPairing> pairing = AcctPairingStore::lookup(code);
        // Stops the test before the optional is read if the code has no row.
        QVERIFY(pairing);
        // The size comes first: a failed comparison leaves the function, and every expected count
        // is at least 1, so first() and last() are not reached with an empty list.
        QCOMPARE(pairing->debitPartners.size(), debitCount);
        QCOMPARE(pairing->debitPartners.first(), debitFirst);
        QCOMPARE(pairing->debitPartners.last(), debitLast);
        QCOMPARE(pairing->creditPartners.size(), creditCount);
        QCOMPARE(pairing->creditPartners.first(), creditFirst);
        QCOMPARE(pairing->creditPartners.last(), creditLast);
        // Built-in rows carry a reason, unlike pairings saved through put().
        QVERIFY(!pairing->reason.isEmpty());
    }

    void builtInTableHasItsRowsInOrder() {
        const QList<AcctBuiltInPairing>& rows = acctBuiltInPairings();
        // 43 rows in two blocks: 29 from 101 to 521 at indexes 0 to 28, then 14 from 01 to 32 at
        // indexes 29 to 42. A new row in the first block shifts the fixed indexes below.
        QCOMPARE(rows.size(), 43);
        QCOMPARE(rows.first().code, QStringLiteral("101"));
        QCOMPARE(rows[28].code, QStringLiteral("521"));
        QCOMPARE(rows[29].code, QStringLiteral("01"));
        QCOMPARE(rows.last().code, QStringLiteral("32"));
        // A run is written out in order inside the list.
        QCOMPARE(rows.first().pairing.debitPartners.mid(0, 6),
                 QStringList({"102", "10301", "10302", "10303", "10304", "121"}));
        // The run 0701 to 0704 sits between 01 and 31 here, which makes 1 + 4 + 2 = 7 partners,
        // the count given for 02 in the table test.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("02"))->creditPartners,
                 QStringList({"01", "0701", "0702", "0703", "0704", "31", "32"}));
        // 191 has no built-in row. The label and pairing tests rely on that when they use it as a
        // custom subject.
        QVERIFY(!AcctPairingStore::lookup(QStringLiteral("191")));
    }

    void serverRowsReadTextAndArrayPartners() {
        // Partners may come as one text or as an array. The text "121, 131, ,141" is split at the
        // commas, trimmed and rid of its blank part, leaving three codes; in the array the empty
        // entry goes and the number 502 becomes the text "502". The row with an empty code and the
        // bare string do not keep the rows after them from being read.
        AcctPairingStore::replaceAll(acctSubjectPairingsOf(Json::parse(R"([
            {"code":" 101 ","debit_partners":"121, 131, ,141","credit_partners":[" 501 ","",502],"reason":"自定"},
            {"code":"","debit_partners":["1"]},
            "junk",
            {"code":"211","debit_partners":"","credit_partners":null},
            {"code":"211","debit_partners":["102"]}
        ])")));
        // Spaces are ignored on both ends of the exchange: the row came in as " 101 " and is asked
        // for as "  101".
        const auto cash = AcctPairingStore::lookup(QStringLiteral("  101"));
        QVERIFY(cash);
        QCOMPARE(cash->debitPartners, QStringList({"121", "131", "141"}));
        QCOMPARE(cash->creditPartners, QStringList({"501", "502"}));
        QCOMPARE(cash->reason, QStringLiteral("自定"));
        // A later row of a code replaces the earlier one.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("211"))->debitPartners, QStringList({"102"}));
        // The later row has no credit partners at all, which reads as an empty list. Neither the
        // earlier row nor the built-in row, with its ten credit partners, fills the gap: a
        // ledger's row replaces the whole pairing.
        QVERIFY(AcctPairingStore::lookup(QStringLiteral("211"))->creditPartners.isEmpty());
        // Codes without a server row keep the built-in table.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("102"))->debitPartners.first(),
                 QStringLiteral("101"));
    }

    // The pairing answer as the service sends it: the ledger's own rows, partners as lists of codes.
    void readsThePairingAnswer() {
        // Parsing alone, without touching the store. The two raw strings are joined into one JSON
        // list.
        const QHash<QString, AcctSubjectPairing> read = acctSubjectPairingsOf(Json::parse(
            R"([{"code":"101","debit_partners":["121","131"],"credit_partners":["501"],"reason":""},)"
            R"({"code":"211","debit_partners":[],"credit_partners":["102"],"reason":""}])"));
        QCOMPARE(read.size(), 2);
        // The braces hold debit partners, credit partners and reason, in that order. The last {}
        // matches the reason "" because Qt treats a null and an empty QString as equal.
        QCOMPARE(read.value(QStringLiteral("101")), (AcctSubjectPairing{{"121", "131"}, {"501"}, {}}));
        // A row with an empty side is kept as a row, not dropped as if the code had no pairing.
        QCOMPARE(read.value(QStringLiteral("211")), (AcctSubjectPairing{{}, {"102"}, {}}));
        // An answer that is an object and not a list gives no pairings instead of failing.
        QVERIFY(acctSubjectPairingsOf(Json::object()).isEmpty());
    }

    void putStoresAnEditWithoutReason() {
        // The code is trimmed before it is stored. The edit takes the place of the whole built-in
        // row for 102: its twelve credit partners and its reason are gone, not merged with the new
        // list.
        AcctPairingStore::put(QStringLiteral(" 102 "), {QStringLiteral("301")}, {});
        const auto bank = AcctPairingStore::lookup(QStringLiteral("102"));
        QCOMPARE(bank->debitPartners, QStringList({"301"}));
        QVERIFY(bank->creditPartners.isEmpty());
        QVERIFY(bank->reason.isEmpty());
    }

    void loadsOncePerKeyAndEmptiesForANewKey() {
        // Debit partner 301 marks the ledger's row, as the built-in list for 101 starts with 102.
        // The checks below tell the two sources apart by that first code.
        service_->on("GET", kPairingPath, pairingReply(R"([{"code":"101","debit_partners":["301"],
                                                           "credit_partners":[]}])"));
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectPairingPhone, 7));
        QCOMPARE(service_->requestsTo(kPairingPath).size(), 1);
        QCOMPARE(service_->requestsTo(kPairingPath).first().query,
                 QStringLiteral("phone=13800138000&ledger_id=7"));
        // The key joins phone and ledger, so a change of either one counts as a different store
        // content.
        QCOMPARE(AcctPairingStore::loadedKey(), QStringLiteral("13800138000#7"));
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners, QStringList({"301"}));
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectPairingPhone, 7));
        // Still one request: the key is already loaded, so the second call returns without asking
        // the service.
        QCOMPARE(service_->requestsTo(kPairingPath).size(), 1);

        // Another ledger: its load starts with an empty store, so while it runs (and after it fails)
        // lookups fall back to the built-in table, never to ledger 7's rows.
        service_->on("GET", kPairingPath, FakeReply::envelope(3816).held(QStringLiteral("load")));
        // Set once the load has ended. It is a local of the test, so the test has to wait for it
        // before returning.
        bool done = false;
        // State through parameters: the closure of a lambda called at once is gone at its first
        // suspension, and the coroutine's frame keeps only its parameters.
        auto load = [](bool* finished) -> QCoro::Task<> {
            co_await AcctPairingStore::ensureLoaded(kAcctSubjectPairingPhone, 8);
            *finished = true;
        }(&done);
        // Once the service holds the reply, the request has arrived and the load cannot finish
        // before release(), so the checks that follow do not depend on timing.
        QTRY_COMPARE(service_->heldCount(QStringLiteral("load")), 1);
        QVERIFY(AcctPairingStore::isLoading());
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners.first(),
                 QStringLiteral("102"));
        // A call made while the load runs returns at once; loaded() waits for the load.
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectPairingPhone, 8));
        // One request for ledger 7 and one for ledger 8; the call made during the load added none.
        QCOMPARE(service_->requestsTo(kPairingPath).size(), 2);
        bool waited = false;
        auto waiter = [](bool* finished) -> QCoro::Task<> {
            co_await AcctPairingStore::loaded();
            *finished = true;
        }(&waited);
        // A QCoro task runs at once up to its first suspension, so a false flag here means that
        // loaded() really is waiting.
        QVERIFY(!waited);
        service_->release(QStringLiteral("load"));
        // Both have to end although the load fails; a failure must not leave a waiter hanging.
        QTRY_VERIFY(done && waited);
        QVERIFY(!AcctPairingStore::isLoading());
        // A failed load leaves no key behind. If it did, the next call would take ledger 8 for
        // loaded and never ask again.
        QVERIFY(AcctPairingStore::loadedKey().isEmpty());
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners.first(),
                 QStringLiteral("102"));

        // The failed key is tried again on the next call.
        service_->on("GET", kPairingPath, pairingReply("[]"));
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectPairingPhone, 8));
        // The third request is the retry, after ledger 7 and the failed try for ledger 8. Its
        // empty list still counts as loaded, so the key is set this time.
        QCOMPARE(service_->requestsTo(kPairingPath).size(), 3);
        QCOMPARE(AcctPairingStore::loadedKey(), QStringLiteral("13800138000#8"));
    }

    void sessionEndEmptiesTheStoreAndDropsALoadOnItsWay() {
        // The held reply carries a row for 101 that would be seen in the store if it were applied
        // after the session ended.
        service_->on(
            "GET", kPairingPath,
            pairingReply(R"([{"code":"101","debit_partners":["301"]}])").held(QStringLiteral("load")));
        bool done = false;
        auto load = [](bool* finished) -> QCoro::Task<> {
            co_await AcctPairingStore::ensureLoaded(kAcctSubjectPairingPhone, 7);
            *finished = true;
        }(&done);
        QTRY_COMPARE(service_->heldCount(QStringLiteral("load")), 1);
        // An edit made while the load is running, so that clear() has something to remove besides
        // the load itself.
        AcctPairingStore::put(QStringLiteral("211"), {QStringLiteral("101")}, {});
        AcctPairingStore::clear();
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("211"))->debitPartners.first(),
                 QStringLiteral("101"));
        // The first partner proves nothing alone, since both the edit and the built-in row start
        // with 101. The size does: the edit has one debit partner, the built-in row seven.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("211"))->debitPartners.size(), 7);
        service_->release(QStringLiteral("load"));
        // The caller's coroutine still runs to its end, even though its result is thrown away.
        QTRY_VERIFY(done);
        // The reply of the ended session is not applied.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners.first(),
                 QStringLiteral("102"));
        // The dropped load must not set its key either, or a new session for the same ledger would
        // find an empty store marked as loaded.
        QVERIFY(AcctPairingStore::loadedKey().isEmpty());
    }

    void partnerLabels() {
        const Json subjects = acctSubjectPairingChart();
        // Built-in 101 credit partners: 102, 10301–10304, 111, 201, 211, 301, 501, 511, 153.
        QCOMPARE(acctPartnerSubjectLabels(subjects, QStringLiteral("101"), QStringLiteral("credit")),
                 QStringList({"211 应付款项", "301 业主投资", "501 营业收入"}));
        QCOMPARE(acctReversedPartnerSubjectLabels(subjects, QStringLiteral("101"), QStringLiteral("credit")),
                 QStringList({"102 银行存款"}));
        // A partner without a direction: listed by the plain variant for either side, never reversed.
        AcctPairingStore::put(
            QStringLiteral("301"),
            {QStringLiteral("999"), QStringLiteral("121"), QStringLiteral("151"), QStringLiteral("211")},
            {QStringLiteral("999"), QStringLiteral("404")});
        // Of the four debit partners just stored, 121 is inactive and 151 is a parent, so neither
        // can be offered. 211 has the opposite direction, which leaves 999.
        QCOMPARE(acctPartnerSubjectLabels(subjects, QStringLiteral("301"), QStringLiteral("debit")),
                 QStringList({"999 待定"}));
        // 211 is named as a debit partner but has a credit direction, which is what puts it in the
        // reversed list. 121 and 151 stay out here too.
        QCOMPARE(acctReversedPartnerSubjectLabels(subjects, QStringLiteral("301"), QStringLiteral("debit")),
                 QStringList({"211 应付款项"}));
        QCOMPARE(acctPartnerSubjectLabels(subjects, QStringLiteral("301"), QStringLiteral("credit")),
                 QStringList({"999 待定"}));
        // 404 is not in the chart and 999 has no direction to be the reverse of, so nothing is
        // left.
        QVERIFY(acctReversedPartnerSubjectLabels(subjects, QStringLiteral("301"), QStringLiteral("credit"))
                    .isEmpty());
        // A custom code without pairing: every active leaf of the side; reversed: nothing.
        QCOMPARE(acctPartnerSubjectLabels(subjects, QStringLiteral("191"), QStringLiteral("debit")),
                 QStringList({"101 现金", "102 银行存款", "191 押金"}));
        QCOMPARE(acctPartnerSubjectLabels(subjects, QStringLiteral("191"), QStringLiteral("credit")),
                 QStringList({"211 应付款项", "301 业主投资", "501 营业收入"}));
        QVERIFY(acctReversedPartnerSubjectLabels(subjects, QStringLiteral("191"), QStringLiteral("debit"))
                    .isEmpty());
        // The bare codes come straight from the pairing without a look at the chart. An unknown
        // subject therefore gives an empty list, and 404 below is returned although the chart does
        // not have it.
        QCOMPARE(acctPartnerCodes(QStringLiteral("191"), QStringLiteral("debit")), QStringList());
        QCOMPARE(acctPartnerCodes(QStringLiteral("301"), QStringLiteral("credit")),
                 QStringList({"999", "404"}));
    }

    // Whether two subjects may stand opposite each other in an entry: either one's pairing (its
    // own or its parent's) names the other or one of the other's parents; a subject without a
    // pairing, or with an emptied list, pairs with any. The ledger's own pairing reads as its
    // editor asks; the built-in rows of liabilities read by the subject's own side.
    void pairingAllows_data() {
        // The side is the one on which the code stands; the other subject stands on the opposite
        // side. "102", "credit", "504" thus means 504 debited and 102 credited.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("other");
        // "code:debit partners|credit partners" saved by the ledger first; "" for none.
        QTest::addColumn<QString>("ledgerPairing");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("bank pays rent") << "102"
                                        << "credit"
                                        << "504"
                                        << "" << true;
        // 10201 has no row in the built-in table. Its parent_code leads to 102, whose pairing then
        // decides.
        QTest::newRow("a bank account pays rent") << "10201"
                                                  << "credit"
                                                  << "504"
                                                  << "" << true;
        // The parent step on the other side: the table knows 504, not its child 50401.
        QTest::newRow("the bank pays a kind of rent") << "102"
                                                      << "credit"
                                                      << "50401"
                                                      << "" << true;
        // The same two subjects as in the first case with their sides swapped. Being partners is
        // not enough; the side has to fit as well.
        QTest::newRow("rent credited against the bank") << "504"
                                                        << "credit"
                                                        << "102"
                                                        << "" << false;
        QTest::newRow("the bank credited against 311") << "102"
                                                       << "credit"
                                                       << "311"
                                                       << "" << false;
        // The built-in row of 212 has 101 to 10304 as its debit partners. They are the subjects
        // that stand opposite when 212 itself is debited, so paying wages from 102 is allowed.
        QTest::newRow("wages paid") << "212"
                                    << "debit"
                                    << "102"
                                    << "" << true;
        // 504 is found at the end of the credit partners of 212, so it fits only when 212 is
        // credited.
        QTest::newRow("wages accrued backwards") << "212"
                                                 << "debit"
                                                 << "504"
                                                 << "" << false;
        QTest::newRow("owner's draw from the bank's side") << "102"
                                                           << "credit"
                                                           << "301"
                                                           << "" << true;
        // Allowed although 311 has a built-in row and 102 is refused against it above: one subject
        // without a pairing is enough to let the entry through.
        QTest::newRow("a deposit without pairing") << "191"
                                                   << "credit"
                                                   << "311"
                                                   << "" << true;
        // A ledger's own lists read the other way round from the built-in ones for 212: the debit
        // list names what is debited opposite it. With "504|102", a debited 212 takes its partner
        // from the credit list, which is 102.
        QTest::newRow("the ledger's own: paid") << "212"
                                                << "debit"
                                                << "102"
                                                << "212:504|102" << true;
        // A credited 212 looks into the debit list and finds 504.
        QTest::newRow("the ledger's own: accrued") << "212"
                                                   << "credit"
                                                   << "504"
                                                   << "212:504|102" << true;
        // A debited 212 looks into the credit list, which has only 102, so 504 is refused.
        QTest::newRow("the ledger's own: backwards") << "212"
                                                     << "debit"
                                                     << "504"
                                                     << "212:504|102" << false;
        // A disposal writes the accumulated depreciation off against the asset's cost, from either end.
        QTest::newRow("disposal: depreciation written off") << "152"
                                                            << "debit"
                                                            << "151"
                                                            << "" << true;
        // The entry of the case above seen from its other end: 151 credited is 152 debited. The
        // answer must not depend on which subject is asked about.
        QTest::newRow("disposal: the cost against depreciation") << "151"
                                                                 << "credit"
                                                                 << "152"
                                                                 << "" << true;
        QTest::newRow("depreciation is no purchase") << "152"
                                                     << "debit"
                                                     << "102"
                                                     << "" << false;
        // "102:|" saves two empty lists for 102. They hide its built-in row and so lift the limit:
        // 311, refused against 102 in the earlier case, is now allowed.
        QTest::newRow("an emptied pairing") << "102"
                                            << "credit"
                                            << "311"
                                            << "102:|" << true;
    }
    void pairingAllows() {
        QFETCH(QString, code);
        QFETCH(QString, side);
        QFETCH(QString, other);
        QFETCH(QString, ledgerPairing);
        QFETCH(bool, allowed);
        if (!ledgerPairing.isEmpty()) {
            // "212:504|102" becomes the code 212 with debit partners 504 and credit partners 102.
            // Both separators must be present, because the parts are taken by index. Skipping
            // empty parts turns "102:|" into two empty lists and not into lists holding one empty
            // code.
            const QStringList parts = ledgerPairing.split(u':');
            const QStringList lists = parts[1].split(u'|');
            AcctPairingStore::put(parts[0], lists[0].split(u',', Qt::SkipEmptyParts),
                                  lists[1].split(u',', Qt::SkipEmptyParts));
        }
        // Only 10201 and 50401 have a parent_code, which is what the cases about a bank account
        // and a kind of rent rest on. A code used in a new case needs a row here if its parent is
        // to be found.
        const AcctChartSubjects subjects = acctChartSubjectsOf(Json::parse(R"([
            {"code":"102","name":"银行存款","direction":"DEBIT","is_leaf":false},
            {"code":"10201","name":"工行基本户","parent_code":"102","direction":"DEBIT"},
            {"code":"151","name":"固定资产","direction":"DEBIT"},
            {"code":"152","name":"累计折旧","direction":"CREDIT"},
            {"code":"191","name":"押金","direction":"DEBIT"},
            {"code":"212","name":"应付工资","direction":"CREDIT"},
            {"code":"301","name":"业主投资","direction":"CREDIT"},
            {"code":"311","name":"本年应税所得","direction":"CREDIT"},
            {"code":"504","name":"营业费用","direction":"DEBIT","is_leaf":false},
            {"code":"50401","name":"房租","parent_code":"504","direction":"DEBIT"}
        ])"));
        QCOMPARE(acctPairingAllows(subjects, code, side, other), allowed);
    }
};

// The class is declared in a .cpp file, so its meta-object code comes in through the .moc include
// below; without it the test does not link.
MOSS_TEST(TestAcctSubjectPairing, unit)
#include "test_acct_subject_pairing.moc"
