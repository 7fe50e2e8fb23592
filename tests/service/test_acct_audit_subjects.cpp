/*
 * Drives the bookkeeping routes through a test service and checks which subject codes the audit
 * log keeps for each action. The helpers send requests under one user's phone, token and ledger,
 * while direct SQL plants the rows a test starts from and reads back the stored entries and log
 * rows. Expected codes are taken from the voucher entries, so the log is compared with a second
 * source. Each test gets a fresh environment and has to register the books before the subject list
 * answers.
 */
#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The "subjects" field of a detail ("" when it has none).
QString acctAuditSubjectsField(const QString& detail) {
    // A detail is a run of key=value parts split by semicolons, and "subjects=" is 9 characters
    // long. From "voucher_no=X;subjects=504,102" the result is "504,102".
    for (const QString& part : detail.split(u';')) {
        if (part.startsWith(u"subjects=")) return part.mid(9);
    }
    return QString();
}

}  // namespace

// The subjects of the audit log against the service's own rows: every row of a voucher, those the
// books' engine makes included, carries its entries' codes, so the subject filter finds it; the
// filter's choices are read for the whole book, and third-tier books keep none.
class TestAcctAuditSubjects : public QObject {
    Q_OBJECT

private:
    // Declared before the service, so that even without cleanup() the service would be destroyed
    // first and the environment after it.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    // Dereferences the optional, so it may be used only between init() and cleanup().
    Database& db() { return service_->db(); }
    // The body is taken by value because the phone and ledger are written into the copy; values a
    // caller put under those two keys are replaced.
    ServiceReply post(const QString& path, Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(u"/mosstally/api/acct/"_s + path, body, user_.token);
    }
    // A ledger of 0 stands for the test's own ledger. Another id sends the same user's phone and
    // token with a ledger that may not be theirs, which the refusal test relies on.
    ServiceReply get(const QString& path, QList<std::pair<QString, QString>> query = {}, qint64 ledger = 0) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger ? ledger : ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(u"/mosstally/api/acct/"_s + path + u'?' + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    ServiceReply register_(const char* type) { return service_->registerBooks(user_, ledger_, type); }
    // Amounts are in whole currency units, not in the micros that the tables store.
    static Json entry(const char* code, double debit, double credit) {
        return Json{{"summary", "房租"}, {"subject_code", code}, {"debit", debit}, {"credit", credit}};
    }
    // A reply without the key gives 0, so a failed request shows up as an id that is not positive.
    // Asset replies carry their id under "id" instead of the default key.
    qint64 idOf(const ServiceReply& reply, const char* key = "voucher_id") {
        return json::integerOr(reply.data(), key, 0);
    }
    // Writes the row straight into the table without an upload. The one name fills the display
    // name, the name key and the storage key, and the size of 3 is nominal.
    qint64 attachment(const QString& name) {
        return db()
            .run(
                u"INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
                "created_at) VALUES (?, ?, ?, ?, 'image/png', 3, '2026-03-01 10:00:00')"_s,
                {user_.id, name, name, name})
            .lastInsertId()
            .toLongLong();
    }
    // Bound to an original document, submitted and posted.
    bool postWithPaper(qint64 voucher, const QString& paper) {
        // The order is bind, submit, post, and && stops at the first step that fails, so a later
        // request is never sent for a voucher that missed an earlier step.
        return post(u"voucher/attachment/bind"_s, Json{{"voucher_id", voucher},
                                                       {"action", "bind"},
                                                       {"attachment_ids", Json::array({attachment(paper)})}})
                       .code() == codes::kOk &&
               post(u"voucher/submit"_s, Json{{"voucher_id", voucher}}).code() == codes::kOk &&
               post(u"voucher/post"_s, Json{{"voucher_id", voucher}}).code() == codes::kOk;
    }
    // The codes of a voucher's entries in their order, each once, joined by ",".
    QString entryCodes(const QString& voucherNo) {
        // The ledger is part of the condition, so a voucher with the same number in another ledger
        // is not read.
        QSqlQuery q = db().run(
            u"SELECT e.subject_code FROM acct_voucher_entries e JOIN acct_vouchers v ON "
            "v.id = e.voucher_id WHERE v.ledger_id = ? AND v.voucher_no = ? ORDER BY "
            "e.position"_s,
            {ledger_, voucherNo});
        QStringList codes;
        while (q.next())
            if (!codes.contains(q.value(0).toString())) codes << q.value(0).toString();
        return codes.join(u',');
    }
    // The actions of the log rows that the service returns for one subject, in the reply's order
    // and with repeats kept. The explicit limit of 200 keeps the result from depending on the
    // route's own page size.
    QStringList actionsFound(const QString& subject) {
        QStringList actions;
        const ServiceReply found =
            get(u"audit-logs"_s, {{u"limit"_s, u"200"_s}, {u"subject_code"_s, subject}});
        for (const Json& row : found.data()["list"]) actions << json::text(row, "action");
        return actions;
    }

private slots:
    // Qt Test runs this before every test function, so no rows carry over between tests. The
    // environment has to exist before the service is opened in it.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000137"_s);
        // The user's business ledger already exists once the user is added; the optional is
        // dereferenced without a check.
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
    }
    // Takes things down in the reverse order of init(), the service before the environment it runs
    // in.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // A year of double-entry books: a voucher by hand through its whole life, a record's draft made
    // and deleted, a depreciation, a disposal and the year-end carry forward. Every row that names a
    // voucher carries the codes of that voucher's entries.
    void everyVoucherRowCarriesItsSubjects() {
        QCOMPARE(register_("FULL").code(), codes::kOk);
        // A balanced voucher, 3000 debited to 504 and 3000 credited to 102, so its log rows are
        // expected to carry "504,102".
        const ServiceReply manual =
            post(u"voucher/save"_s,
                 Json{{"voucher_id", nullptr},
                      {"voucher_date", "2026-03-05"},
                      {"year", 2026},
                      {"month", 3},
                      {"entries", Json::array({entry("504", 3000, 0), entry("102", 0, 3000)})}});
        QCOMPARE(manual.code(), codes::kOk);
        QVERIFY(postWithPaper(idOf(manual), u"房租收据.png"_s));
        // Reversal comes after posting and adds the VOUCHER_REVERSE row that is looked for below.
        QCOMPARE(
            post(u"voucher/reverse"_s, Json{{"voucher_id", idOf(manual)}, {"reason", "金额有误"}}).code(),
            codes::kOk);
        // The record is planted by SQL since only its id matters here; 1000000 micros equal the 1
        // that the draft below debits and credits.
        const qint64 record = db().run(
                                      u"INSERT INTO records (user_id, ledger_id, category, amount_micros, "
                                      u"is_expense, is_posted, "
                                      "record_date, record_time, created_at) VALUES (?, ?, '进货', 1000000, "
                                      "1, 1, '2026-04-02', "
                                      "'12:00', '2026-04-02 12:00:00')"_s,
                                      {user_.id, ledger_})
                                  .lastInsertId()
                                  .toLongLong();
        const ServiceReply drafted = post(
            u"voucher/save"_s,
            Json{{"source", "record"},
                 {"source_record_id", record},
                 {"voucher_date", "2026-04-02"},
                 {"entries",
                  Json::array(
                      {Json{{"summary", "进货"}, {"subject_code", "121"}, {"debit", 1}, {"credit", 0}},
                       Json{{"summary", "进货"}, {"subject_code", "101"}, {"debit", 0}, {"credit", 1}}})}});
        QCOMPARE(drafted.code(), codes::kOk);
        // The number has to be read while the draft still exists. After the deletion it is the
        // only way to recognise the draft's rows in the log.
        const QString draftNo = json::text(
            get(u"voucher"_s, {{u"voucher_id"_s, QString::number(idOf(drafted))}}).data(), "voucher_no");
        QCOMPARE(post(u"voucher/delete"_s, Json{{"voucher_id", idOf(drafted)}}).code(), codes::kOk);

        // Returns the new asset's id, or 0 when the request failed. Only name, value and start
        // date differ between the assets.
        const auto addAsset = [this](const char* name, double value, const char* start) {
            return idOf(post(u"fixed-assets"_s, Json{{"name", name},
                                                     {"original_value", value},
                                                     {"start_date", start},
                                                     {"useful_life", 1},
                                                     {"residual_rate", 0},
                                                     {"method", "straight_line"}}),
                        "id");
        };
        QVERIFY(addAsset("收银机", 12000, "2026-10-10") > 0);
        // The id is kept because the disposal below names this asset.
        const qint64 shelf = addAsset("货架", 6000, "2026-11-20");
        // The reply names the voucher that the depreciation made. It is submitted and posted
        // without an attachment, unlike the manual and the disposal vouchers, which go through
        // postWithPaper().
        const ServiceReply depreciated =
            post(u"fixed-assets"_s, Json{{"action", "depreciate"}, {"period", "2026-11"}});
        QCOMPARE(depreciated.code(), codes::kOk);
        QCOMPARE(post(u"voucher/submit"_s, Json{{"voucher_id", idOf(depreciated)}}).code(), codes::kOk);
        QCOMPARE(post(u"voucher/post"_s, Json{{"voucher_id", idOf(depreciated)}}).code(), codes::kOk);
        // Disposal also answers with a voucher id, and that voucher is bound to a document before
        // it is posted.
        const ServiceReply disposed = post(u"fixed-assets"_s, Json{{"action", "dispose"},
                                                                   {"id", shelf},
                                                                   {"dispose_type", "SCRAP"},
                                                                   {"dispose_date", "2026-12-10"},
                                                                   {"income", 100},
                                                                   {"expense", 0}});
        QCOMPARE(disposed.code(), codes::kOk);
        QVERIFY(postWithPaper(idOf(disposed), u"处置单.png"_s));
        // Runs last, when the year's other vouchers have been posted, reversed or deleted.
        const ServiceReply carried = post(u"year-end/carry-forward"_s, Json{{"year", 2026}});
        QVERIFY2(carried.code() == codes::kOk, qPrintable(carried.message()));

        // Only rows that name a voucher are read; rows for registering the books or adding an
        // asset have no entries to compare with.
        QSqlQuery q = db().run(
            u"SELECT action, detail FROM acct_audit_logs WHERE ledger_id = ? AND detail LIKE '%voucher_no=%' "
            "ORDER BY id"_s,
            {ledger_});
        QSet<QString> actions;
        while (q.next()) {
            const QString action = q.value(0).toString();
            const QString detail = q.value(1).toString();
            actions.insert(action);
            // "voucher_no=" is 11 characters long, so mid(11) leaves the bare number.
            QString number;
            for (const QString& part : detail.split(u';'))
                if (part.startsWith(u"voucher_no=")) number = part.mid(11);
            // The record's draft is gone with its entries; it debited 121 from 101.
            const QString expected = number == draftNo ? u"121,101"_s : entryCodes(number);
            // Without this check, a number that matches no voucher would give an empty
            // expectation, which would then equal a row that has no subjects field.
            QVERIFY2(!expected.isEmpty(), qPrintable(detail));
            QCOMPARE(acctAuditSubjectsField(detail), expected);
        }
        // The loop above would pass on an empty result, so this makes sure that each kind of row
        // was really seen. No request here asks for an audit, yet its row is expected as part of
        // taking a voucher to posted.
        for (const char* action : {"VOUCHER_CREATE", "VOUCHER_ATTACHMENT_BIND", "VOUCHER_SUBMIT",
                                   "VOUCHER_AUDIT_PASS", "VOUCHER_POST", "VOUCHER_REVERSE", "VOUCHER_DELETE",
                                   "FIXED_ASSET_DEPRECIATE", "FIXED_ASSET_DISPOSE", "YEAR_END_CARRY_FORWARD"})
            QVERIFY2(actions.contains(QString::fromLatin1(action)), action);

        // Filtering by the subject finds the engine's vouchers.
        const QStringList accumulated = actionsFound(u"152"_s);
        QVERIFY2(accumulated.contains(u"FIXED_ASSET_DEPRECIATE"_s) && accumulated.contains(u"VOUCHER_POST"_s),
                 qPrintable(accumulated.join(u',')));
        // An exact comparison: one row names 311, and a second row or another action would fail
        // it.
        QCOMPARE(actionsFound(u"311"_s), QStringList{u"YEAR_END_CARRY_FORWARD"_s});
        QVERIFY(actionsFound(u"153"_s).contains(u"FIXED_ASSET_DISPOSE"_s));

        // The choices of the subject filter: every code a row of the book names, with its name.
        const ServiceReply subjects = get(u"audit-logs/subjects"_s);
        QCOMPARE(subjects.code(), codes::kOk);
        QCOMPARE(subjects.data()["keeps_subjects"], true);
        // Code and name are joined into one text, so a single comparison covers both as well as
        // the order. Each code appears once although several rows name 504, and 121 is listed even
        // though the draft that used it was deleted.
        QStringList choices;
        for (const Json& row : subjects.data()["list"])
            choices << json::text(row, "code") + u' ' + json::text(row, "name");
        QCOMPARE(choices, (QStringList{u"101 现金"_s, u"102 银行存款"_s, u"121 存货"_s, u"151 固定资产"_s,
                                       u"152 累计折旧"_s, u"153 固定资产清理"_s, u"311 本年应税所得"_s,
                                       u"504 营业费用"_s, u"511 营业外收支"_s}));
    }

