/*
 * Sends real client calls to a local service process and checks replies, chart rows and audit log
 * against its database. initTestCase() signs in two users, then stops the service to add ledgers
 * and profiles by SQL, and starts it again. The slots share those ledgers and run in declaration
 * order: the audit checks compare a ledger's whole log, and the fresh-pairings check needs a
 * ledger without saved pairings, so a new slot that writes to full_ or simple_ can break them.
 * Slots that need a row the client does not write follow the same stop, insert, start sequence.
 */
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kAcctSubjectsE2ePhone = QStringLiteral("13600000031");
const QString kAcctSubjectsE2eOtherPhone = QStringLiteral("13600000032");

}  // namespace

// The chart's routes between the client and the real local service: subjects created, disabled,
// enabled and deleted with their audit rows, and the ledger's pairings.
class TestAcctSubjectsE2e : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    std::optional<TestEnvironment> environment_;
    // Made from service_ after it has started and reset before it is finally stopped.
    std::unique_ptr<ServiceProcessSettings> settings_;
    // Belongs to the first user. All client calls carry it, whatever phone number they put in the
    // request.
    QString token_;
    // full_ and simple_ are ledgers of the first user, with FULL and SIMPLE books; other_ belongs
    // to the second user and has FULL books.
    qint64 full_ = 0;
    qint64 simple_ = 0;
    qint64 other_ = 0;

    // Adds the given JSON fields to a body that already names the phone and the ledger. The same
    // call creates a subject, edits it or switches it off, depending on the code and is_active.
    AcctResult save(qint64 ledger, const char* fields) {
        Json body = Json::object();
        body["phone"] = json::str(kAcctSubjectsE2ePhone);
        body["ledger_id"] = ledger;
        // Kept in a named variable because items() refers to this object for the whole loop.
        const Json parsed = Json::parse(fields);
        for (const auto& [key, value] : parsed.items()) body[key] = value;
        return awaitTask(AcctService::saveSubject(body));
    }
    AcctResult remove(qint64 ledger, const char* code) {
        Json body = Json::object();
        body["phone"] = json::str(kAcctSubjectsE2ePhone);
        body["ledger_id"] = ledger;
        body["code"] = code;
        return awaitTask(AcctService::deleteSubject(body));
    }
    // Returns the ledger's whole log, oldest first, as "ACTION code" parts joined with "|". The
    // inner query sorts by id so that the parts are joined in the order they were written. A
    // ledger without entries gives an empty string.
    QString audit(qint64 ledger) const {
        return service_
            .queryValue(QStringLiteral("SELECT group_concat(action || ' ' || target_id, '|') FROM "
                                       "(SELECT action, target_id FROM acct_audit_logs WHERE ledger_id = ? "
                                       "ORDER BY id)"),
                        {ledger})
            .toString();
    }
    // Asks the service for the whole chart on each call, so the caller sees the stored state and
    // not a saved reply. A null value means the code is not in the chart.
    Json subjectOf(qint64 ledger, const QString& code) {
        const AcctResult chart = awaitTask(AcctService::subjects(kAcctSubjectsE2ePhone, ledger));
        for (const Json& row : chart.list())
            if (json::text(row, "code") == code) return row;
        return Json();
    }

    // Call it only between stop() and start() of the service. On failure the SQL text becomes the
    // message.
    void exec(const char* sql, const QVariantList& binds) {
        QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctSubjectsE2ePhone);
        // Both sign-ins must happen before the SQL below: it finds the user by phone, and the
        // ledger 个体户 of each user is looked up later without being inserted here.
        QVERIFY(!token_.isEmpty());
        QVERIFY(!service_.signIn(kAcctSubjectsE2eOtherPhone).isEmpty());
        awaitTask(service_.stop());
        exec(
            "INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
            "SELECT id, '简账', 'business', 0, '2026-01-01 00:00:00' FROM users WHERE phone = ?",
            {kAcctSubjectsE2ePhone});
        // The ids are read back by name, so the lookup of 简账 has to follow its insert.
        full_ = service_.ledgerIdOf(kAcctSubjectsE2ePhone, QStringLiteral("个体户"));
        simple_ = service_.ledgerIdOf(kAcctSubjectsE2ePhone, QStringLiteral("简账"));
        other_ = service_.ledgerIdOf(kAcctSubjectsE2eOtherPhone, QStringLiteral("个体户"));
        // The book type chosen here decides which chart a ledger gets: three-digit top codes for
        // FULL, two-digit ones for SIMPLE.
        const char* addProfile = "INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, 1)";
        exec(addProfile, {full_, QStringLiteral("FULL")});
        exec(addProfile, {simple_, QStringLiteral("SIMPLE")});
        exec(addProfile, {other_, QStringLiteral("FULL")});
        // The simple chart's 04 in the category map; an opening balance of 06.
        exec(
            "INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, subject_code, "
            "counter_subject_code) VALUES (?, 0, '押金', 1, '0601', '01')",
            {simple_});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Made once; the restarts inside the slots go on using it.
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The function reads token_ at the time of each request. It captures this object, so it
        // must not be called after the object is gone.
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanupTestCase() {
        settings_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void subjectsAreCreatedDisabledAndDeleted() {
        // The chart is seeded on its first read.
        QVERIFY(!subjectOf(full_, QStringLiteral("101")).is_null());
        const AcctResult top =
            save(full_, R"({"code":"191","name":"押金","category":"ASSET","direction":"DEBIT",
                                               "level":1,"is_active":true,"description":"押出的钱"})");
        QVERIFY2(top.success(), qPrintable(top.message()));
        // The reply to a save holds the code and nothing else, so the slot reads the chart again
        // to check other fields.
        QCOMPARE(top.data(), Json::parse(R"({"code":"191"})"));
        QVERIFY(save(full_, R"({"code":"19101","name":"房东","category":"ASSET","direction":"DEBIT",
                                "parent_code":"191","level":2,"is_active":true})")
                    .success());
        // Category and direction are left out here, and the child is still accepted under its
        // parent.
        QVERIFY(save(full_, R"({"code":"1910101","name":"甲","parent_code":"19101","level":3})").success());
        // 191 was saved without a leaf flag; it stops being a leaf because 19101 now hangs below
        // it.
        QCOMPARE(subjectOf(full_, QStringLiteral("191"))["is_leaf"], Json(false));
        QCOMPARE(subjectOf(full_, QStringLiteral("1910101"))["level"], Json(3));

        // Saving an existing code again changes that subject instead of failing as a duplicate.
        // Here the only change is is_active.
        QVERIFY(
            save(full_,
                 R"({"code":"19101","name":"房东","category":"ASSET","direction":"DEBIT","is_active":false})")
                .success());
        QCOMPARE(subjectOf(full_, QStringLiteral("19101"))["is_active"], Json(false));
        QVERIFY(
            save(full_,
                 R"({"code":"19101","name":"房东","category":"ASSET","direction":"DEBIT","is_active":true})")
                .success());
        QCOMPARE(subjectOf(full_, QStringLiteral("19101"))["is_active"], Json(true));

        // The cascade: deepest first, then the parent, which only then may go.
        QCOMPARE(remove(full_, "191").code(), qint64(codes::kSubjectInUse));
        for (const char* code : {"1910101", "19101", "191"}) {
            const AcctResult gone = remove(full_, code);
            QVERIFY2(gone.success(), qPrintable(gone.message()));
        }
        QVERIFY(subjectOf(full_, QStringLiteral("191")).is_null());
        // Eight entries for eight successful changes: the refused delete of 191 leaves no trace.
        // Switching off is logged as SUBJECT_DISABLE, while switching on again is an ordinary
        // SUBJECT_EDIT.
        QCOMPARE(audit(full_),
                 QStringLiteral("SUBJECT_CREATE 191|SUBJECT_CREATE 19101|SUBJECT_CREATE 1910101|"
                                "SUBJECT_DISABLE 19101|SUBJECT_EDIT 19101|SUBJECT_DELETE 1910101|"
                                "SUBJECT_DELETE 19101|SUBJECT_DELETE 191"));
    }

    void usedSubjectsAreRefused() {
        // This read also seeds the simple chart, so that 06 exists as parent for the two subjects
        // created next.
        QVERIFY(!subjectOf(simple_, QStringLiteral("06")).is_null());
        QVERIFY(save(simple_, R"({"code":"0601","name":"设备","parent_code":"06"})").success());
        QVERIFY(save(simple_, R"({"code":"0602","name":"车辆","parent_code":"06"})").success());
        awaitTask(service_.stop());
        // The opening balance goes straight into the table, so that 0602 counts as used without
        // any booking.
        exec(
            "INSERT INTO acct_openings (ledger_id, year, subject_code, debit_micros) VALUES (?, 2026, "
            "'0602', 100000000)",
            {simple_});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        // 0601 was named in the category map by initTestCase(), before the subject itself existed.
        // That entry alone is enough to refuse switching it off.
        const AcctResult mapped = save(simple_, R"({"code":"0601","name":"设备","is_active":false})");
        QCOMPARE(mapped.code(), qint64(codes::kSubjectInUse));
        QCOMPARE(mapped.message(), QStringLiteral("「0601 设备」已被「类别 → 科目映射」使用，不能停用"));
        const AcctResult opening = remove(simple_, "0602");
        QCOMPARE(opening.code(), qint64(codes::kSubjectInUse));
        QCOMPARE(opening.message(),
                 QStringLiteral("「0602 车辆」已录入期初余额，不能删除；请先清空该科目的期初余额"));
        // Only the two creations are logged; neither the refused disable nor the refused delete
        // adds an entry.
        QCOMPARE(audit(simple_), QStringLiteral("SUBJECT_CREATE 0601|SUBJECT_CREATE 0602"));
        // A code of three digits is no top-level code of simple books.
        QCOMPARE(save(simple_, R"({"code":"491","name":"x","category":"ASSET","direction":"DEBIT"})").code(),
                 qint64(codes::kInvalidInput));
    }

    void pairingsOfAFreshLedgerThenOfARowWritten() {
        const AcctResult fresh = awaitTask(AcctService::subjectPairings(kAcctSubjectsE2ePhone, full_));
        QVERIFY2(fresh.success(), qPrintable(fresh.message()));
        // The service lists saved rows only. The built-in pairings are not part of its reply; the
        // store adds them on the client side.
        QCOMPARE(fresh.list(), Json::array());

        awaitTask(service_.stop());
        // The partner lists are stored as JSON text in the column, and the reply below must give
        // them back as arrays in the same order.
        exec(
            "INSERT INTO acct_subject_pairings (ledger_id, code, debit_partners, credit_partners, reason, "
            "updated_at) VALUES (?, '101', '[\"301\",\"10301\"]', '[]', '', '2026-01-01 00:00:00')",
            {full_});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        const AcctResult saved = awaitTask(AcctService::subjectPairings(kAcctSubjectsE2ePhone, full_));
        QCOMPARE(saved.list(), Json::parse(R"([{"code":"101","debit_partners":["301","10301"],
                                               "credit_partners":[],"reason":""}])"));
        // Through the store: the saved row hides the built-in pairing of 101; 102 keeps its own.
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectsE2ePhone, full_));
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners,
                 QStringList({"301", "10301"}));
        // A saved row replaces the built-in pairing as a whole. Its empty credit list stays empty
        // and is not filled up from the built-in one.
        QVERIFY(AcctPairingStore::lookup(QStringLiteral("101"))->creditPartners.isEmpty());
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("102"))->debitPartners.first(),
                 QStringLiteral("101"));
        // Another ledger of the same user starts from the built-in table.
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectsE2ePhone, simple_));
        // Lookups answer for the ledger loaded last: 101 now starts with 102 again instead of the
        // 301 saved in full_.
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("101"))->debitPartners.first(),
                 QStringLiteral("102"));
    }

    void aPairingIsSavedThroughTheClientAndReadBack() {
        Json body = Json::object();
        body["phone"] = json::str(kAcctSubjectsE2ePhone);
        body["ledger_id"] = full_;
        body["code"] = "102";
        body["debit_partners"] = Json::parse(R"(["101","301"])");
        body["credit_partners"] = Json::array();
        const AcctResult saved = awaitTask(AcctService::saveSubjectPairing(body));
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        // Loading simple_ first moves the store off full_, so the lookups below rest on a new load
        // of full_ and not on what an earlier one left in memory.
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectsE2ePhone, simple_));
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectsE2ePhone, full_));
        QCOMPARE(AcctPairingStore::lookup(QStringLiteral("102"))->debitPartners, QStringList({"101", "301"}));
        QVERIFY(AcctPairingStore::lookup(QStringLiteral("102"))->creditPartners.isEmpty());
        // The same body is sent again with only the code changed, so the refusal can come only
        // from 888 not being in the ledger's chart.
        body["code"] = "888";
        const AcctResult outside = awaitTask(AcctService::saveSubjectPairing(body));
        QCOMPARE(outside.code(), qint64(codes::kInvalidInput));
        QCOMPARE(outside.message(), QStringLiteral("科目「888」不在本账套的科目表中"));
    }

    void pairingsOfAForeignLedgerAreRefused() {
        // The phone matches the signed-in user but the ledger does not. The answer is "not found",
        // the same as for a ledger that does not exist would read, and not a message about rights.
        const AcctResult result = awaitTask(AcctService::subjectPairings(kAcctSubjectsE2ePhone, other_));
        QVERIFY(!result.success());
        QCOMPARE(result.code(), qint64(codes::kLedgerNotFound));
        // Here phone and ledger belong together, but the token is still the first user's. Only the
        // failure is checked, not which code it carries.
        const AcctResult wrongPhone =
            awaitTask(AcctService::subjectPairings(kAcctSubjectsE2eOtherPhone, other_));
        QVERIFY(!wrongPhone.success());
    }
};

MOSS_TEST(TestAcctSubjectsE2e, e2e)
#include "test_acct_subjects_e2e.moc"
