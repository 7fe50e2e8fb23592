/*
 * Exercises the chart routes through an in-process service, so each reply can be checked against
 * the database behind it. init builds a new environment, service, user and business ledger for
 * each test, and most tests then call seed to fill the chart before posting. Requests go through
 * post and get, which add the caller's phone and the ledger id, while setup rows that would need
 * other routes are written straight into the tables. A typical test compares the reply code first,
 * then reads the subject row, the pairing list or the audit rows to see what was stored.
 */
#include "base/result_codes.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

// The chart's routes in process: subjects created, edited, disabled and deleted with their audit
// rows, and the ledger's own pairings read back as saved.
class TestAcctSubjectRoutes : public QObject {
    Q_OBJECT

private:
    // Declared before service_ so that it is destroyed after it; cleanup keeps the same order
    // explicitly.
    std::unique_ptr<TestEnvironment> environment_;
    // Optional because init constructs the service anew for each test and cleanup has to be able
    // to end it before the environment goes.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    // Id of the business ledger made by init. post sends it, and column, audit and seed work on
    // it, so a test that needs another ledger has to pass its id to get, pairings or setProfile.
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }

    // Phone and token both come from the given user, so a User with mixed fields sends a pair that
    // does not belong together. The last test relies on this to be turned away.
    ServiceReply get(const QString& path, qint64 ledgerId, const ServiceHarness::User& as) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), as.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledgerId));
        return service_->get(path + u'?' + q.toString(QUrl::FullyEncoded), as.token);
    }
    // Asks as user_ whatever ledger is named, which lets the same call cover the user's own
    // ledgers and somebody else's.
    ServiceReply pairings(qint64 ledgerId) {
        return get(QStringLiteral("/mosstally/api/acct/subject/pairing"), ledgerId, user_);
    }
    // Writes the profile directly, bypassing any route. The REPLACE means that an existing profile
    // row for the ledger gives way to this one instead of failing on a duplicate.
    void setProfile(qint64 ledgerId, const char* bookType, bool enabled) {
        db().run(QStringLiteral(
                     "INSERT OR REPLACE INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, ?)"),
                 {ledgerId, QString::fromLatin1(bookType), enabled ? 1 : 0});
    }

    // Phone and ledger_id are set after the caller's members and overwrite any of the same name,
    // so a test body cannot choose another ledger through here. The body is taken by value, which
    // leaves the caller's copy untouched.
    ServiceReply post(const char* path, Json body) {
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    ServiceReply save(const char* json) { return post("subject/save", Json::parse(json)); }
    ServiceReply remove(const char* code) { return post("subject/delete", Json{{"code", code}}); }
    // A column name cannot be bound as an SQL parameter, so it is put into the text with arg and
    // must be a literal from this class. Ledger and code are bound as usual.
    QVariant column(const char* code, const char* column) {
        return db().value(QStringLiteral("SELECT %1 FROM acct_subjects WHERE ledger_id = ? AND code = ?")
                              .arg(QLatin1String(column)),
                          {ledger_, QString::fromLatin1(code)});
    }
    // Gives one string per audit row, made of action, target and detail joined by spaces. Ordering
    // by id makes a comparison with a list check the sequence of the writes as well as their
    // content.
    QStringList audit() {
        QSqlQuery q = db().run(
            QStringLiteral("SELECT action, target_id, detail FROM acct_audit_logs WHERE ledger_id = ? "
                           "ORDER BY id"),
            {ledger_});
        QStringList rows;
        while (q.next())
            rows.append(q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString());
        return rows;
    }
    // Not part of init, because the first pairing test works without it. It writes no audit rows
    // either: the refusal tests seed first and still expect an empty audit.
    void seed() { accounting::store::ensureChart(db(), ledger_, accounting::BookType::full); }

private slots:
    // Qt Test calls this before every test function and again before each data row, so no subject,
    // pairing or audit row carries over. The environment has to exist before the service is
    // constructed. If the service did not open, the failed check makes Qt skip the test body.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
    }
    // The service goes first, while the environment it was started in still exists.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Follows one top-level subject and its child from creation to deletion. The steps build on
    // each other: the child needs 191, the edits need the child, and 191 can only be deleted once
    // the child is gone. The audit is compared at the end, so inserting a successful save anywhere
    // above also means adding its row there.
    void subjectsAreCreatedEditedAndDeleted() {
        seed();
        const ServiceReply top = save(R"({"code":"191","name":" 押金 ","category":"ASSET","direction":"DEBIT",
                                          "level":1,"is_active":true,"description":"押出的钱"})");
        QCOMPARE(top.code(), codes::kOk);
        QCOMPARE(top.data(), Json::parse(R"({"code":"191"})"));
        // The name was sent with a space on either side and is stored trimmed.
        QCOMPARE(column("191", "name").toString(), QStringLiteral("押金"));
        QCOMPARE(column("191", "description").toString(), QStringLiteral("押出的钱"));
        QCOMPARE(column("191", "is_system").toInt(), 0);

        // The child names no category or direction and takes both from its parent, ASSET and
        // DEBIT. Creating it also clears the parent's is_leaf.
        const ServiceReply child = save(R"({"code":"19101","name":"房东","parent_code":"191","level":2})");
        QCOMPARE(child.code(), codes::kOk);
        QCOMPARE(column("19101", "category").toString(), QStringLiteral("ASSET"));
        QCOMPARE(column("19101", "direction").toString(), QStringLiteral("DEBIT"));
        QCOMPARE(column("19101", "level").toInt(), 2);
        QCOMPARE(column("191", "is_leaf").toInt(), 0);

        // A statutory subject takes children too; its name stays.
        QCOMPARE(save(R"({"code":"10201","name":"工行","parent_code":"102"})").code(), codes::kOk);
        QCOMPARE(save(R"({"code":"102","name":"银行","category":"ASSET","direction":"DEBIT"})").code(),
                 codes::kInvalidInput);

        // Only the name differs from the stored row here, and only is_active in the next save.
        // That gives one SUBJECT_EDIT row for the name and one SUBJECT_DISABLE row for the switch,
        // each listing just what changed.
        QCOMPARE(
            save(
                R"({"code":"19101","name":"房东甲","category":"ASSET","direction":"DEBIT","is_active":true})")
                .code(),
            codes::kOk);
        QCOMPARE(
            save(
                R"({"code":"19101","name":"房东甲","category":"ASSET","direction":"DEBIT","is_active":false})")
                .code(),
            codes::kOk);
        QCOMPARE(column("19101", "is_active").toInt(), 0);
        // Category and direction may be left out when an existing subject is saved. Enabling again
        // is logged as SUBJECT_EDIT with enabled=false->true; there is no action of its own for
        // it.
        QCOMPARE(save(R"({"code":"19101","name":"房东甲","is_active":true})").code(), codes::kOk);
        QCOMPARE(column("19101", "is_active").toInt(), 1);

        // Deleting the child makes its parent a leaf again.
        QCOMPARE(remove("191").code(), codes::kSubjectInUse);
        QCOMPARE(remove("19101").code(), codes::kOk);
        QCOMPARE(column("191", "is_leaf").toInt(), 1);
        QCOMPARE(remove("191").code(), codes::kOk);
        // An invalid value, as opposed to an empty name, shows that the row is gone.
        QVERIFY(!column("191", "name").isValid());

        // Eight successful writes give eight rows. The refused rename of 102 and the refused first
        // deletion of 191 leave nothing here.
        QCOMPARE(audit(),
                 QStringList(
                     {"SUBJECT_CREATE 191 code=191;name=押金;level=1;parent=",
                      "SUBJECT_CREATE 19101 code=19101;name=房东;level=2;parent=191",
                      "SUBJECT_CREATE 10201 code=10201;name=工行;level=2;parent=102",
                      "SUBJECT_EDIT 19101 name=房东->房东甲", "SUBJECT_DISABLE 19101 enabled=true->false",
                      "SUBJECT_EDIT 19101 enabled=false->true", "SUBJECT_DELETE 19101 code=19101;name=房东甲",
                      "SUBJECT_DELETE 191 code=191;name=押金"}));
    }

    // Each body breaks one rule and is otherwise acceptable, so the expected code can be put down
    // to that rule. Keep it so when adding rows, since the test sees only the code and not which
    // check refused.
    void newSubjectsAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("letters") << QByteArray(
                                        R"({"code":"19A","name":"x","category":"ASSET","direction":"DEBIT"})")
                                 << int(codes::kInvalidInput);
        QTest::newRow("two digits on full books")
            << QByteArray(R"({"code":"19","name":"x","category":"ASSET","direction":"DEBIT"})")
            << int(codes::kInvalidInput);
        // Two spaces count as empty because names are trimmed before they are judged.
        QTest::newRow("empty name")
            << QByteArray(R"({"code":"191","name":"  ","category":"ASSET","direction":"DEBIT"})")
            << int(codes::kInvalidInput);
        // Five runs of ten characters plus one make 51. The line break in the raw literal falls
        // between two JSON members, where whitespace has no meaning.
        QTest::newRow("long name")
            << QByteArray(
                   R"({"code":"191","name":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一",
                              "category":"ASSET","direction":"DEBIT"})")
            << int(codes::kInvalidInput);
        QTest::newRow("unknown category")
            << QByteArray(R"({"code":"191","name":"x","category":"X","direction":"DEBIT"})")
            << int(codes::kInvalidInput);
        QTest::newRow("no direction")
            << QByteArray(R"({"code":"191","name":"x","category":"ASSET"})") << int(codes::kInvalidInput);
        // A child's code must begin with its parent's: 10301 starts with 103, not 102.
        QTest::newRow("child code not the parent's")
            << QByteArray(R"({"code":"10301","name":"x","parent_code":"102"})") << int(codes::kInvalidInput);
        QTest::newRow("missing parent")
            << QByteArray(R"({"code":"19901","name":"x","parent_code":"199"})") << int(codes::kInvalidInput);
        // A child may leave its direction out and inherit it, but it may not contradict the
        // parent. 101 is a debit subject, so CREDIT is refused.
        QTest::newRow("other side than the parent")
            << QByteArray(R"({"code":"10101","name":"x","parent_code":"101","direction":"CREDIT"})")
            << int(codes::kInvalidInput);
        // Code and parent fit together here, so the refusal comes from 152 itself, which takes no
        // children.
        QTest::newRow("below accumulated depreciation")
            << QByteArray(R"({"code":"15201","name":"x","parent_code":"152"})") << int(codes::kInvalidInput);
        // Depends on the category mapping to 504 that the test body inserts. This is the one row
        // that expects kSubjectInUse, because the request is well formed and an existing use
        // stands in its way.
        QTest::newRow("below a mapped parent")
            << QByteArray(R"({"code":"50401","name":"x","parent_code":"504"})") << int(codes::kSubjectInUse);
        // A level may be sent but has to agree with the depth: 10101 below 101 is level 2, not 3.
        QTest::newRow("level given wrong")
            << QByteArray(R"({"code":"10101","name":"x","parent_code":"101","level":3})")
            << int(codes::kInvalidInput);
        QTest::newRow("name not text")
            << QByteArray(R"({"code":"191","name":5,"category":"ASSET","direction":"DEBIT"})")
            << int(codes::kInvalidInput);
    }
    // The mapping is inserted for every row although only the one about the mapped parent needs
    // it. Besides the code, each refusal must carry a message, stay below HTTP 500 and leave no
    // audit row.
    void newSubjectsAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        seed();
        db().run(
            QStringLiteral("INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                           "subject_code, counter_subject_code) VALUES (?, 0, '水电费', 1, '504', '101')"),
            {ledger_});
        const ServiceReply reply = save(body.constData());
        QCOMPARE(reply.code(), code);
        QVERIFY(reply.status < 500);
        QVERIFY(!reply.message().isEmpty());
        QVERIFY(audit().isEmpty());
    }

    // Each level adds two digits: 101, 10101, 1010101. The level is worked out from the parent
    // when it is not sent, giving 3 for the seven-digit code, and a fourth level is refused even
    // though its code is formed correctly.
    void levelThreeIsTheLast() {
        seed();
        QCOMPARE(save(R"({"code":"10101","name":"a","parent_code":"101"})").code(), codes::kOk);
        QCOMPARE(save(R"({"code":"1010101","name":"b","parent_code":"10101"})").code(), codes::kOk);
        QCOMPARE(column("1010101", "level").toInt(), 3);
        QCOMPARE(save(R"({"code":"101010101","name":"c","parent_code":"1010101"})").code(),
                 codes::kInvalidInput);
    }

    // Gives each of three new subjects exactly one kind of use: 191 a category mapping, 192 an
    // opening balance, 193 a voucher entry. With one cause per subject, the full message can be
    // compared. The uses are inserted directly, so no other route has to accept them first.
    void usedSubjectsAreNeitherDisabledNorDeleted() {
        seed();
        QCOMPARE(save(R"({"code":"191","name":"押金","category":"ASSET","direction":"DEBIT"})").code(),
                 codes::kOk);
        QCOMPARE(save(R"({"code":"192","name":"保证金","category":"ASSET","direction":"DEBIT"})").code(),
                 codes::kOk);
        QCOMPARE(save(R"({"code":"193","name":"暂付","category":"ASSET","direction":"DEBIT"})").code(),
                 codes::kOk);
        db().run(QStringLiteral("INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                                "subject_code, counter_subject_code) VALUES (?, 0, '押金', 1, '191', '101')"),
                 {ledger_});
        db().run(QStringLiteral("INSERT INTO acct_openings (ledger_id, year, subject_code, debit_micros) "
                                "VALUES (?, 2026, '192', 5000000)"),
                 {ledger_});
        // The entry below refers to the voucher by its row id, so the id has to be fetched from
        // this insert.
        const qint64 voucher =
            db().run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, "
                                    "year, month) VALUES (?, '记-0001', '2026-03-01', 2026, 3)"),
                     {ledger_})
                .lastInsertId()
                .toLongLong();
        db().run(QStringLiteral(
                     "INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros) "
                     "VALUES (?, 0, '193', 1000000)"),
                 {voucher});

        const ServiceReply mapped = save(R"({"code":"191","name":"押金","is_active":false})");
        QCOMPARE(mapped.code(), codes::kSubjectInUse);
        QCOMPARE(mapped.message(), QStringLiteral("「191 押金」已被「类别 → 科目映射」使用，不能停用"));
        QCOMPARE(save(R"({"code":"193","name":"暂付","is_active":false})").message(),
                 QStringLiteral("「193 暂付」已被 1 条凭证分录引用，不能停用"));
        // An opening balance does not block disabling.
        QCOMPARE(save(R"({"code":"192","name":"保证金","is_active":false})").code(), codes::kOk);

        // Deletion is stricter than disabling: the opening balance that let 192 be disabled a
        // moment ago now blocks its deletion. Each message ends with the remedy that fits its
        // cause.
        QCOMPARE(remove("191").message(),
                 QStringLiteral("「191 押金」已被「类别 → 科目映射」使用，不能删除；请先调整类别映射"));
        QCOMPARE(remove("192").message(),
                 QStringLiteral("「192 保证金」已录入期初余额，不能删除；请先清空该科目的期初余额"));
        QCOMPARE(remove("193").message(),
                 QStringLiteral("「193 暂付」已被 1 条凭证分录引用，不能删除；如不再使用请点「停用」"));
        // 101 is also the counter subject of the mapping above, yet the message speaks of its
        // being a preset subject.
        QCOMPARE(remove("101").message(),
                 QStringLiteral("「101 现金」是系统预置科目，不能删除；如不再使用请点「停用」"));
        QCOMPARE(remove("101").code(), codes::kSubjectInUse);
        // An unknown code is invalid input, not a subject in use.
        QCOMPARE(remove("999").code(), codes::kInvalidInput);
        // Code, category, side and parent never change.
        QCOMPARE(save(R"({"code":"191","name":"押金","category":"LIABILITY"})").code(), codes::kInvalidInput);
    }

    // Runs without a chart: the list comes from the saved pairings alone, and a ledger without any
    // gets an empty array, not an error.
    void pairingsAreTheLedgersOwnByCode() {
        const ServiceReply empty = pairings(ledger_);
        QCOMPARE(empty.code(), codes::kOk);
        QCOMPARE(empty.data()["list"], Json::array());

        // Inserted as 102 then 101, so the order checked below must come from sorting by code and
        // not from insertion.
        for (const char* code : {"102", "101"}) {
            db().run(
                QStringLiteral(
                    "INSERT INTO acct_subject_pairings (ledger_id, code, debit_partners, "
                    "credit_partners, reason, updated_at) VALUES (?, ?, ?, ?, ?, '2026-01-01 00:00:00')"),
                {ledger_, QString::fromLatin1(code), QStringLiteral(R"(["301","121"])"), QStringLiteral("[]"),
                 QStringLiteral("自定")});
        }
        const Json list = pairings(ledger_).data()["list"];
        QCOMPARE(list.size(), size_t(2));
        // The partner lists are stored as JSON text and come back as arrays in their saved order,
        // 301 before 121. Comparing the whole object also shows that updated_at is not sent.
        QCOMPARE(list[0], Json::parse(R"({"code":"101","debit_partners":["301","121"],"credit_partners":[],
                                          "reason":"自定"})"));
        QCOMPARE(json::text(list[1], "code"), QStringLiteral("102"));
    }

    void pairingsAreSavedWhole() {
        seed();
        // Covers the tidying of a list: " 301 ", "121", "301" and "" become 301 and 121, trimmed,
        // with the repeat and the blank dropped and the first occurrence keeping its place. 999 is
        // kept as a partner although it is not in the chart.
        const ServiceReply saved = post(
            "subject/pairing/save", Json::parse(R"({"code":" 101 ","debit_partners":[" 301 ","121","301",""],
                                                        "credit_partners":["501","999"]})"));
        QCOMPARE(saved.code(), codes::kOk);
        QCOMPARE(saved.data(), Json::parse(R"({"code":"101"})"));
        QCOMPARE(
            pairings(ledger_).data()["list"],
            Json::parse(
                R"([{"code":"101","debit_partners":["301","121"],"credit_partners":["501","999"],"reason":""}])"));
        // Two empty lists are a pairing of their own.
        QCOMPARE(post("subject/pairing/save",
                      Json::parse(R"({"code":"101","debit_partners":[],"credit_partners":[]})"))
                     .code(),
                 codes::kOk);
        // Still one entry: the second save replaced the first pairing of 101 instead of adding to
        // it.
        QCOMPARE(pairings(ledger_).data()["list"],
                 Json::parse(R"([{"code":"101","debit_partners":[],"credit_partners":[],"reason":""}])"));
        // The counts are taken after the tidying, so the four debit partners sent are logged as 2.
        QCOMPARE(audit(), QStringList({"SUBJECT_PAIRING_SAVE 101 debit=2;credit=2",
                                       "SUBJECT_PAIRING_SAVE 101 debit=0;credit=0"}));
        // Deleting the subject takes its pairing with it.
        QCOMPARE(save(R"({"code":"191","name":"押金","category":"ASSET","direction":"DEBIT"})").code(),
                 codes::kOk);
        QCOMPARE(post("subject/pairing/save",
                      Json::parse(R"({"code":"191","debit_partners":["101"],"credit_partners":[]})"))
                     .code(),
                 codes::kOk);
        QCOMPARE(remove("191").code(), codes::kOk);
        // The one left is the pairing of 101; that of 191 went with its subject.
        QCOMPARE(pairings(ledger_).data()["list"].size(), size_t(1));
    }

    void pairingSavesAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        // The subject of a pairing must exist in the chart, unlike its partners, where 999 is
        // accepted.
        QTest::newRow("code outside the chart")
            << QByteArray(R"({"code":"999","debit_partners":[],"credit_partners":[]})")
            << int(codes::kInvalidInput);
        QTest::newRow("partners as text")
            << QByteArray(R"({"code":"101","debit_partners":"121","credit_partners":[]})")
            << int(codes::kInvalidInput);
        QTest::newRow("a number among the partners")
            << QByteArray(R"({"code":"101","debit_partners":[121],"credit_partners":[]})")
            << int(codes::kInvalidInput);
        // A missing list is refused and not read as empty, since an empty list is a valid choice
        // that would replace what was saved.
        QTest::newRow("credit missing")
            << QByteArray(R"({"code":"101","debit_partners":[]})") << int(codes::kInvalidInput);
    }
    // A refusal has to leave both the pairing list and the audit empty, so a body that fails on
    // its second list must not have stored the first.
    void pairingSavesAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        seed();
        const ServiceReply reply = post("subject/pairing/save", Json::parse(body.constData()));
        QCOMPARE(reply.code(), code);
        QVERIFY(reply.status < 500);
        QCOMPARE(pairings(ledger_).data()["list"], Json::array());
        QVERIFY(audit().isEmpty());
    }

    // The book type decides, not the enabled flag: FULL answers even when disabled, while BASIC is
    // refused although enabled. An empty type stands for a ledger without a profile.
    void pairingsNeedChartBooks_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("code");
        QTest::newRow("full, disabled") << "FULL" << false << int(codes::kOk);
        QTest::newRow("simple") << "SIMPLE" << true << int(codes::kOk);
        QTest::newRow("basic") << "BASIC" << true << int(codes::kAcctNotEnabled);
        QTest::newRow("unregistered") << "" << true << int(codes::kAcctNotEnabled);
    }
    // Uses the personal ledger because ledger_ already has full books from init.
    void pairingsNeedChartBooks() {
        QFETCH(QString, bookType);
        QFETCH(bool, enabled);
        QFETCH(int, code);
        const qint64 personal = *ledgers::ownIdByName(db(), user_.id, ledgers::kPersonal);
        if (!bookType.isEmpty()) setProfile(personal, qPrintable(bookType), enabled);
        QCOMPARE(pairings(personal).code(), code);
    }

    // Two different refusals. With the user's own phone and token, a ledger of somebody else is
    // reported as not found. With a phone that does not match the token, the request ends in HTTP
    // 403, although the ledger does belong to the token's owner.
    void pairingsOfAnotherUsersLedgerAreRefused() {
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        const qint64 theirs = service_->businessLedgerWithFullBooks(other);
        QCOMPARE(pairings(theirs).code(), codes::kLedgerNotFound);
        // Another user's phone with the caller's token.
        ServiceHarness::User impostor = other;
        impostor.phone = user_.phone;
        QCOMPARE(get(QStringLiteral("/mosstally/api/acct/subject/pairing"), theirs, impostor).status, 403);
    }
};

MOSS_TEST(TestAcctSubjectRoutes, unit)
#include "test_acct_subject_routes.moc"