    // A subject's own rows name it, a deleted one by its bare code; a reminder's code is none.
    void subjectRowsAndOtherCodes() {
        QCOMPARE(register_("FULL").code(), codes::kOk);
        // Each new code extends its parent's, 10201 under 102 and 12101 under 121.
        for (const auto& [code, name, parent] :
             {std::tuple{"10201", "工行基本户", "102"}, std::tuple{"12101", "原材料", "121"}}) {
            const ServiceReply saved =
                post(u"subject/save"_s, Json{{"code", code}, {"name", name}, {"parent_code", parent}});
            QVERIFY2(saved.code() == codes::kOk, qPrintable(saved.message()));
        }
        QCOMPARE(post(u"subject/delete"_s, Json{{"code", "12101"}}).code(), codes::kOk);
        // The request has a field called "code" too, but its value is a reminder's and must not
        // turn up among the subjects.
        QCOMPARE(
            post(u"reminders"_s, Json{{"code", "SETUP_BOOKS"}, {"title", "完成建账设置"}, {"action", "done"}})
                .code(),
            codes::kOk);
        // The whole list is compared, so an extra entry such as SETUP_BOOKS fails as surely as a
        // lost one. The deleted 12101 stays with an empty name.
        QCOMPARE(get(u"audit-logs/subjects"_s).data()["list"],
                 Json::parse(R"([{"code":"10201","name":"工行基本户"},{"code":"12101","name":""}])"));
    }

