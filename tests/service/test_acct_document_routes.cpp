/*
 * Drives the invoice and tax-payment registers by sending requests straight to an in-process
 * service and comparing the answers with what was entered. A test first enables the books, makes
 * entries through the routes, then reads them back by list, audit log or direct SQL. The helpers
 * share one service, one user and one ledger, which are built afresh before a test and dropped
 * after it, so ids and counts do not carry over. State the routes are not asked to make, such as
 * attachment rows or a closed month, is written into the database directly. The service's clock
 * stands still, which lets the tests name exact times and a fixed "tomorrow".
 */
#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QHash>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// The invoice and tax-payment registers driven in process: entries made, listed with each filter,
// voided and given an attachment, the rules a direct caller meets, and the audit rows left.
class TestAcctDocumentRoutes : public QObject {
    Q_OBJECT

    using Query = QList<std::pair<QString, QString>>;
    // Made before the service and dropped after it, so the service runs wholly within the
    // environment's lifetime; init() and cleanup() keep that order.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    // The user's own business ledger, looked up in init(); get() and post() send it unless the
    // caller of post() names another.
    qint64 ledger_ = 0;
    // Numbers the storage keys that attachment() writes (k1, k2 and so on). It is not set back
    // between tests; the keys only have to differ from one another.
    int attachments_ = 0;

    // Valid only between init() and cleanup(), while the optional holds a service.
    Database& db() { return service_->db(); }

    // Puts the caller's phone and ledger in front of the given filters. Full encoding lets Chinese
    // text, spaces and quotes in a filter travel inside the URL and reach the service as one
    // value.
    ServiceReply get(const QString& endpoint, const Query& query = {}) {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(u"/mosstally/api/acct/"_s + endpoint + u'?' + q.toString(QUrl::FullyEncoded),
                             user_.token);
    }
    // The fields of the given body are copied last, so a body that carries its own "phone" or
    // "ledger_id" replaces the defaults set here.
    ServiceReply post(const QString& endpoint, const Json& rest) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = it.value();
        return service_->post(u"/mosstally/api/acct/"_s + endpoint, body, user_.token);
    }
    // Starts simple books from January 2026 for the test's ledger. Without it the register routes
    // answer kAcctNotEnabled, so a test that makes entries calls it first. QVERIFY2 returns from
    // this helper alone: a failure marks the test failed, but the calling test goes on to its next
    // line.
    void enable() {
        const ServiceReply reply = post(u"profile/save"_s, Json{{"enabled", true},
                                                                {"book_type", "BASIC"},
                                                                {"registered_capital", 1000.0},
                                                                {"monthly_sales", 100.0},
                                                                {"filed", false},
                                                                {"filed_at", ""},
                                                                {"basic_forms", Json::array()},
                                                                {"start_year", 2026},
                                                                {"start_month", 1}});
        QVERIFY2(reply.code() == codes::kOk, qPrintable(reply.message()));
    }
    // The direction and partner may be empty strings, which the route takes as not given; the
    // amount includes the tax.
    static Json invoice(const char* no, const char* date, double amount, double tax, const char* direction,
                        const char* partner) {
        return Json{{"date", date},           {"no", no},          {"amount", amount}, {"tax", tax},
                    {"direction", direction}, {"partner", partner}};
    }
    // Gives the new entry's id, or 0 when the route refuses it, with the refusal's message logged.
    // Callers check the result with QVERIFY, so the failure stops the test itself and not just a
    // helper.
    qint64 made(const QString& endpoint, const Json& body) {
        const ServiceReply reply = post(endpoint, body);
        if (reply.code() != codes::kOk) qWarning() << reply.message();
        return reply.code() == codes::kOk ? reply.data()["id"].get<qint64>() : 0;
    }
    // Writes the library row by SQL without storing a file, which is enough for tests that look at
    // ownership and reference counts. The owner is a parameter so a test can also make an
    // attachment that belongs to somebody else.
    qint64 attachment(qint64 userId) {
        return db()
            .run(
                u"INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
                "created_at) VALUES (?, '票.png', '票.png', ?, 'image/png', 3, '2026-03-01 10:00:00')"_s,
                {userId, u"k"_s + QString::number(++attachments_)})
            .lastInsertId()
            .toLongLong();
    }
    // Keeps the order of the answer, so comparing with a list of ids checks the sorting as well as
    // which entries were found.
    QStringList ids(const ServiceReply& reply) {
        QStringList out;
        for (const Json& row : reply.data()["list"]) out << QString::number(row["id"].get<qint64>());
        return out;
    }
    // Flattens a row to "ACTION target_type detail", for example "INVOICE_CREATE invoice
    // no=V-1;amount=10.00", so that a test can look for a whole row with contains(). It reads
    // through the route and asks for at most 100 rows.
    QStringList audit() {
        QStringList out;
        const ServiceReply reply = get(u"audit-logs"_s, {{u"limit"_s, u"100"_s}});
        for (const Json& item : reply.data()["list"])
            out << json::text(item, "action") + u' ' + json::text(item, "target_type") + u' ' +
                       json::text(item, "detail");
        return out;
    }

