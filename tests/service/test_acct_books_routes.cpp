/*
 * Runs the accounting endpoints against a real in-process service and checks both the replies and
 * the rows left in the store. init() gives each case a fresh environment, service and user, and
 * get() and post() fill in that user's phone, business ledger and token unless a case passes
 * others. Cases that need books call saveProfile() first, because subjects and openings are
 * refused for an unregistered ledger. States that are awkward to reach by request, such as posted
 * vouchers, shares or old rows, are written with SQL through db().
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/server/schema.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrlQuery>

// The books' foundation driven in process: the set-up's save with the chart it seeds, the subjects,
// opening balances with their carry forward, the advice, the ledger statuses, the audit log and who
// may reach them.
class TestAcctBooksRoutes : public QObject {
    Q_OBJECT

private:
    using Query = QList<std::pair<QString, QString>>;
    // Declared ahead of the service so that, with members destroyed in reverse order, the service
    // is gone before the environment it was started in.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    // The default ledger of get() and post(). A case that wants the personal one has to put
    // personal_ into the body itself.
    qint64 ledger_ = 0;
    qint64 personal_ = 0;

    // Dereferences the optional, so it may be called only between init() and cleanup(). Writes
    // made here skip the checks that the endpoints apply.
    Database& db() { return service_->db(); }

    // Each pair in the query replaces an item already set under its key. A case can therefore send
    // a foreign phone or ledger without a second value going along, and when a key is given twice
    // the last value wins.
    ServiceReply get(const QString& endpoint, Query query = {}, const QString& token = QString()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        for (const auto& [key, value] : query) {
            q.removeAllQueryItems(key);
            q.addQueryItem(key, value);
        }
        // Full encoding turns non-ASCII values into percent escapes, as the Chinese keywords of
        // auditFilters() need: 期 goes out as %E6%9C%9F.
        return service_->get(u"/mosstally/api/acct/"_qs + endpoint + u'?' + q.toString(QUrl::FullyEncoded),
                             token.isEmpty() ? user_.token : token);
    }
    // The defaults are filled in only where the body lacks the key, so a phone or ledger_id set by
    // the case is sent as it is.
    ServiceReply post(const QString& endpoint, Json body, const QString& token = QString()) {
        if (!body.contains("phone")) body["phone"] = json::str(user_.phone);
        if (!body.contains("ledger_id")) body["ledger_id"] = ledger_;
        // Members in the order the client sends them: phone and ledger first.
        Json ordered = Json::object();
        ordered["phone"] = body["phone"];
        ordered["ledger_id"] = body["ledger_id"];
        // The loop meets phone and ledger_id again. Assigning to a key that exists rewrites its
        // value with the same one and adds no second member.
        for (auto it = body.begin(); it != body.end(); ++it) ordered[it.key()] = it.value();
        return service_->post(u"/mosstally/api/acct/"_qs + endpoint, ordered, token.isEmpty() ? user_.token : token);
    }
    // A body the service accepts as it stands. profileSaveRefusals() relies on this, since it
    // changes one member at a time and takes the refusal as caused by that member alone.
    static Json profileBody(const char* type, bool enabled = true, int startYear = 2026) {
        return Json{{"enabled", enabled},          {"book_type", type},        {"registered_capital", 300000.0},
                    {"monthly_sales", 50000.5},    {"filed", true},            {"filed_at", "2026-12-14 09:30:00"},
                    {"basic_forms", Json::array({"收支凭证粘贴簿"})}, {"start_year", startYear}, {"start_month", 3}};
    }
    ServiceReply saveProfile(const char* type, bool enabled = true, int startYear = 2026) {
        return post(QStringLiteral("profile/save"), profileBody(type, enabled, startYear));
    }
    // Amounts are yuan as JSON numbers, not cents or micros. voucher() takes cents instead, so
    // 500.00 yuan is 500 here and 50000 there.
    static Json row(const char* code, double debit, double credit) {
        return Json{{"subject_code", code}, {"debit_balance", debit}, {"credit_balance", credit}};
    }
    ServiceReply saveOpening(int year, Json rows) {
        return post(QStringLiteral("opening/save"), Json{{"year", year}, {"rows", std::move(rows)}});
    }
    ServiceReply opening(int year) { return get(QStringLiteral("opening"), {{u"year"_qs, QString::number(year)}}); }
    Json subjects() { return get(QStringLiteral("subjects")).data()["list"]; }
    // Fetches the whole list anew on every call, so the result shows the chart as it is now. An
    // unknown code gives a null value.
    Json subjectOf(const char* code) {
        for (const Json& s : subjects()) {
            if (s["code"] == code) return s;
        }
        return Json();
    }
    // A voucher of the ledger written into the store, with two entries.
    qint64 voucher(const char* status, const char* day, const char* debitCode, const char* creditCode, qint64 cents) {
        // The year and month columns are taken from the same date as voucher_date, so the three
        // can't disagree. The day has to be in ISO form, such as 2026-03-05.
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const qint64 id = db().run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, "
                                                  "year, month, status) VALUES (?, '', ?, ?, ?, ?)"),
                                   {ledger_, QString::fromLatin1(day), date.year(), date.month(),
                                    QString::fromLatin1(status)})
                               .lastInsertId()
                               .toLongLong();
        // Both entries carry the same amount, one on each side, so the voucher balances. The store
        // counts in micros, a millionth of a yuan, and a cent is 10000 of them: 50000 cents become
        // 500000000 micros, or 500.00 yuan.
        const QString insert = QStringLiteral("INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, "
                                              "debit_micros, credit_micros) VALUES (?, ?, ?, ?, ?)");
        db().run(insert, {id, 0, QString::fromLatin1(debitCode), cents * 10000, 0});
        db().run(insert, {id, 1, QString::fromLatin1(creditCode), 0, cents * 10000});
        return id;
    }
    // The limit is appended last and so overrides one given in the query. 200 is the largest page
    // accepted, as auditFilters() sees 201 refused. Actions come back in the order of the reply,
    // which the cases compare.
    QStringList auditActions(Query query = {}) {
        query.append({u"limit"_qs, u"200"_qs});
        QStringList out;
        const ServiceReply reply = get(QStringLiteral("audit-logs"), query);
        for (const Json& item : reply.data()["list"]) out.append(json::text(item, "action"));
        return out;
    }

private slots:
    // Qt Test calls this before every test function and every data row, so nothing saved by one
    // row is seen by the next. If a check in here fails, the test function isn't run.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        // Exact expectations rest on the standing clock: an audit row must read 2026-12-14
        // 09:30:00, and a start year of 2028 counts as past next year only while the current year
        // is 2026.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        // Both lookups are dereferenced without a check, so addUser() must have left the user with
        // a business and a personal ledger.
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        personal_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kPersonal);
    }
    // Reset in the reverse of the order in init(): the service has to let go before its
    // environment is taken away.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Asking for the profile of a ledger without books is no error: it answers with registered
    // false and start year 0. Subjects and openings have nothing to fall back on and answer
    // kAcctNotEnabled.
    void unregisteredProfileAndSubjects() {
        const ServiceReply profile = get(QStringLiteral("profile"));
        QCOMPARE(profile.code(), codes::kOk);
        QCOMPARE(profile.data()["registered"], false);
        QCOMPARE(profile.data()["start_year"], 0);
        QCOMPARE(json::text(profile.data(), "ledger_name"), ledgers::kBusiness);
        QCOMPARE(get(QStringLiteral("subjects")).code(), codes::kAcctNotEnabled);
        QCOMPARE(opening(2026).code(), codes::kAcctNotEnabled);
    }

    // FULL and SIMPLE registrations seed their charts (with the extension subjects), registered
    // but not yet enabled; the profile reads back as saved.
    void registrationSeedsTheChart_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("income");
        QTest::addColumn<QByteArray>("child");
        // The report line of the child: its top-level subject's (07 of simple books feeds none).
        QTest::addColumn<QString>("line");
        // The count covers every level of the chart, parents and children alike. A child's code
        // starts with its parent's: 10301 belongs to 103, and 0701 to 07.
        QTest::newRow("FULL") << QByteArray("FULL") << 30 << QByteArray("501") << QByteArray("10301")
                              << QStringLiteral("其他货币资金");
        QTest::newRow("SIMPLE") << QByteArray("SIMPLE") << 15 << QByteArray("31") << QByteArray("0701") << QString();
    }
    // The first save leaves the books disabled, yet subjects() already lists the chart. The
    // kAcctNotEnabled refusal therefore depends on registration and not on the enabled flag.
    void registrationSeedsTheChart() {
        QFETCH(QByteArray, type);
        QFETCH(int, count);
        QFETCH(QByteArray, income);
        QFETCH(QByteArray, child);
        QFETCH(QString, line);
        const ServiceReply saved = saveProfile(type.constData(), false);
        QCOMPARE(saved.code(), codes::kOk);
        QCOMPARE(saved.message(), QStringLiteral("已保存建账设置"));
        QCOMPARE(json::text(saved.data(), "book_type"), QString::fromLatin1(type));
        QCOMPARE(saved.data()["enabled"], false);

        const Json list = subjects();
        QCOMPARE(int(list.size()), count);
        for (const Json& s : list) QCOMPARE(s["is_system"], true);
        QCOMPARE(json::text(subjectOf(income.constData()), "sub_category"), QStringLiteral("PL_INCOME"));
        const Json leaf = subjectOf(child.constData());
        QCOMPARE(leaf["level"], 2);
        QCOMPARE(leaf["is_leaf"], true);
        QCOMPARE(leaf["entry_count"], 0);
        QCOMPARE(leaf["has_opening_balance"], false);
        QCOMPARE(json::text(leaf, "report_item_title"), line);
        QCOMPARE(leaf["is_fallback_report_line"], false);
        QVERIFY(!json::text(leaf, "description").isEmpty());

        const Json profile = get(QStringLiteral("profile")).data();
        QCOMPARE(profile["registered"], true);
        QCOMPARE(profile["enabled"], false);
        QCOMPARE(profile["filed"], true);
        // Compared as Money and not as a JSON number, so the check is on the amount and not on how
        // the number was written.
        QCOMPARE(Money::fromJson(profile["monthly_sales"]), Money::parse(u"50000.5"_qs));
        QCOMPARE(profile["basic_forms"], Json::array({"收支凭证粘贴簿"}));
        QCOMPARE(profile["start_year"], 2026);
        QCOMPARE(profile["start_month"], 3);
        // Saving again (now enabled) keeps the one chart.
        QCOMPARE(saveProfile(type.constData(), true).code(), codes::kOk);
        QCOMPARE(int(subjects().size()), count);
        QCOMPARE(get(QStringLiteral("profile")).data()["enabled"], true);
    }

    // The value column holds JSON text, so a row can supply a wrong type as well as a wrong value.
    // Both kinds give code 2003, but the HTTP status differs: a value of the right type that is
    // not allowed, such as month 13, stays at 200, while a wrong type, such as enabled sent as 1,
    // gives 400.
    void profileSaveRefusals_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown type") << QByteArray("book_type") << QByteArray(R"("FANCY")") << 2003 << 200;
        QTest::newRow("negative sales") << QByteArray("monthly_sales") << QByteArray("-1") << 2003 << 200;
        QTest::newRow("sales as text") << QByteArray("monthly_sales") << QByteArray(R"("1")") << 2003 << 400;
        // A bare date isn't enough for filed_at; profileBody() sends date and time together and is
        // accepted.
        QTest::newRow("bad filing time") << QByteArray("filed_at") << QByteArray(R"("2026-12-14")") << 2003 << 200;
        QTest::newRow("repeated form")
            << QByteArray("basic_forms") << QByteArray(R"(["税控装置记录","税控装置记录"])") << 2003 << 200;
        QTest::newRow("unknown form") << QByteArray("basic_forms") << QByteArray(R"(["流水账"])") << 2003 << 200;
        QTest::newRow("start year too early") << QByteArray("start_year") << QByteArray("1999") << 2003 << 200;
        QTest::newRow("start year past next year") << QByteArray("start_year") << QByteArray("2028") << 2003 << 200;
        QTest::newRow("month 13") << QByteArray("start_month") << QByteArray("13") << 2003 << 200;
        QTest::newRow("enabled as 1") << QByteArray("enabled") << QByteArray("1") << 2003 << 400;
    }
    // Besides the reply, the profile must still read as unregistered, which shows that a refused
    // save leaves no half-made registration behind.
    void profileSaveRefusals() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(int, code);
        QFETCH(int, status);
        Json body = profileBody("FULL");
        body[key.toStdString()] = *json::parse(value);
        const ServiceReply reply = post(QStringLiteral("profile/save"), body);
        QCOMPARE(reply.code(), code);
        QCOMPARE(reply.status, status);
        QCOMPARE(get(QStringLiteral("profile")).data()["registered"], false);
    }

    // The ledger belongs to the user, so access isn't the issue. The refusal is for the ledger's
    // kind and comes as invalid input with HTTP 200, not as 403 or ledger not found.
    void personalLedgerCannotRegister() {
        Json body = profileBody("FULL");
        body["ledger_id"] = personal_;
        const ServiceReply reply = post(QStringLiteral("profile/save"), body);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.message(), QStringLiteral("只有经营账本可以建账"));
    }

    // Before the books start the type may change: the old chart, map and openings go and the new
    // chart comes. After one voucher it is refused with 3817 and nothing changes.
    void bookTypeChangeBeforeAndAfterTheBooksStart() {
        QCOMPARE(saveProfile("FULL").code(), codes::kOk);
        QCOMPARE(saveOpening(2026, Json::array({row("101", 100, 0), row("301", 0, 100)})).code(), codes::kOk);
        // Written by SQL so that the type change has a map to clear. It shows up as
        // category_maps_cleared=1 in the audit detail, next to the 30 subjects of the FULL chart.
        db().run(QStringLiteral("INSERT INTO acct_category_maps (ledger_id, position, category, is_expense, "
                                "subject_code, counter_subject_code) VALUES (?, 0, '进货', 1, '121', '101')"),
                 {ledger_});
        QCOMPARE(saveProfile("SIMPLE").code(), codes::kOk);
        QCOMPARE(int(subjects().size()), 15);
        QCOMPARE(opening(2026).data()["list"].size(), size_t(0));
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_category_maps")).toInt(), 0);
        const Json changed = get(QStringLiteral("audit-logs"), {{u"action"_qs, u"BOOK_TYPE_CHANGED"_qs}}).data();
        QCOMPARE(changed["total"], 1);
        QCOMPARE(json::text(changed["list"][0], "detail"),
                 QStringLiteral("from=FULL;to=SIMPLE;subjects_removed=30;category_maps_cleared=1"));

        // A draft is already enough to lock the book type. Openings are less strict:
        // lockedOnceInTheBooks() shows that a draft leaves them open.
        voucher("DRAFT", "2026-03-05", "32", "01", 100);
        const ServiceReply refused = saveProfile("FULL");
        QCOMPARE(refused.code(), codes::kAcctSetupLocked);
        QCOMPARE(refused.message(), QStringLiteral("本账套已经开始记账，建账设置已锁定"));
        QCOMPARE(json::text(get(QStringLiteral("profile")).data(), "book_type"), QStringLiteral("SIMPLE"));
        QCOMPARE(int(subjects().size()), 15);
        // The same type may still be saved.
        QCOMPARE(saveProfile("SIMPLE", true).code(), codes::kOk);
    }

    // For this type the save is refused even with no rows at all, so it is the type that is turned
    // down and not the content. Reading stays allowed and simply finds nothing.
    void basicBooksKeepNoSubjectsAndNoOpenings() {
        QCOMPARE(saveProfile("BASIC").code(), codes::kOk);
        QCOMPARE(subjects().size(), size_t(0));
        const ServiceReply refused = saveOpening(2026, Json::array());
        QCOMPARE(refused.code(), codes::kInvalidInput);
        QCOMPARE(refused.message(), QStringLiteral("第三档账册没有期初余额"));
        QCOMPARE(opening(2026).data()["list"].size(), size_t(0));
    }

    void openingsSavedAndReadBackInCents() {
        QCOMPARE(saveProfile("FULL").code(), codes::kOk);
        // The debits balance only once rounded to cents: 100.005 becomes 100.01, and with 20.00
        // that makes 120.01, the same as the credit. Summed unrounded they would be 120.005 and
        // miss it.
        QCOMPARE(saveOpening(2026, Json::array({row("101", 100.005, 0), row("10301", 20, 0), row("301", 0, 120.01)}))
                     .code(),
                 codes::kOk);
        const Json data = opening(2026).data();
        QCOMPARE(data["year"], 2026);
        QCOMPARE(data["derived_from_prior_year"], false);
        QCOMPARE(data["locked"], false);
        QCOMPARE(data["balanced"], true);
        // source_year is set only for a year carried forward. These rows were saved for 2026
        // itself, so there is no source to name.
        QVERIFY(data["source_year"].is_null());
        QCOMPARE(data["list"].size(), size_t(3));
        QCOMPARE(json::text(data["list"][0], "subject_code"), QStringLiteral("101"));
        QCOMPARE(Money::fromJson(data["list"][0]["debit_balance"]), Money::parse(u"100.01"_qs));
        QCOMPARE(subjectOf("10301")["has_opening_balance"], true);
        // The latest action comes first, ahead of the PROFILE_SAVE made by the registration.
        // value(0) gives an empty string for an empty list, so a missing log fails the comparison
        // instead of reading out of range.
        QCOMPARE(auditActions().value(0), QStringLiteral("OPENING_SAVE"));
    }

    // Each entry in rows is a triple of code, debit and credit. Apart from the first case, every
    // set balances, so the message can't come from the balance check: the repeated code adds up to
    // 50 + 50 against 100, and the negative case has -5 on both sides.
    void openingRefusalsNameTheSubject_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("message");
        QTest::newRow("unbalanced") << QByteArray(R"([["101",100,0],["301",0,99.99]])") << 2026
                                    << u"期初余额借贷不平衡：借方合计 100.00 元，贷方合计 99.99 元"_qs;
        QTest::newRow("P&L") << QByteArray(R"([["101",100,0],["501",0,100]])") << 2026
                             << u"科目 501 营业收入 是损益类科目，期初余额不能用损益类科目"_qs;
        QTest::newRow("a parent") << QByteArray(R"([["103",100,0],["301",0,100]])") << 2026
                                  << u"科目 103 其他货币资金 不是可用的末级科目，不能录入期初余额"_qs;
        QTest::newRow("repeated") << QByteArray(R"([["101",50,0],["101",50,0],["301",0,100]])") << 2026
                                  << u"科目 101 现金 重复录入，一个科目只能占一行"_qs;
        QTest::newRow("negative") << QByteArray(R"([["101",-5,0],["301",0,-5]])") << 2026
                                  << u"科目 101 现金 的期初余额不能为负数"_qs;
        QTest::newRow("both sides") << QByteArray(R"([["101",5,5]])") << 2026
                                    << u"科目 101 现金 的期初余额只能填在借方或贷方"_qs;
        QTest::newRow("before the start year") << QByteArray(R"([])") << 2025
                                               << u"期初余额的年度不能早于启用年度 2026 年"_qs;
    }
    // All these refusals share one code, so only the message tells them apart. The empty table at
    // the end shows that the valid rows of a refused set, such as 101 in the P&L case, aren't
    // stored either.
    void openingRefusalsNameTheSubject() {
        QFETCH(QByteArray, rows);
        QFETCH(int, year);
        QFETCH(QString, message);
        QCOMPARE(saveProfile("FULL").code(), codes::kOk);
        Json body = Json::array();
        const Json given = *json::parse(rows);
        // The temporary string lives until the end of this statement, long enough for row() to
        // copy the code into its own JSON. The two amounts convert from JSON to double on the way
        // in.
        for (const Json& r : given) body.push_back(row(r[0].get<std::string>().c_str(), r[1], r[2]));
        const ServiceReply reply = saveOpening(year, body);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.message(), message);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_openings")).toInt(), 0);
    }

    // A later year without rows is carried forward from the year before (its openings and posted
    // vouchers, P&L closed); saving it must agree with that, else 3820 names the subject.
    void laterYearIsCarriedForward() {
        // The books start in 2025 here because openings before the start year are refused, and the
        // carry into 2026 needs a year to come from.
        QCOMPARE(saveProfile("FULL", true, 2025).code(), codes::kOk);
        QCOMPARE(saveOpening(2025, Json::array({row("101", 1000, 0), row("301", 0, 1000)})).code(), codes::kOk);
        // Carried forward, 101 holds 1000.00 + 500.00 = 1500.00 on the debit side, and 301 keeps
        // its 1000.00. The 500.00 credited to 501 is closed into 312, so no P&L subject opens the
        // new year. Had the draft of 999.00 counted, 101 would stand at 501.00.
        voucher("POSTED", "2025-05-01", "101", "501", 50000);
        voucher("DRAFT", "2025-06-01", "504", "101", 99900);  // not in the books

        const Json derived = opening(2026).data();
        QCOMPARE(derived["derived_from_prior_year"], true);
        QCOMPARE(derived["source_year"], 2025);
        QCOMPARE(derived["balanced"], true);
        // No voucher is dated 2026. The one posted in 2025 is enough to lock the openings of the
        // year after it.
        QCOMPARE(derived["locked"], true);
        QStringList rows;
        // Each row is flattened to code:debit/credit, so a single comparison covers the order of
        // the rows, both sides and the absence of further rows.
        for (const Json& r : derived["list"]) {
            rows.append(json::text(r, "subject_code") + u':' + Money::fromJson(r["debit_balance"])->toFixed(2) + u'/' +
                        Money::fromJson(r["credit_balance"])->toFixed(2));
        }
        QCOMPARE(rows, (QStringList{u"101:1500.00/0.00"_qs, u"301:0.00/1000.00"_qs, u"312:0.00/500.00"_qs}));
    }

    // The first attempt balances at 900 against 900, so only the comparison with the carry from
    // 2025 can refuse it. Both subjects differ, and the message names 101.
    void carryMismatchIsRefused() {
        QCOMPARE(saveProfile("FULL", true, 2025).code(), codes::kOk);
        QCOMPARE(saveOpening(2025, Json::array({row("101", 1000, 0), row("301", 0, 1000)})).code(), codes::kOk);
        const ServiceReply mismatch = saveOpening(2026, Json::array({row("101", 900, 0), row("301", 0, 900)}));
        QCOMPARE(mismatch.code(), codes::kOpeningCarryMismatch);
        QCOMPARE(mismatch.message(), u"期初余额应与上年年末结转一致：科目 101 现金 上年结转为借方 1000.00 元、贷方 0.00 元，"
                                     u"本次填写为借方 900.00 元、贷方 0.00 元"_qs);
        // The rows agree with the carry but come in the opposite order: they are matched by code,
        // not by position. Once saved, the year has rows of its own and is no longer reported as
        // derived.
        QCOMPARE(saveOpening(2026, Json::array({row("301", 0, 1000), row("101", 1000, 0)})).code(), codes::kOk);
        QCOMPARE(opening(2026).data()["derived_from_prior_year"], false);
    }

    // A draft doesn't lock the openings, but a reversed voucher does, as it still counts as having
    // been in the books. The UPDATE needs no WHERE because the store holds just this one voucher.
    void lockedOnceInTheBooks() {
        QCOMPARE(saveProfile("FULL").code(), codes::kOk);
        voucher("DRAFT", "2026-03-05", "504", "101", 100);
        QCOMPARE(opening(2026).data()["locked"], false);
        db().run(QStringLiteral("UPDATE acct_vouchers SET status = 'REVERSED'"));
        QCOMPARE(opening(2026).data()["locked"], true);
        QCOMPARE(saveOpening(2026, Json::array()).code(), codes::kAcctSetupLocked);
    }

    // The advice is asked for without registering first, so it must answer for a ledger that has
    // no books yet.
    void adviceThresholdsWithAndWithoutTheFile() {
        const Query scale{{u"registered_capital"_qs, u"0.0"_qs}, {u"monthly_sales"_qs, u"30000.0"_qs}};
        Json thresholds = get(QStringLiteral("setup/advice"), scale).data()["thresholds"];
        QCOMPARE(thresholds.size(), size_t(8));
        QCOMPARE(thresholds["service"], 40000);
        QCOMPARE(thresholds["simple_retail"], 40000);

        // The file is written while the service runs, and the next request must already follow it,
        // so thresholds can't be held from the start. Closing it first makes sure the content is
        // on disk before the request.
        QFile file(QDir(service_->dataDir()).filePath(u"acct_thresholds.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"service": 50000, "full_capital": 0, "retail": "x", "other": 7})");
        file.close();
        // The file is merged member by member. 50000 for service is taken; the zero and the text
        // are ignored, leaving full_capital at 200000 and retail at 80000; a name not among the
        // thresholds is dropped.
        thresholds = get(QStringLiteral("setup/advice"), scale).data()["thresholds"];
        QCOMPARE(thresholds["service"], 50000);
        QCOMPARE(thresholds["full_capital"], 200000);
        QCOMPARE(thresholds["retail"], 80000);
        QVERIFY(!thresholds.contains("other"));

        // With an unreadable file the answer falls back to the built-in 40000. It neither fails
        // nor keeps the 50000 read from the file before.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{not json");
        file.close();
        QCOMPARE(get(QStringLiteral("setup/advice"), scale).data()["thresholds"]["service"], 40000);
        QCOMPARE(get(QStringLiteral("setup/advice"), {{u"monthly_sales"_qs, u"lots"_qs}}).status, 400);
    }

    // The user has three ledgers by now, but only the two business ones are listed. The second has
    // no profile and still appears, as neither registered nor enabled.
    void ledgerStatusesOfOwnBusinessLedgers() {
        QCOMPARE(saveProfile("SIMPLE", true).code(), codes::kOk);
        const qint64 second = db().run(QStringLiteral("INSERT INTO ledgers (user_id, name, ledger_type, is_system, "
                                                      "created_at) VALUES (?, '店铺', 'business', 0, '')"),
                                       {user_.id})
                                  .lastInsertId()
                                  .toLongLong();
        // Built by hand because get() would add a ledger_id, and this endpoint is asked about all
        // of the user's ledgers at once.
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        const ServiceReply reply = service_->get(u"/mosstally/api/acct/ledger/status?"_qs + q.toString(), user_.token);
        QCOMPARE(reply.code(), codes::kOk);
        const Json list = reply.data()["list"];
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0]["ledger_id"], ledger_);
        QCOMPARE(list[0]["enabled"], true);
        QCOMPARE(json::text(list[0], "book_type"), QStringLiteral("SIMPLE"));
        QCOMPARE(list[1]["ledger_id"], second);
        QCOMPARE(list[1]["registered"], false);
        QCOMPARE(list[1]["enabled"], false);

        // No user was added under this phone. The request is refused with 403 just the same,
        // because the phone isn't that of the token's user.
        const ServiceReply foreign =
            service_->get(u"/mosstally/api/acct/ledger/status?phone=13800000009"_qs, user_.token);
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.code(), codes::kInvalidInput);
    }

    void vouchersNumberedByMonthWithAttachmentCounts() {
        QCOMPARE(saveProfile("FULL").code(), codes::kOk);
        // The voucher names its source record by id, so the record is created first. Its 1000000
        // micros are 1 yuan, the same as the debit and credit of the entries.
        const qint64 record = db().run(QStringLiteral("INSERT INTO records (user_id, ledger_id, category, amount_micros, "
                                                      "is_expense, is_posted, record_date, record_time, created_at) "
                                                      "VALUES (?, ?, '进货', 1000000, 1, 1, '2026-03-05', '12:00', '')"),
                                       {user_.id, ledger_})
                                  .lastInsertId()
                                  .toLongLong();
        const Json entries = Json::array({Json{{"summary", "进货"}, {"subject_code", "121"}, {"debit", 1}, {"credit", 0}},
                                           Json{{"summary", "进货"}, {"subject_code", "101"}, {"debit", 0}, {"credit", 1}}});
        const ServiceReply saved =
            post(QStringLiteral("voucher/save"), Json{{"voucher_date", "2026-03-05"}, {"entries", entries},
                                                     {"source", "record"}, {"source_record_id", record}});
        QCOMPARE(saved.code(), codes::kOk);
        const qint64 id = saved.data()["voucher_id"].get<qint64>();
        // The case creates no attachments with the ids 7 and 8, so the expected count of 2 has to
        // come from the binding rows.
        db().run(QStringLiteral("INSERT INTO acct_voucher_attachments (voucher_id, attachment_id, bound_at) VALUES "
                                "(?, 7, ''), (?, 8, '')"),
                 {id, id});
        const Json list = get(QStringLiteral("vouchers")).data()["list"];
        QCOMPARE(json::text(list[0], "voucher_no"), QStringLiteral("记-202603-0001"));
        QCOMPARE(list[0]["attachments_count"], 2);
        // The detail lists the subjects in the order of the entries, 121 before 101, without
        // sorting. The same subjects= form is what the subject_code filter of auditFilters()
        // finds.
        const Json created = get(QStringLiteral("audit-logs"), {{u"action"_qs, u"VOUCHER_CREATE"_qs}}).data()["list"];
        QCOMPARE(json::text(created[0], "detail"), QStringLiteral("voucher_no=记-202603-0001;entries=2;subjects=121,101"));
        QCOMPARE(json::text(created[0], "target_id"), QString::number(id));
        QCOMPARE(json::text(created[0], "actor_phone_masked"), QStringLiteral("138****0001"));
        QCOMPARE(json::text(created[0], "created_at"), QStringLiteral("2026-12-14 09:30:00"));
    }

    // Rows newest first; each filter alone, and a subject code only as a whole code.
    void auditFilters() {
        QCOMPARE(saveProfile("FULL").code(), codes::kOk);
        QCOMPARE(saveOpening(2026, Json::array({row("101", 5, 0), row("301", 0, 5)})).code(), codes::kOk);
        // The rows probe the edges of the filters. Target 1011 contains 101 without being it, the
        // note holds the SQL wildcards % and _, and the times lie on the last second of the 13th
        // and the first of the 15th.
        db().run(QStringLiteral("INSERT INTO acct_audit_logs (ledger_id, action, target_type, target_id, detail, "
                                "created_at) VALUES (?, 'SUBJECT_EDIT', 'subject', '1011', 'name=x', "
                                "'2026-12-13 23:59:59'), (?, 'VOUCHER_POST', 'voucher', '9', 'subjects=121,101', "
                                "'2026-12-15 00:00:00'), (?, 'VOUCHER_POST', 'voucher', '10', 'note=100%_done', "
                                "'2026-12-15 00:00:01')"),
                 {ledger_, ledger_, ledger_});
        // SUBJECT_EDIT is dated a day before OPENING_SAVE but was inserted after it, and it comes
        // first. Newest therefore means last inserted, not latest created_at.
        QCOMPARE(auditActions(), (QStringList{u"VOUCHER_POST"_qs, u"VOUCHER_POST"_qs, u"SUBJECT_EDIT"_qs,
                                              u"OPENING_SAVE"_qs, u"PROFILE_SAVE"_qs}));
        QCOMPARE(auditActions({{u"keyword"_qs, u"期初"_qs}}), QStringList{u"OPENING_SAVE"_qs});
        // The wildcards in a keyword count as plain characters: 100%_ finds the one note
        // containing exactly that, and 0%x, which stands in no row, finds none.
        QCOMPARE(auditActions({{u"keyword"_qs, u"100%_"_qs}}).size(), 1);
        QCOMPARE(auditActions({{u"keyword"_qs, u"0%x"_qs}}).size(), 0);
        QCOMPARE(auditActions({{u"subject_code"_qs, u"101"_qs}}), QStringList{u"VOUCHER_POST"_qs});
        // Both date bounds include their whole day: the row at 00:00:00 passes start_date, and the
        // one at 23:59:59 passes end_date.
        QCOMPARE(auditActions({{u"start_date"_qs, u"2026-12-15"_qs}}).size(), 2);
        QCOMPARE(auditActions({{u"end_date"_qs, u"2026-12-13"_qs}}), QStringList{u"SUBJECT_EDIT"_qs});
        QCOMPARE(auditActions({{u"target_type"_qs, u"opening"_qs}, {u"target_id"_qs, u"2026"_qs}}),
                 QStringList{u"OPENING_SAVE"_qs});
        // With two rows to a page, page 2 starts at the third of the five, SUBJECT_EDIT. The total
        // counts all matching rows, not those on the page.
        const Json page = get(QStringLiteral("audit-logs"), {{u"page"_qs, u"2"_qs}, {u"limit"_qs, u"2"_qs}}).data();
        QCOMPARE(page["total"], 5);
        QCOMPARE(json::text(page["list"][0], "action"), QStringLiteral("SUBJECT_EDIT"));
        QCOMPARE(get(QStringLiteral("audit-logs"), {{u"limit"_qs, u"201"_qs}}).status, 400);
        QCOMPARE(get(QStringLiteral("audit-logs"), {{u"start_date"_qs, u"2026-13-01"_qs}}).status, 400);
    }

    // The step that brought the set-up in, run again over rows written as before it: charts seeded
    // before gain the extension subjects, voucher numbers take their month; others stay.
    void upgradeStepAddsExtensionsAndRenumbers() {
        // The step is picked by its position, the third of the acct module. value() gives an empty
        // list if there is none, which the check below catches. If the order of the steps changes,
        // this index has to change with it.
        QStringList step;
        for (const ModuleSchema& schema : moduleSchemas()) {
            if (schema.module == u"acct") step = schema.steps().value(2);
        }
        QVERIFY(!step.isEmpty());
        db().run(QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, chart_seeded) VALUES (?, 'SIMPLE', 1)"),
                 {ledger_});
        db().run(QStringLiteral("INSERT INTO acct_subjects (ledger_id, code, name, level, direction, category) VALUES "
                                "(?, '01', '现金及存款', 1, 'DEBIT', 'ASSET'), (?, '31', '营业收入', 1, 'CREDIT', 'PL')"),
                 {ledger_, ledger_});
        // One number of each kind: two in the old form, which gain 202603 from the voucher's year
        // and month, one that already has its month and one in a form of its own. The last two
        // must come through unchanged.
        for (const char* number : {"记-0001", "记-0012", "记-202603-0003", "手工-7"}) {
            db().run(QStringLiteral("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month) "
                                    "VALUES (?, ?, '2026-03-05', 2026, 3)"),
                     {ledger_, QString::fromUtf8(number)});
        }
        for (const QString& statement : step) {
            // The columns and tables are there already; the data statements are what is under test.
            if (statement.startsWith(u"UPDATE") || statement.startsWith(u"INSERT")) db().run(statement);
        }
        QStringList numbers;
        QSqlQuery q = db().run(QStringLiteral("SELECT voucher_no FROM acct_vouchers ORDER BY id"));
        while (q.next()) numbers.append(q.value(0).toString());
        QCOMPARE(numbers, (QStringList{u"记-202603-0001"_qs, u"记-202603-0012"_qs, u"记-202603-0003"_qs, u"手工-7"_qs}));
        // The two subjects written above plus five added by the step. The 31 that was already
        // there isn't replaced but gains its sub_category, and no 103 codes appear, since those
        // belong to the FULL chart.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_subjects WHERE ledger_id = ?"), {ledger_}).toInt(), 7);
        QCOMPARE(db().value(QStringLiteral("SELECT parent_code FROM acct_subjects WHERE code = '0703'")).toString(),
                 QStringLiteral("07"));
        QCOMPARE(db().value(QStringLiteral("SELECT sub_category FROM acct_subjects WHERE code = '31'")).toString(),
                 QStringLiteral("PL_INCOME"));
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM acct_subjects WHERE code LIKE '103%'")).toInt(), 0);
    }

    // Another user's phone is refused with HTTP 403; another user's ledger with 3507; a ledger
    // shared read-only refuses writes with 2310 (HTTP 403).
    void foreignPhoneAndLedgerAreRefused() {
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13900000002"));
        const ServiceReply phone = get(QStringLiteral("profile"), {{u"phone"_qs, other.phone}});
        QCOMPARE(phone.status, 403);
        QCOMPARE(phone.code(), codes::kInvalidInput);
        const ServiceReply bodyPhone = post(QStringLiteral("profile/save"),
                                            [&] {
                                                Json b = profileBody("FULL");
                                                b["phone"] = json::str(other.phone);
                                                return b;
                                            }());
        QCOMPARE(bodyPhone.status, 403);

        // From here on the user sends the right phone with someone else's ledger. The answer is
        // ledger not found, not forbidden, for reading and writing alike.
        const qint64 foreignLedger = *ledgers::ownIdByName(db(), other.id, ledgers::kBusiness);
        QCOMPARE(get(QStringLiteral("opening"), {{u"ledger_id"_qs, QString::number(foreignLedger)},
                                                 {u"year"_qs, u"2026"_qs}})
                     .code(),
                 codes::kLedgerNotFound);
        Json body = profileBody("FULL");
        body["ledger_id"] = foreignLedger;
        QCOMPARE(post(QStringLiteral("profile/save"), body).code(), codes::kLedgerNotFound);

        // The share changes the outcome for the same body: the ledger can now be found, so the
        // refusal becomes read-only with 403. Reading the profile still gives ledger not found, so
        // a read share doesn't open the profile.
        db().run(QStringLiteral("INSERT INTO ledger_shares (ledger_id, target_user_id, permission, created_at) VALUES "
                                "(?, ?, 'read', '')"),
                 {foreignLedger, user_.id});
        const ServiceReply shared = post(QStringLiteral("profile/save"), body);
        QCOMPARE(shared.code(), codes::kLedgerReadOnly);
        QCOMPARE(shared.status, 403);
        QCOMPARE(get(QStringLiteral("profile"), {{u"ledger_id"_qs, QString::number(foreignLedger)}}).code(),
                 codes::kLedgerNotFound);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it;
// without it the class's meta-object would be undefined when linking.
MOSS_TEST(TestAcctBooksRoutes, unit)
#include "test_acct_books_routes.moc"