    // Third-tier books keep no subjects, whatever their rows name; books never registered and
    // another user's ledger are refused.
    void thirdTierAndRefusals() {
        // Asked before any registration, which is why it has to stay the first request of this
        // test.
        QCOMPARE(get(u"audit-logs/subjects"_s).code(), codes::kAcctNotEnabled);
        QCOMPARE(register_("FULL").code(), codes::kOk);
        QCOMPARE(
            post(u"subject/save"_s, Json{{"code", "10201"}, {"name", "工行基本户"}, {"parent_code", "102"}})
                .code(),
            codes::kOk);
        // Shows that the log does name a subject, so the empty list after the change of type comes
        // from the type and not from an empty log.
        QCOMPARE(get(u"audit-logs/subjects"_s).data()["list"].size(), size_t(1));
        // Before the books start their type may change.
        QCOMPARE(register_("BASIC").code(), codes::kOk);
        const ServiceReply basic = get(u"audit-logs/subjects"_s);
        QCOMPARE(basic.code(), codes::kOk);
        QCOMPARE(basic.data(), Json::parse(R"({"keeps_subjects":false,"list":[]})"));
        // The second user is needed only for a ledger that exists but belongs to someone else. The
        // request still carries the first user's phone and token, and the check asks for a refusal
        // without fixing its code.
        const ServiceHarness::User other = service_->addUser(u"13800000138"_s);
        const qint64 foreign = *ledgers::ownIdByName(db(), other.id, ledgers::kBusiness);
        QVERIFY(get(u"audit-logs/subjects"_s, {}, foreign).code() != codes::kOk);
    }
};

MOSS_TEST(TestAcctAuditSubjects, unit)

#include "test_acct_audit_subjects.moc"