private slots:
    // Qt Test runs this before each test function and cleanup() after it.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        // The standing clock reads 2026-12-14 09:30:00, as the voided_at check below expects; an
        // entry dated 2026-12-15 is therefore in the future.
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000084"_s);
        // Relies on a new user already having a business ledger; the optional is dereferenced
        // without a check.
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Leaves enable() out on purpose: both reading and writing must be refused, and with the same
    // code.
    void notEnabledBooksAreRefused() {
        QCOMPARE(get(u"invoices"_s).code(), codes::kAcctNotEnabled);
        QCOMPARE(post(u"invoices"_s, invoice("A1", "2026-03-01", 10, 1, "开票", "")).code(),
                 codes::kAcctNotEnabled);
    }

    void invoicesListedWithEachFilter() {
        enable();
        // The number and partner carry spaces and the direction is left empty, so the checks
        // further down show that text is stored trimmed and that an empty direction becomes 开票.
        const qint64 a = made(u"invoices"_s, invoice(" a-001 ", "2026-03-05", 1200, 100.005, "", " 甲公司 "));
        const qint64 b = made(u"invoices"_s, invoice("B-002", "2026-03-05", 88.5, 0, "收票", ""));
        const qint64 c = made(u"invoices"_s, invoice("C-003", "2026-04-01", 50, 5, "收票", "乙公司"));
        // Dated the day before the books' first month, yet still taken: the register does not hold
        // entries to the books' start.
        const qint64 d = made(u"invoices"_s, invoice("D-004", "2025-12-31", 10, 0, "开票", "甲公司"));
        QVERIFY(a && b && c && d);
        // Makes c the one voided entry, which the voided and void_date filters below then have to
        // tell from the other three. An unfiltered list still shows it.
        QCOMPARE(post(u"document/void"_s, Json{{"kind", "invoice"}, {"id", c}, {"void_reason", "重复登记"}})
                     .code(),
                 codes::kOk);

        // Every year when "year" is absent, newest first by date then id.
        QCOMPARE(ids(get(u"invoices"_s)), (QStringList{QString::number(c), QString::number(b),
                                                       QString::number(a), QString::number(d)}));
        const Json rows = get(u"invoices"_s, {{u"year"_s, u"2026"_s}, {u"month"_s, u"3"_s}}).data()["list"];
        QCOMPARE(rows.size(), size_t(2));
        // Row 0 is b: a and b share a date, and the higher id comes first. c falls out because it
        // is dated in April.
        const Json& first = rows[1];
        QCOMPARE(first["no"], "a-001");
        QCOMPARE(first["date"], "2026-03-05");
        QCOMPARE(first["amount"], 1200);
        // Rounded half away from zero to whole cents when stored.
        QCOMPARE(first["tax"], 100.01);
        QCOMPARE(first["direction"], "开票");
        QCOMPARE(first["partner"], "甲公司");
        QCOMPARE(first["voided"], false);
        // A field without a value here, or one that belongs to the tax payments, is left out of
        // the row rather than sent as null or empty.
        QVERIFY(!first.contains("attachment_id"));
        QVERIFY(!first.contains("tax_type"));

        struct Case {
            Query query;
            QStringList expected;
        };
        // "__blank__" finds the entry whose partner is empty. The void date compares by day, so
        // 2026-12-14 matches a voiding at 09:30 that day. The "（未填写）" word finds nothing as a void
        // date, although a, b and d have none.
        const QList<Case> cases{
            {{{u"year"_s, u"2026"_s}, {u"direction"_s, u"收票"_s}}, {QString::number(c), QString::number(b)}},
            {{{u"partner"_s, u"甲公司"_s}}, {QString::number(a), QString::number(d)}},
            {{{u"partner"_s, u"__blank__"_s}}, {QString::number(b)}},
            {{{u"void_date"_s, u"2026-12-14"_s}}, {QString::number(c)}},
            {{{u"void_date"_s, u"（未填写）"_s}}, {}},
            {{{u"voided"_s, u"true"_s}}, {QString::number(c)}},
            {{{u"voided"_s, u"false"_s}, {u"year"_s, u"2026"_s}}, {QString::number(b), QString::number(a)}},
        };
        for (const Case& test : cases) QCOMPARE(ids(get(u"invoices"_s, test.query)), test.expected);

        const ServiceReply voided = get(u"invoices"_s, {{u"voided"_s, u"true"_s}});
        QCOMPARE(voided.data()["list"][0]["void_reason"], "重复登记");
        QCOMPARE(voided.data()["list"][0]["voided_at"], "2026-12-14 09:30:00");
        QCOMPARE(voided.data()["list"][0]["voided"], true);

        // Values outside the filters' words are refused, never read as SQL.
        for (const Query& bad :
             QList<Query>{{{u"direction"_s, u"x' OR 1=1 --"_s}}, {{u"voided"_s, u"yes"_s}}})
            QCOMPARE(get(u"invoices"_s, bad).code(), codes::kInvalidInput);
        // A partner is free text with no fixed set of words, so an odd value is not refused but
        // looked up as it stands, and it matches no entry.
        QCOMPARE(ids(get(u"invoices"_s, {{u"partner"_s, u"x' OR 1=1 --"_s}})), QStringList());
    }

    void taxPaymentsListedWithEachFilter() {
        enable();
        const Json base{
            {"date", "2026-04-15"}, {"amount", 300}, {"tax_type", "增值税"}, {"period", "2026-03"}};
        // Differs from the base in three ways: another tax type, no period, and a certificate
        // number. Each filter below can then pick out one of the two.
        Json other = base;
        other["tax_type"] = "印花税";
        other.erase("period");
        other["no"] = "CERT-9";
        const qint64 a = made(u"tax-payments"_s, base);
        const qint64 b = made(u"tax-payments"_s, other);
        QVERIFY(a && b);
        // Both entries are dated in April while the query asks for month 1, so finding two rows
        // shows the month is passed over.
        const Json rows =
            get(u"tax-payments"_s, {{u"year"_s, u"2026"_s}, {u"month"_s, u"1"_s}}).data()["list"];
        // "month" is not a filter of the tax payments.
        QCOMPARE(rows.size(), size_t(2));
        // Row 1 is a, since both share a date and b has the higher id. Its number was never sent
        // and comes back as an empty string, not as a missing field.
        QCOMPARE(rows[1]["no"], "");
        QCOMPARE(rows[1]["tax_type"], "增值税");
        QCOMPARE(rows[1]["period"], "2026-03");
        QVERIFY(!rows[1].contains("direction"));
        QCOMPARE(ids(get(u"tax-payments"_s, {{u"tax_type"_s, u"印花税"_s}})),
                 QStringList{QString::number(b)});
        QCOMPARE(ids(get(u"tax-payments"_s, {{u"tax_type"_s, u"__blank__"_s}})), QStringList());
        QCOMPARE(ids(get(u"tax-payments"_s, {{u"period"_s, u"2026-03"_s}})), QStringList{QString::number(a)});
        // For the period, "（未填写）" does find the entry without one, unlike the void date of the
        // invoices.
        QCOMPARE(ids(get(u"tax-payments"_s, {{u"period"_s, u"（未填写）"_s}})),
                 QStringList{QString::number(b)});
        QCOMPARE(ids(get(u"tax-payments"_s, {{u"year"_s, u"2025"_s}})), QStringList());
    }

    // A row breaks one rule and gives the exact message expected for it. The bodies are JSON text,
    // so a new row must be valid JSON. Length rows go one character over the limit: 51 against 50,
    // or 101 against 100.
    void entriesThatTheFormRefuses_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("no number") << u"invoices"_s
                                   << uR"({"date":"2026-03-01","no":"  ","amount":10,"tax":0})"_s
                                   << u"请填写发票号码"_s;
        QTest::newRow("long number") << u"invoices"_s
                                     << (uR"({"date":"2026-03-01","no":")"_s + QString(51, u'9') +
                                         uR"(","amount":10})"_s)
                                     << u"发票号码不能超过 50 字"_s;
        QTest::newRow("direction") << u"invoices"_s
                                   << uR"({"date":"2026-03-01","no":"A","amount":10,"direction":"进项"})"_s
                                   << u"请选择发票方向（开票 / 收票）"_s;
        // One day after the standing clock's date; a change of that clock has to move this date
        // too.
        QTest::newRow("future date") << u"invoices"_s << uR"({"date":"2026-12-15","no":"A","amount":10})"_s
                                     << u"开票日期不能晚于今天"_s;
        // The text has the right shape, but February 2026 ends on the 28th, so it gets the same
        // message as a badly written date.
        QTest::newRow("no real day") << u"invoices"_s << uR"({"date":"2026-02-30","no":"A","amount":10})"_s
                                     << u"开票日期格式应为 yyyy-MM-dd"_s;
        // 0.004 is above zero as sent but comes to 0.00 in whole cents, and so counts as zero.
        QTest::newRow("zero amount") << u"invoices"_s << uR"({"date":"2026-03-01","no":"A","amount":0.004})"_s
                                     << u"含税金额必须大于 0"_s;
        // One cent above the limit of 100,000,000.
        QTest::newRow("huge amount") << u"invoices"_s
                                     << uR"({"date":"2026-03-01","no":"A","amount":100000000.01})"_s
                                     << u"含税金额不能超过 1 亿元"_s;
        // One cent more than the amount of 10.
        QTest::newRow("tax above amount")
            << u"invoices"_s << uR"({"date":"2026-03-01","no":"A","amount":10,"tax":10.01})"_s
            << u"税额不能大于含税金额"_s;
        QTest::newRow("negative tax")
            << u"invoices"_s << uR"({"date":"2026-03-01","no":"A","amount":10,"tax":-1})"_s
            << u"税额不能小于 0"_s;
        QTest::newRow("long partner") << u"invoices"_s
                                      << (uR"({"date":"2026-03-01","no":"A","amount":10,"partner":")"_s +
                                          QString(101, u'甲') + uR"("})"_s)
                                      << u"往来方不能超过 100 字"_s;
        QTest::newRow("no tax type") << u"tax-payments"_s
                                     << uR"({"date":"2026-03-01","amount":10,"tax_type":""})"_s
                                     << u"请填写税种"_s;
        QTest::newRow("bad period")
            << u"tax-payments"_s
            << uR"({"date":"2026-03-01","amount":10,"tax_type":"增值税","period":"2026-13"})"_s
            << u"所属期格式应为 yyyy-MM"_s;
        QTest::newRow("long certificate")
            << u"tax-payments"_s
            << (uR"({"date":"2026-03-01","amount":10,"tax_type":"增值税","no":")"_s + QString(51, u'1') +
                uR"("})"_s)
            << u"凭证号不能超过 50 字"_s;
    }
    // Checks the message as well as the code, because all these refusals share kInvalidInput and
    // the code alone would not tell which rule was met. The empty list at the end shows that a
    // refused entry leaves nothing behind.
    void entriesThatTheFormRefuses() {
        QFETCH(QString, endpoint);
        QFETCH(QString, body);
        QFETCH(QString, message);
        enable();
        const ServiceReply reply = post(endpoint, *json::parse(body.toUtf8()));
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.message(), message);
        QCOMPARE(get(endpoint).data()["list"].size(), size_t(0));
    }

    // The registers are looser than the books: an entry dated in a closed month is taken, and so
    // is a second invoice with a number already used.
    void closedMonthAndKnownNumberAreTaken() {
        enable();
        // The closed month is written as a row, without going through the closing route and
        // whatever that asks for.
        db().run(u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1)"_s,
                 {ledger_});
        QVERIFY(made(u"invoices"_s, invoice("A-1", "2026-03-02", 10, 0, "开票", "")));
        QVERIFY(made(u"invoices"_s, invoice("A-1", "2026-03-03", 10, 0, "开票", "")));
        Json imported = invoice("A-2", "2026-03-03", 10, 0, "开票", "");
        imported["source"] = "import";
        QVERIFY(made(u"invoices"_s, imported));
        // An entry that names no source is stored as "manual", and "import" is accepted. Any other
        // word, like this one, is refused, so the table ends with three rows and not four.
        imported["source"] = "robot";
        QCOMPARE(post(u"invoices"_s, imported).code(), codes::kInvalidInput);
        QCOMPARE(db().value(u"SELECT group_concat(source) FROM acct_invoices"_s).toString(),
                 u"manual,manual,import"_s);
    }

    // The refused attempts come before the successful one on the same invoice, so its success also
    // shows that they left the entry unvoided.
    void voidingAnEntry() {
        enable();
        const qint64 id = made(u"invoices"_s, invoice("V-1", "2026-03-02", 10, 0, "开票", ""));
        const qint64 tax =
            made(u"tax-payments"_s, Json{{"date", "2026-03-02"}, {"amount", 5}, {"tax_type", "增值税"}});
        QVERIFY(id && tax);
        const auto voidIt = [this](const char* kind, qint64 target, const QString& reason) {
            return post(u"document/void"_s,
                        Json{{"kind", kind}, {"id", target}, {"void_reason", json::str(reason)}});
        };
        QCOMPARE(voidIt("receipt", id, u"错"_s).code(), codes::kInvalidInput);
        // The id names an entry of the other register, or none of this ledger.
        QCOMPARE(voidIt("tax_payment", id + 100, u"错"_s).code(), codes::kNotFound);
        ServiceReply reply = voidIt("invoice", id, u"  "_s);
        QCOMPARE(reply.message(), u"请填写废弃原因"_s);
        // 51 characters are refused and 50 are taken. The limit counts characters, not UTF-8
        // bytes, of which 50 of these would need 150.
        reply = voidIt("invoice", id, QString(51, u'错'));
        QCOMPARE(reply.message(), u"废弃原因不能超过 50 字"_s);
        QCOMPARE(voidIt("invoice", id, QString(50, u'错')).code(), codes::kOk);
        // A second voiding is refused even with a good reason, so the first reason stays, as the
        // audit row below shows.
        reply = voidIt("invoice", id, u"再次"_s);
        QCOMPARE(reply.code(), codes::kInvalidInput);
        QCOMPARE(reply.message(), u"该记录已标记为已废弃"_s);
        QCOMPARE(voidIt("tax_payment", tax, u"录错了"_s).code(), codes::kOk);

        const QStringList rows = audit();
        // The audit detail holds the full 50-character reason uncut. Amounts are written with two
        // decimals (10 becomes 10.00), and a missing number leaves "no=" empty.
        QVERIFY2(rows.contains(u"DOCUMENT_VOID invoice kind=invoice;no=V-1;reason="_s + QString(50, u'错')),
                 qPrintable(rows.join(u'\n')));
        QVERIFY(rows.contains(u"DOCUMENT_VOID tax_payment kind=tax_payment;no=;reason=录错了"_s));
        QVERIFY(rows.contains(u"INVOICE_CREATE invoice no=V-1;amount=10.00"_s));
        QVERIFY(rows.contains(u"TAX_PAYMENT_CREATE tax_payment no=;amount=5.00"_s));
    }

    // Follows one attachment through bindings that are taken and refused, then checks the count
    // they leave.
    void bindingAnAttachment() {
        enable();
        const qint64 id = made(u"invoices"_s, invoice("F-1", "2026-03-02", 10, 0, "开票", ""));
        const qint64 gone = made(u"invoices"_s, invoice("F-2", "2026-03-02", 10, 0, "开票", ""));
        QVERIFY(id && gone);
        const qint64 mine = attachment(user_.id);
        const ServiceHarness::User other = service_->addUser(u"13800000085"_s);
        const qint64 theirs = attachment(other.id);
        const auto bind = [this](qint64 target, qint64 attachmentId) {
            return post(u"document/attachment"_s,
                        Json{{"kind", "invoice"}, {"id", target}, {"attachment_id", attachmentId}});
        };
        // Another user's attachment is answered as not found. The entry stays free, which the next
        // binding proves.
        QCOMPARE(bind(id, theirs).code(), codes::kAttachmentNotFound);
        QCOMPARE(bind(id, mine).code(), codes::kOk);
        // An entry takes one attachment once: even the same file again is refused.
        ServiceReply reply = bind(id, mine);
        QCOMPARE(reply.message(), u"该记录已挂原始凭证"_s);
        QCOMPARE(
            post(u"document/void"_s, Json{{"kind", "invoice"}, {"id", gone}, {"void_reason", "错"}}).code(),
            codes::kOk);
        // A voided entry can no longer be given an attachment.
        QCOMPARE(bind(gone, mine).code(), codes::kInvalidInput);
        // F-2 is voided, so F-1 is the single row of this list and index 0 is safe to name.
        QCOMPARE(get(u"invoices"_s, {{u"voided"_s, u"false"_s}}).data()["list"][0]["attachment_id"], mine);
        // A new entry may carry an attachment too, but only one of the caller's.
        Json withFile = invoice("F-3", "2026-03-02", 10, 0, "开票", "");
        withFile["attachment_id"] = theirs;
        QCOMPARE(post(u"invoices"_s, withFile).code(), codes::kAttachmentNotFound);
        withFile["attachment_id"] = mine;
        QVERIFY(made(u"invoices"_s, withFile));

        // Two holders: F-1 through the binding and F-3 through its creation. The repeated binding
        // and the one to the voided F-2 were refused and must not have raised the count.
        QCOMPARE(db().value(u"SELECT voucher_ref_count FROM attachments WHERE id = ?"_s, {mine}).toInt(), 2);
        // While the count is above zero the library refuses to delete the file, though its owner
        // asks.
        const ServiceReply deleted =
            service_->post(u"/mosstally/attachment/delete"_s, Json{{"id", mine}}, user_.token);
        QCOMPARE(deleted.code(), codes::kAttachmentReferencedByVouchers);
        QVERIFY(audit().contains(u"DOCUMENT_ATTACHMENT_BIND invoice kind=invoice;no=F-1;attachment_id="_s +
                                 QString::number(mine)));
    }

    // The library tells the register entries that hold an attachment (voided ones too) from the
    // vouchers that hold it; both still keep it from deletion.
    void libraryTellsEntriesFromVouchers() {
        enable();
        const qint64 file = attachment(user_.id);
        // An attachment that nothing holds, to show that both counts are reported as 0 for it.
        const qint64 loose =
            db().run(
                    u"INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, "
                    "file_size, created_at) VALUES (?, '空.png', '空.png', 'loose', 'image/png', 3, "
                    "'2026-03-01 10:00:00')"_s,
                    {user_.id})
                .lastInsertId()
                .toLongLong();
        Json withFile = invoice("H-1", "2026-03-02", 10, 0, "开票", "");
        withFile["attachment_id"] = file;
        const qint64 voided = made(u"invoices"_s, withFile);
        const qint64 later = made(u"invoices"_s, invoice("H-2", "2026-03-02", 10, 0, "开票", ""));
        Json certificate{
            {"date", "2026-04-15"}, {"amount", 300}, {"tax_type", "增值税"}, {"period", "2026-03"}};
        certificate["attachment_id"] = file;
        QVERIFY(voided && later && made(u"tax-payments"_s, certificate));
        QCOMPARE(
            post(u"document/attachment"_s, Json{{"kind", "invoice"}, {"id", later}, {"attachment_id", file}})
                .code(),
            codes::kOk);
        // Voided only after the file was attached; the entry goes on holding it and stays in the
        // count of three.
        QCOMPARE(
            post(u"document/void"_s, Json{{"kind", "invoice"}, {"id", voided}, {"void_reason", "错"}}).code(),
            codes::kOk);
        // One voucher holds it as well, counted as a voucher's binding counts.
        db().run(u"UPDATE attachments SET voucher_ref_count = voucher_ref_count + 1 WHERE id = ?"_s, {file});

        const ServiceReply all = service_->get(u"/mosstally/attachment/all"_s, user_.token);
        QCOMPARE(all.code(), codes::kOk);
        QHash<qint64, std::pair<qint64, qint64>> counts;
        // A missing field becomes -1, so it cannot pass for a true count of 0.
        for (const Json& row : all.data())
            counts[json::integerOr(row, "id", 0)] = {json::integerOr(row, "voucher_ref_count", -1),
                                                     json::integerOr(row, "register_ref_count", -1)};
        // The stored column counts every holder together: H-1, H-2, the certificate and the
        // voucher make 4. The library answers with that total split, 3 for the register entries
        // and 1 for the voucher, so its "voucher_ref_count" is not the column of the same name.
        QCOMPARE(counts.value(file), std::make_pair(qint64(1), qint64(3)));
        QCOMPARE(counts.value(loose), std::make_pair(qint64(0), qint64(0)));
        // The rename answers with the changed row, which must carry the same split counts as the
        // full list.
        const ServiceReply renamed = service_->post(u"/mosstally/attachment/rename"_s,
                                                    Json{{"id", file}, {"name", "票据.png"}}, user_.token);
        QCOMPARE(renamed.data()["register_ref_count"], Json(3));
        QCOMPARE(renamed.data()["voucher_ref_count"], Json(1));
        QCOMPARE(service_->post(u"/mosstally/attachment/delete"_s, Json{{"id", file}}, user_.token).code(),
                 codes::kAttachmentReferencedByVouchers);
    }

    // A ledger that goes lets go of the attachments its register entries held.
    void ledgerDeletionReleasesAttachments() {
        enable();
        const qint64 file = attachment(user_.id);
        Json body = invoice("G-1", "2026-03-02", 10, 0, "开票", "");
        body["attachment_id"] = file;
        QVERIFY(made(u"invoices"_s, body));
        QCOMPARE(db().value(u"SELECT voucher_ref_count FROM attachments WHERE id = ?"_s, {file}).toInt(), 1);
        // Calls the hook that runs ahead of a ledger's deletion, without deleting the ledger. The
        // count must fall from 1 to 0, otherwise the file could never be deleted once its invoice
        // is gone.
        service_->context().hooks.beforeLedgerDelete(db(), ledger_);
        QCOMPARE(db().value(u"SELECT voucher_ref_count FROM attachments WHERE id = ?"_s, {file}).toInt(), 0);
    }

    // The caller's own phone and token are sent with another user's ledger id. That ledger has no
    // books enabled either, so getting kLedgerNotFound and not kAcctNotEnabled shows that
    // ownership is settled first.
    void anotherUsersLedgerIsRefused() {
        enable();
        const ServiceHarness::User other = service_->addUser(u"13800000086"_s);
        const qint64 theirLedger = *ledgers::ownIdByName(db(), other.id, ledgers::kBusiness);
        Json body = invoice("X", "2026-03-02", 10, 0, "开票", "");
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = theirLedger;
        QCOMPARE(service_->post(u"/mosstally/api/acct/invoices"_s, body, user_.token).code(),
                 codes::kLedgerNotFound);
    }
};

// The moc include after this has to stay at the end: the Q_OBJECT class is defined in a source
// file, so its generated code must be compiled here, after the class.
MOSS_TEST(TestAcctDocumentRoutes, unit)

#include "test_acct_document_routes.moc"
