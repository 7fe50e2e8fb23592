/*
 * Drives the hand-entered register endpoints through an in-process service and checks replies,
 * totals and audit rows against exact values. QtTest runs init before and cleanup after each test
 * function and each data row, so each case gets its own environment, user and business ledger and
 * must register a book type before its registers answer. The get and post helpers add the user's
 * phone, the ledger id and the token, and the tests give only what varies. State that the
 * exercised routes do not produce here, such as a closed month, a row from a record or a
 * carry-forward voucher, is written with SQL through db().
 */
#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// Hand-made register rows and their corrections, driven in process: the third-tier registers at
// simple-ledger, the simple books at simple-books, totals without superseded rows, the audit rows
// behind the change count, and what is refused.
class TestAcctRegisterRoutes : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    // Held as an optional so that init can build it after the environment and cleanup can destroy
    // it first. Declaring it after environment_ gives the same order if the fixture itself is
    // destroyed.
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    // Dereferences service_, so it may be used only between init and cleanup.
    Database& db() { return service_->db(); }

    // The book names are Chinese text, so the query is fully percent-encoded before it joins the
    // path.
    ServiceReply get(const QString& endpoint, const QString& book) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        q.addQueryItem(u"book"_s, book);
        return service_->get(u"/mosstally/api/acct/"_s + endpoint + u'?' + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // The caller's keys are copied last, so a key named phone or ledger_id in rest would replace
    // the fixture's own value.
    ServiceReply post(const QString& endpoint, const Json& rest) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = it.value();
        return service_->post(u"/mosstally/api/acct/"_s + endpoint, body, user_.token);
    }
    // The trailing underscore is needed because register is a reserved word in C++.
    ServiceReply register_(const char* type) { return service_->registerBooks(user_, ledger_, type); }
    // A null direction leaves the key out of the JSON altogether, which is how the rows for
    // simple-books are built; it does not send a JSON null.
    static Json hand(const char* book, const char* date, double amount, const char* summary,
                     const char* direction) {
        Json row{{"book", book}, {"date", date}, {"summary", summary}, {"amount", amount}};
        if (direction) row["direction"] = direction;
        return row;
    }
    // Gives one entry per audit row, duplicates kept, so that callers can count how often an
    // action was logged. The request asks for at most 100 rows, so a test that logs more than that
    // could not rely on the counts.
    QStringList auditActions() {
        QStringList out;
        const QString path =
            u"/mosstally/api/acct/audit-logs?phone=%1&ledger_id=%2&limit=100"_s.arg(user_.phone).arg(ledger_);
        const ServiceReply reply = service_->get(path, user_.token);
        for (const Json& item : reply.data()["list"]) out << json::text(item, "action");
        return out;
    }

private slots:
    // The environment has to exist before the service starts. The ledger lookup is dereferenced
    // without a check, so it relies on addUser having given the user a business ledger.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000071"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
    }
    // The reverse of init: the service goes first, while the environment it was started in still
    // exists.
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Follows one register through two entries, a correction, a refused repeat and a row from a
    // record. The later steps reuse the ids and the payload of the earlier ones, so their order
    // matters.
    void basicHandRowsAndCorrections() {
        QVERIFY(register_("BASIC").code() == codes::kOk);
        const QString book = u"收支凭证粘贴簿"_s;
        // Each field is given in a form that has to be normalised: a time after the date, three
        // decimals, blanks around the summary and a lower-case direction. The list must later show
        // 12.35, the bare summary and EXPENSE.
        const ServiceReply first =
            post(u"simple-ledger"_s, hand("收支凭证粘贴簿", "2026-03-05 10:00", 12.345, " 房租 ", "expense"));
        QVERIFY2(first.code() == codes::kOk, qPrintable(first.message()));
        const qint64 id = first.data()["id"].get<qint64>();
        // A compact date is accepted and read back as 2026-03-01. The negative amount is accepted
        // too and lowers the income total instead of becoming an expense.
        QVERIFY(post(u"simple-ledger"_s, hand("收支凭证粘贴簿", "20260301", -3.5, "退款", "INCOME")).code() ==
                codes::kOk);

        // A correction is a full row plus two keys, action and correct_of, sent to the same
        // endpoint as a new entry.
        Json correction = hand("收支凭证粘贴簿", "2026-03-06", 15, "房租（更正）", "EXPENSE");
        correction["action"] = "correct";
        correction["correct_of"] = id;
        const ServiceReply corrected = post(u"simple-ledger"_s, correction);
        QVERIFY2(corrected.code() == codes::kOk, qPrintable(corrected.message()));
        const qint64 newId = corrected.data()["id"].get<qint64>();
        // A second correction of the same row, and a correction of the correction's source, are refused.
        const ServiceReply again = post(u"simple-ledger"_s, correction);
        QCOMPARE(again.code(), codes::kInvalidInput);
        QCOMPARE(again.message(), u"只能更正手工登记且尚未更正的记录"_s);

        const ServiceReply list = get(u"simple-ledger"_s, book);
        QVERIFY(list.code() == codes::kOk);
        const Json rows = list.data()["list"];
        // Two entries and one correction make three rows: correcting adds a row and leaves the old
        // one in the list.
        QCOMPARE(rows.size(), size_t(3));
        // Newest first by date, then id.
        QCOMPARE(rows[0]["id"], newId);
        // The link runs from the new row back to the one it replaces. The change is counted on the
        // replaced row, so the new row starts at 0 and the old one shows 1.
        QCOMPARE(rows[0]["correct_of"], id);
        QCOMPARE(rows[0]["change_count"], 0);
        QCOMPARE(rows[1]["id"], id);
        QCOMPARE(rows[1]["summary"], "房租");
        QCOMPARE(rows[1]["amount"], 12.35);
        QCOMPARE(rows[1]["direction"], "EXPENSE");
        QCOMPARE(rows[1]["source"], "manual");
        QCOMPARE(rows[1]["origin"], "manual");
        // A hand row has neither a record nor an attachment, and both ids are present as JSON null
        // rather than missing.
        QCOMPARE(rows[1]["record_id"], nullptr);
        QCOMPARE(rows[1]["attachment_id"], nullptr);
        QCOMPARE(rows[1]["corrected"], true);
        QVERIFY(!json::text(rows[1], "corrected_at").isEmpty());
        QCOMPARE(rows[1]["change_count"], 1);
        QCOMPARE(rows[2]["date"], "2026-03-01");
        QCOMPARE(rows[2]["corrected"], false);
        // An uncorrected row carries an empty string here, not null. In the totals that follow,
        // "all" is the sum of income and expense with their signs, not income less expense: -3.5 +
        // 15 = 11.5.
        QCOMPARE(rows[2]["corrected_at"], "");
        // The superseded 12.35 counts nowhere: 15 + (-3.5); the income and the expense apart.
        QCOMPARE(list.data()["totals"],
                 Json({{"all", 11.5}, {"record", 0}, {"manual", 11.5}, {"income", -3.5}, {"expense", 15}}));

        QVERIFY(auditActions().contains(u"SIMPLE_BOOK_CORRECT"_s));
        // The correction names its new row as a reader finds it: by date and summary.
        QCOMPARE(db().value(u"SELECT detail FROM acct_audit_logs WHERE ledger_id = ? AND "
                            "action = 'SIMPLE_BOOK_CORRECT'"_s,
                            {ledger_})
                     .toString(),
                 u"book=收支凭证粘贴簿;new_id=%1;new_row=2026-03-06 房租（更正）;date=2026-03-05->2026-03-06;"
                 "amount=12.35->15.00;summary=房租->房租（更正）;direction=EXPENSE->EXPENSE"_s.arg(newId));
        // Three creations: the two hand entries and the new row made by the correction. The
        // refused second correction added none.
        QCOMPARE(auditActions().count(u"SIMPLE_BOOK_CREATE"_s), 3);
        // The other registers are empty; an unknown one is refused.
        QCOMPARE(get(u"simple-ledger"_s, u"进货销货登记簿"_s).data()["list"].size(), size_t(0));
        // This name belongs to a register of simple-books, so this endpoint rejects it as invalid
        // input even though the book exists elsewhere.
        QCOMPARE(get(u"simple-ledger"_s, u"经营收入账"_s).code(), codes::kInvalidInput);
        // A row entered from a record follows its record and is never corrected by hand.
        const qint64 fromRecord = db().run(
                                          u"INSERT INTO acct_register_rows (ledger_id, book, entry_date, "
                                          u"year, month, summary, amount_micros, "
                                          "direction, source, record_id, created_at, updated_at) VALUES (?, "
                                          "'收支凭证粘贴簿', '2026-03-02', "
                                          "2026, 3, '流水', 5000000, 'EXPENSE', 'record', 77, '', '')"_s,
                                          {ledger_})
                                      .lastInsertId()
                                      .toLongLong();
        // Only correct_of changes in a payload that was accepted before, so the refusal must come
        // from the target row. The inserted 5000000 micros are 5 in the reply, which moves
        // "record" from 0 to 5, "expense" from 15 to 20 and "all" from 11.5 to 16.5, while
        // "manual" stays at 11.5.
        correction["correct_of"] = fromRecord;
        QCOMPARE(post(u"simple-ledger"_s, correction).message(), u"只能更正手工登记且尚未更正的记录"_s);
        // The record's row counts on the other side of the totals, under the figure of rows from
        // records: third-tier books keep no vouchers.
        QCOMPARE(get(u"simple-ledger"_s, book).data()["totals"],
                 Json({{"all", 16.5}, {"record", 5}, {"manual", 11.5}, {"income", -3.5}, {"expense", 20}}));
        // A correction must name a row of the same register.
        correction["book"] = "进货销货登记簿";
        // The row newId is manual and not yet corrected, so it would qualify within its own
        // register; the differing book is what makes this fail.
        correction["correct_of"] = newId;
        QCOMPARE(post(u"simple-ledger"_s, correction).message(), u"只能更正手工登记且尚未更正的记录"_s);
    }

    // Each row holds a request body and the code it must be refused with. The bodies stay close to
    // a valid entry, so that one fault decides the result.
    void refusals_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("slashed date")
            << R"({"book":"收支凭证粘贴簿","date":"2024/01/05","amount":1,"direction":"INCOME"})"
            << int(codes::kInvalidInput);
        // The format is right but the day does not exist, since February 2026 has 28 days.
        QTest::newRow("no such day")
            << R"({"book":"收支凭证粘贴簿","date":"2026-02-30","amount":1,"direction":"INCOME"})"
            << int(codes::kInvalidInput);
        // The direction is present here, with a value that is neither INCOME nor EXPENSE.
        QTest::newRow("no direction")
            << R"({"book":"收支凭证粘贴簿","date":"2026-02-03","amount":1,"direction":"X"})"
            << int(codes::kInvalidInput);
        QTest::newRow("other book")
            << R"({"book":"利润表","date":"2026-02-03","amount":1,"direction":"INCOME"})"
            << int(codes::kInvalidInput);
        // The test creates no attachment, so id 999 matches nothing in this ledger and gets a code
        // of its own instead of the general invalid input.
        QTest::newRow("foreign attachment")
            << R"({"book":"收支凭证粘贴簿","date":"2026-02-03","amount":1,"direction":"INCOME","attachment_id":999})"
            << int(codes::kAttachmentNotFound);
        // The last day of the month that refusals() closes, so this row depends on the period
        // inserted there.
        QTest::newRow("closed month")
            << R"({"book":"收支凭证粘贴簿","date":"2026-01-31","amount":1,"direction":"INCOME"})"
            << int(codes::kPeriodClosed);
    }
    void refusals() {
        QFETCH(QString, body);
        QFETCH(int, code);
        QVERIFY(register_("BASIC").code() == codes::kOk);
        // January 2026 is closed for every data row. The other rows are dated outside that month,
        // so they still fail for their own reason.
        db().run(u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 1, 1)"_s,
                 {ledger_});
        const ServiceReply reply = post(u"simple-ledger"_s, Json::parse(body.toStdString()));
        QCOMPARE(reply.code(), code);
        // A refusal must also leave no trace of a creation in the audit log.
        QCOMPARE(auditActions().count(u"SIMPLE_BOOK_CREATE"_s), 0);
    }

    void simpleBooksTakeNoDirection() {
        QVERIFY(register_("SIMPLE").code() == codes::kOk);
        // The third-tier registers are not these books'.
        QCOMPARE(get(u"simple-ledger"_s, u"收支凭证粘贴簿"_s).code(), codes::kAcctNotEnabled);
        // The entry carries no direction and is still accepted, unlike at simple-ledger, where the
        // direction has to be a known one.
        const ServiceReply made =
            post(u"simple-books"_s, hand("库存商品（材料）盘点表", "2026-04-01", 800, "期初库存", nullptr));
        QVERIFY2(made.code() == codes::kOk, qPrintable(made.message()));
        Json correction = hand("库存商品（材料）盘点表", "2026-04-01", 760, "期初库存（复盘）", nullptr);
        correction["action"] = "correct";
        // The id is passed on as the JSON value the service returned, with no conversion in
        // between.
        correction["correct_of"] = made.data()["id"];
        QVERIFY(post(u"simple-books"_s, correction).code() == codes::kOk);
        const ServiceReply list = get(u"simple-books"_s, u"库存商品（材料）盘点表"_s);
        QCOMPARE(list.data()["list"].size(), size_t(2));
        // The key is missing from the row altogether, not present with an empty value.
        QVERIFY(!list.data()["list"][0].contains("direction"));
        // The corrected count replaces the first one: 760, not 800 + 760 = 1560.
        QCOMPARE(list.data()["totals"]["manual"], 760);
        QCOMPARE(get(u"simple-books"_s, u"经营收入账"_s).data()["list"].size(), size_t(0));
        // With simple books registered this endpoint is open, so a foreign book name gives invalid
        // input. The check on simple-ledger above gives kAcctNotEnabled because that whole
        // endpoint is closed to this book type.
        QCOMPARE(get(u"simple-books"_s, u"收支凭证粘贴簿"_s).code(), codes::kInvalidInput);
    }

    // Posted vouchers feed three of the five registers: 31 income, 32 expenses, 03 debits; a red
    // voucher cancels its original, drafts and carry-forward vouchers stay out; hand rows stay too.
    void simpleBooksFromPostedVouchers() {
        QVERIFY(register_("SIMPLE").code() == codes::kOk);
        // Saves a balanced two-line voucher, the debit line first, then submits and posts it
        // unless postIt is false. The month is cut from the date, so "2026-03-05" gives "03" and
        // then 3; the year is fixed, so only dates in 2026 fit. The replies to submit and post are
        // not checked here, and a failure there would show as a missing row in the lists below.
        const auto voucher = [&](const char* day, const char* debit, const char* credit, double amount,
                                 bool postIt = true) {
            const ServiceReply saved = post(
                u"voucher/save"_s,
                Json{{"voucher_id", nullptr},
                     {"voucher_date", day},
                     {"year", 2026},
                     {"month", QString::fromLatin1(day).mid(5, 2).toInt()},
                     {"entries", Json::array({Json{{"summary", "更正补记"}, {"subject_code", debit}, {"debit", amount},
                                                   {"credit", 0}},
                                              Json{{"summary", "更正补记"}, {"subject_code", credit}, {"debit", 0},
                                                   {"credit", amount}}})}});
            // A reply without an id becomes 0, which the callers' "> 0" checks catch.
            const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);
            if (postIt) {
                post(u"voucher/submit"_s, Json{{"voucher_id", id}});
                post(u"voucher/post"_s, Json{{"voucher_id", id}});
            }
            return id;
        };
        QVERIFY(voucher("2026-03-05", "01", "31", 500) > 0);
        QVERIFY(voucher("2026-03-06", "32", "01", 120) > 0);
        QVERIFY(voucher("2026-03-07", "03", "01", 300) > 0);
        // This id is kept because the voucher is reversed next. The 80 must then appear twice in
        // the expenses, once with each sign.
        const qint64 wrong = voucher("2026-03-08", "32", "01", 80);
        QCOMPARE(post(u"voucher/reverse"_s, Json{{"voucher_id", wrong}, {"reason", "录错"}}).code(), codes::kOk);
        // Left as a draft, so its 999 must not reach the income register.
        QVERIFY(voucher("2026-03-09", "01", "31", 999, false) > 0);
        // The carry-forward voucher is written straight into the tables, already POSTED, so that
        // its source is the only thing that can keep it out of the registers.
        const qint64 carried =
            db().run(u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, source, "
                     "summary) VALUES (?, '记-202612-0099', '2026-12-31', 2026, 12, 'POSTED', 'carry_forward', "
                     "'年末结转')"_s,
                     {ledger_})
                .lastInsertId()
                .toLongLong();
        // The entries move 500 (500000000 micros) out of subject 31 into 22. Were they counted,
        // December would show 500 less income.
        db().run(u"INSERT INTO acct_voucher_entries (voucher_id, position, subject_code, debit_micros, credit_micros) "
                 "VALUES (?, 0, '31', 500000000, 0), (?, 1, '22', 0, 500000000)"_s,
                 {carried, carried});
        QVERIFY(post(u"simple-books"_s, hand("经营收入账", "2026-03-05", 50, "手工补记", nullptr)).code() == codes::kOk);

        // Flattens a register into one string per row plus a closing totals line, so that order,
        // amounts and totals are compared at once. The last column shows only whether the row has
        // an id: hand rows do, derived rows carry null and print "-".
        const auto rows = [&](const char* book) {
            const ServiceReply reply = get(u"simple-books"_s, QString::fromUtf8(book));
            QStringList out;
            for (const Json& row : reply.data()["list"])
                out << u"%1 %2 %3 %4"_s.arg(json::text(row, "date"), json::text(row, "origin"),
                                            json::text(row, "amount"), row["id"].is_null() ? u"-"_s : u"id"_s);
            const Json& totals = reply.data()["totals"];
            out << u"totals %1 %2 %3"_s.arg(json::text(totals, "all"), json::text(totals, "voucher"),
                                            json::text(totals, "manual"));
            return out;
        };
        // The hand row and the voucher share a date, and the hand row comes first: 50 + 500 = 550.
        QCOMPARE(rows("经营收入账"), QStringList({"2026-03-05 manual 50 id", "2026-03-05 voucher 500 -",
                                                 "totals 550 500 50"}));
        // Both sides of the reversal stay listed and cancel in the total: -80 + 80 + 120 = 120.
        // The reversing row is dated 2026-12-14, a date the reverse request does not supply.
        QCOMPARE(rows("经营费用账"), QStringList({"2026-12-14 voucher -80 -", "2026-03-08 voucher 80 -",
                                                 "2026-03-06 voucher 120 -", "totals 120 120 0"}));
        // Purchases are not deducted from the profit that follows. March gives 500 + 50 - 120 - 80
        // = 350, and December gives 0 - (-80) = 80 from the reversal alone.
        QCOMPARE(rows("商品（材料）购进账"), QStringList({"2026-03-07 voucher 300 -", "totals 300 300 0"}));
        // Each month's income less expenses, hand rows included, the carry forward left out; its
        // totals split as its rows came: the vouchers' 380, the hand row's 50.
        QCOMPARE(rows("利润表"),
                 QStringList({"2026-12-31 report 80 -", "2026-03-31 report 350 -", "totals 430 380 50"}));
        // Index 1 is the voucher row, since the hand row of the same day is listed before it.
        const Json income = get(u"simple-books"_s, u"经营收入账"_s).data()["list"][1];
        QCOMPARE(json::text(income, "summary"), u"更正补记"_s);
        // The number carries the voucher's year and month; the rest of it is left open.
        QVERIFY(json::text(income, "voucher_no").startsWith(u"记-202603-"));
        // A derived row cannot be corrected: it has no id to name.
        QCOMPARE(income["change_count"], 0);
    }

    // Both names are valid at their endpoints, so the code can only come from the missing
    // registration. An unregistered ledger gets a refusal, not an empty list.
    void unregisteredBooksAreRefused() {
        QCOMPARE(get(u"simple-ledger"_s, u"收支凭证粘贴簿"_s).code(), codes::kAcctNotEnabled);
        QCOMPARE(get(u"simple-books"_s, u"经营收入账"_s).code(), codes::kAcctNotEnabled);
    }
};

// The moc include has to stay below the class: Q_OBJECT is used in a .cpp file, and the generated
// code needs the full definition.
MOSS_TEST(TestAcctRegisterRoutes, unit)
#include "test_acct_register_routes.moc"
