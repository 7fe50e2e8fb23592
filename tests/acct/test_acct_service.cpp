/*
 * Pins down how AcctService turns HTTP exchanges into AcctResult values and what its wrappers put
 * on the wire. A test registers a route on the fake service, awaits a client call, then inspects
 * the result or the recorded requests. The reply rows imply an order of judgement: no reply is a
 * network failure, a status such as 500 or 503 means unavailable, and otherwise the body must be a
 * well-formed envelope. One service lives through the whole class, and its recorded requests are
 * cleared before each row.
 */
#include "base/result_codes.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kAcctServicePhone = QStringLiteral("13800138000");
const QString kAcctServiceProfilePath = QStringLiteral("/mosstally/api/acct/profile");

// The three texts the client itself puts in message(): for no reply at all, for a server error
// that gives no reason, and for a reply that can't be read. They are compared verbatim, so a
// change of wording in the client has to be repeated here.
const QString kNetwork = QStringLiteral("网络连接失败，请检查网络后重试");
const QString kUnavailable = QStringLiteral("服务暂时不可用，请稍后重试；若反复失败请联系客服");
const QString kUnreadable = QStringLiteral("数据加载失败，请稍后重试");

}  // namespace

// The accounting client against a scripted service: how every reply, and every reply that never
// came, becomes an AcctResult, and what each wrapper sends.
class TestAcctService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;

private slots:
    // The service is shared by all tests of the class. readsReplies registers the same path again
    // on each row and expects the newest reply to replace the earlier one. settings_ is built from
    // service_, so it is made second and reset first.
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
    }

    // Runs before each data row as well. Requests left by the previous row are dropped here;
    // otherwise the checks for exactly one or zero requests would count them too.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_->clearRequests();
    }

    // Releases in reverse order of init, the log capture before the environment it was created in.
    void cleanup() {
        log_.reset();
        environment_.reset();
    }

    void cleanupTestCase() {
        settings_.reset();
        service_.reset();
    }

    // The first two columns are the HTTP status and body to serve, the other four the expected
    // parts of the AcctResult. data is written as JSON text and parsed before comparing, so its
    // spacing doesn't matter.
    void readsReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");

        // Expected wherever the reply carries no usable data: data() is then an empty object, not
        // null.
        const QByteArray empty("{}");
        // Neither the flag nor a message is required; a code of 1000 is enough.
        QTest::newRow("code 1000 alone")
            << 200 << QByteArray(R"({"code":1000})") << true << qint64(1000) << "" << empty;
        QTest::newRow("full envelope")
            << 200 << QByteArray(R"({"code":1000,"success":true,"message":"ok","data":{"list":[1]}})") << true
            << qint64(1000) << "ok" << QByteArray(R"({"list":[1]})");
        // Either sign makes a success, a true flag or a code of 1000. The code isn't rewritten to
        // match, so a successful result can report 2001.
        QTest::newRow("success true wins over the code")
            << 200 << QByteArray(R"({"success":true,"code":2001})") << true << qint64(2001) << "" << empty;
        // The reverse case: a false flag can't veto a code of 1000.
        QTest::newRow("code 1000 wins over success false")
            << 200 << QByteArray(R"({"success":false,"code":1000})") << true << qint64(1000) << "" << empty;
        QTest::newRow("code 1000 as a float")
            << 200 << QByteArray(R"({"code":1000.0})") << true << qint64(1000) << "" << empty;
        // The code is judged before it is cut to an integer, so 1000.5 fails although code() then
        // reads 1000. Callers therefore have to ask success() and not compare the code themselves.
        QTest::newRow("fractional code is cut, not a success")
            << 200 << QByteArray(R"({"code":1000.5})") << false << qint64(1000) << "" << empty;
        // A null data is read as an empty object and doesn't make the reply unreadable.
        QTest::newRow("refusal keeps its code and message")
            << 200 << QByteArray(R"({"code":3816,"success":false,"message":"未启用","data":null})") << false
            << qint64(3816) << "未启用" << empty;
        // Without a code the result carries -1, but the message is still kept.
        QTest::newRow("no code") << 200 << QByteArray(R"({"message":"x"})") << false << qint64(-1) << "x"
                                 << empty;
        QTest::newRow("null code and message")
            << 200 << QByteArray(R"({"code":null,"message":null})") << false << qint64(-1) << "" << empty;
        // A number is turned into text, 12 into "12", and isn't treated as a broken message.
        QTest::newRow("numeric message")
            << 200 << QByteArray(R"({"code":2003,"message":12})") << false << qint64(2003) << "12" << empty;
        // For a 4xx reply the envelope counts and not the status, so the service's own code and
        // message reach the caller.
        QTest::newRow("a 404 with an envelope is read")
            << 404 << QByteArray(R"({"code":4001,"message":"无"})") << false << qint64(4001) << "无" << empty;
        QTest::newRow("a 401 left after refresh is read")
            << 401 << QByteArray(R"({"code":3107,"message":"登录失效"})") << false << qint64(3107)
            << "登录失效" << empty;
        // 499 is the last status before the server errors, and with a code of 1000 it is even a
        // success.
        QTest::newRow("a 499 is read")
            << 499 << QByteArray(R"({"code":1000})") << true << qint64(1000) << "" << empty;

        // Unavailable: the status decides; of the body only the service's own words are read.
        QTest::newRow("500 with an envelope") << 500 << QByteArray(R"({"code":1000,"success":true})") << false
                                              << qint64(-1) << kUnavailable << empty;
        // The code 2003 gives way to -1, while the message is passed on.
        QTest::newRow("502 with valid json")
            << 502 << QByteArray(R"({"code":2003,"message":"坏"})") << false << qint64(-1) << "坏" << empty;
        // The message is trimmed; the code 5001 and the list in data are both dropped.
        QTest::newRow("503 saying why")
            << 503
            << QByteArray(
                   R"({"code":5001,"message":" 读取数据用时过长，已中止，请稍后重试 ","data":{"list":[1]}})")
            << false << qint64(-1) << "读取数据用时过长，已中止，请稍后重试" << empty;
        // A message that is blank after trimming counts as none, so the general text takes its
        // place.
        QTest::newRow("503 with a blank message") << 503 << QByteArray(R"({"code":5001,"message":"  "})")
                                                  << false << qint64(-1) << kUnavailable << empty;
        // The body can't be parsed, yet the result is unavailable and not unreadable, because the
        // status is judged first.
        QTest::newRow("503 html") << 503 << QByteArray("<html>busy</html>") << false << qint64(-1)
                                  << kUnavailable << empty;

        // Unreadable.
        QTest::newRow("html error page")
            << 404 << QByteArray("<html>Not Found</html>") << false << qint64(-1) << kUnreadable << empty;
        // An empty body isn't taken for an empty envelope, even with a 200.
        QTest::newRow("empty body") << 200 << QByteArray() << false << qint64(-1) << kUnreadable << empty;
        // The top level has to be an object; the 1000 inside the array isn't looked for.
        QTest::newRow("json array") << 200 << QByteArray(R"([{"code":1000}])") << false << qint64(-1)
                                    << kUnreadable << empty;
        QTest::newRow("json text") << 200 << QByteArray(R"("ok")") << false << qint64(-1) << kUnreadable
                                   << empty;
        // The bytes ff and fe can't occur in UTF-8, so the whole reply is refused, although its
        // code is 1000 and only the message is damaged.
        QTest::newRow("not utf-8") << 200 << QByteArray("{\"code\":1000,\"message\":\"\xff\xfe\"}") << false
                                   << qint64(-1) << kUnreadable << empty;
        // A code of the wrong type spoils the whole envelope, and the true flag can't rescue it.
        // An absent or null code is milder: it only gives -1 and leaves the message readable.
        QTest::newRow("code as text, even with success")
            << 200 << QByteArray(R"({"code":"1000","success":true})") << false << qint64(-1) << kUnreadable
            << empty;
        QTest::newRow("code as bool")
            << 200 << QByteArray(R"({"code":true})") << false << qint64(-1) << kUnreadable << empty;
        // 1e300 is a valid JSON number but fits no 64-bit integer, and converting such a value in
        // C++ is undefined, so the range has to be checked before the cast.
        QTest::newRow("code beyond any integer")
            << 200 << QByteArray(R"({"code":1e300})") << false << qint64(-1) << kUnreadable << empty;
        // data may be an object, null or absent. An array or a text turns even a code of 1000 into
        // a failure, so code that reads fields from data() can count on an object.
        QTest::newRow("data as array") << 200 << QByteArray(R"({"code":1000,"data":[1,2]})") << false
                                       << qint64(-1) << kUnreadable << empty;
        QTest::newRow("data as text") << 200 << QByteArray(R"({"code":1000,"data":"x"})") << false
                                      << qint64(-1) << kUnreadable << empty;
        // 200 arrays inside two objects make 202 levels. The JSON is well formed, but it goes
        // deeper than the client accepts.
        QTest::newRow("nested too deep") << 200
                                         << (QByteArray(R"({"code":1000,"data":{"a":)") +
                                             QByteArray(200, '[') + QByteArray(200, ']') + "}}")
                                         << false << qint64(-1) << kUnreadable << empty;
    }
    void readsReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);
        service_->on("GET", kAcctServiceProfilePath, FakeReply::raw(body, "application/json", status));

        // profile is the one wrapper used for the whole table, since the rows are about reading
        // the reply; the ledger id 7 has no bearing on the outcome.
        const AcctResult result = awaitTask(AcctService::profile(kAcctServicePhone, 7));
        QCOMPARE(result.success(), success);
        QCOMPARE(result.code(), code);
        QCOMPARE(result.message(), message);
        QCOMPARE(result.data(), Json::parse(data.toStdString()));
    }

    // list() gives the "list" value of data when that is an array and an empty array in the other
    // cases, so a caller can loop over it without checking. Elements pass through untouched, the
    // object and the bare 2 alike.
    void listIsDataListWhenAnArray_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("array") << QByteArray(R"({"list":[{"code":"101"},2]})")
                               << QByteArray(R"([{"code":"101"},2])");
        QTest::newRow("missing") << QByteArray(R"({"total":3})") << QByteArray("[]");
        QTest::newRow("object") << QByteArray(R"({"list":{"a":1}})") << QByteArray("[]");
        QTest::newRow("null") << QByteArray(R"({"list":null})") << QByteArray("[]");
        // Here data itself is null, so there is no object to look in, and the call still succeeds
        // with an empty list.
        QTest::newRow("no data") << QByteArray("null") << QByteArray("[]");
    }
    void listIsDataListWhenAnArray() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, list);
        service_->on("GET", kAcctServiceProfilePath,
                     FakeReply::envelope(1000, Json::parse(data.toStdString())));
        const AcctResult result = awaitTask(AcctService::profile(kAcctServicePhone, 7));
        QVERIFY(result.success());
        QCOMPARE(result.list(), Json::parse(list.toStdString()));
    }

    // No reply at all: the transport failure's text, for GET and POST alike.
    void noReplyIsANetworkFailure() {
        service_->on("GET", kAcctServiceProfilePath, FakeReply::dropped());
        const AcctResult dropped = awaitTask(AcctService::profile(kAcctServicePhone, 7));
        QVERIFY(!dropped.success());
        // kAcctNoCode has the same value as the -1 checked for the timeout below: the service sent
        // nothing, so there is no code of its own to report.
        QCOMPARE(dropped.code(), qint64(codes::kAcctNoCode));
        QCOMPARE(dropped.message(), kNetwork);
        QCOMPARE(dropped.data(), Json::object());

        const QString slow = QStringLiteral("/mosstally/api/acct/report/export");
        service_->on("POST", slow, FakeReply::hanging());
        // The route hangs, so the 200 ms limit given here is what ends the call. A timeout must
        // look to the caller just like a dropped connection.
        const AcctResult timedOut = awaitTask(AcctService::rawPost(slow, {{"phone", "x"}}, 200ms));
        QVERIFY(!timedOut.success());
        QCOMPARE(timedOut.code(), qint64(-1));
        QCOMPARE(timedOut.message(), kNetwork);
    }

    // Reads send "phone" and "ledger_id" first, then their own values, all as text.
    void readsSendTheirQueries_data() {
        // Each query is compared as one string, so the order of the parameters is checked along
        // with their values.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::newRow("profile") << "/mosstally/api/acct/profile"
                                 << "phone=13800138000&ledger_id=42";
        QTest::newRow("subjects") << "/mosstally/api/acct/subjects"
                                  << "phone=13800138000&ledger_id=42";
        QTest::newRow("category map") << "/mosstally/api/acct/category-map"
                                      << "phone=13800138000&ledger_id=42";
        QTest::newRow("category book map") << "/mosstally/api/acct/category-book-map"
                                           << "phone=13800138000&ledger_id=42";
        QTest::newRow("voucher by source") << "/mosstally/api/acct/voucher/by-source"
                                           << "phone=13800138000&ledger_id=42&record_id=9001";
        // An unset page and limit go out as 1 and 20, whereas an unset year, month and status are
        // left out.
        QTest::newRow("vouchers, defaults") << "/mosstally/api/acct/vouchers"
                                            << "phone=13800138000&ledger_id=42&page=1&limit=20";
        // An empty status counts as unset, so no bare "status=" is sent.
        QTest::newRow("vouchers, empty status") << "/mosstally/api/acct/vouchers"
                                                << "phone=13800138000&ledger_id=42&year=2026&page=1&limit=20";
        QTest::newRow("vouchers, everything")
            << "/mosstally/api/acct/vouchers"
            << "phone=13800138000&ledger_id=42&year=2026&month=3&status=DRAFT&page=3&limit=50";
        // A month without a year is passed on as it is; no year is filled in.
        QTest::newRow("vouchers, month only") << "/mosstally/api/acct/vouchers"
                                              << "phone=13800138000&ledger_id=42&month=12&page=1&limit=20";
        QTest::newRow("pairings") << "/mosstally/api/acct/subject/pairing"
                                  << "phone=13800138000&ledger_id=42";
        QTest::newRow("opening") << "/mosstally/api/acct/opening"
                                 << "phone=13800138000&ledger_id=42&year=2026";
        // This call takes no ledger, so the phone stands alone.
        QTest::newRow("ledger statuses") << "/mosstally/api/acct/ledger/status"
                                         << "phone=13800138000";
        // Amounts are written as floating-point text: 200000 becomes 200000.0, and a zero is sent
        // as 0.0 instead of being left out.
        QTest::newRow("advice, whole amounts")
            << "/mosstally/api/acct/setup/advice"
            << "phone=13800138000&ledger_id=42&registered_capital=200000.0&monthly_sales=0.0";
        // 0.1 has no exact binary form, so the short text is expected here and not a long run of
        // digits.
        QTest::newRow("advice, fractions")
            << "/mosstally/api/acct/setup/advice"
            << "phone=13800138000&ledger_id=42&registered_capital=0.1&monthly_sales=15000.25";
        // The keyword of two spaces and the target id of one are empty after trimming and drop out
        // of the query.
        QTest::newRow("audit logs, blank filters") << "/mosstally/api/acct/audit-logs"
                                                   << "phone=13800138000&ledger_id=42&page=1&limit=50";
        // The keyword " post " and the target id " 9 " are sent without their outer spaces.
        QTest::newRow("audit logs, every filter")
            << "/mosstally/api/acct/audit-logs"
            << "phone=13800138000&ledger_id=42&page=2&limit=50&keyword=post&action=VOUCHER_POST&subject_code=101"
               "&start_date=2026-01-01&end_date=2026-01-31&target_type=voucher&target_id=9";
    }
    void readsSendTheirQueries() {
        QFETCH(QString, path);
        QFETCH(QString, query);
        service_->on("GET", path, FakeReply::envelope(1000));
        // The row's tag picks the call below, so adding or renaming a row means changing its
        // branch too. A tag that matches none ends at the last return, which makes the request of
        // "vouchers, everything".
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // The lambda isn't a coroutine itself: it returns the task of the chosen wrapper and is
        // called on the spot, so awaitTask receives that task.
        AcctResult result = awaitTask([&]() -> QCoro::Task<AcctResult> {
            if (row == u"profile") return AcctService::profile(kAcctServicePhone, 42);
            if (row == u"subjects") return AcctService::subjects(kAcctServicePhone, 42);
            if (row == u"category map") return AcctService::categoryMap(kAcctServicePhone, 42);
            if (row == u"category book map") return AcctService::categoryBookMap(kAcctServicePhone, 42);
            if (row == u"voucher by source") return AcctService::voucherBySource(kAcctServicePhone, 42, 9001);
            if (row == u"vouchers, defaults") return AcctService::vouchers(kAcctServicePhone, 42);
            if (row == u"vouchers, empty status")
                return AcctService::vouchers(kAcctServicePhone, 42, {.year = 2026, .status = QString()});
            if (row == u"vouchers, month only")
                return AcctService::vouchers(kAcctServicePhone, 42, {.month = 12});
            if (row == u"pairings") return AcctService::subjectPairings(kAcctServicePhone, 42);
            if (row == u"opening") return AcctService::opening(kAcctServicePhone, 42, 2026);
            if (row == u"ledger statuses") return AcctService::ledgerStatuses(kAcctServicePhone);
            if (row == u"advice, whole amounts")
                return AcctService::setupAdvice(kAcctServicePhone, 42, 200000, 0);
            if (row == u"advice, fractions")
                return AcctService::setupAdvice(kAcctServicePhone, 42, 0.1, 15000.25);
            if (row == u"audit logs, blank filters")
                return AcctService::auditLogs(kAcctServicePhone, 42, 1, 50,
                                              {.keyword = u"  "_qs, .targetId = u" "_qs});
            // These filters are given by position: keyword, action, subject code, start, end,
            // target type, target id. Reordering the members of the struct would send the values
            // under other names.
            if (row == u"audit logs, every filter")
                return AcctService::auditLogs(kAcctServicePhone, 42, 2, 50,
                                              {u" post "_qs, u"VOUCHER_POST"_qs, u"101"_qs, u"2026-01-01"_qs,
                                               u"2026-01-31"_qs, u"voucher"_qs, u" 9 "_qs});
            return AcctService::vouchers(
                kAcctServicePhone, 42,
                {.year = 2026, .month = 3, .status = QStringLiteral("DRAFT"), .page = 3, .limit = 50});
        }());
        QVERIFY(result.success());
        const QList<FakeRequest> sent = service_->requests();
        // Exactly one request is allowed, so a wrapper that repeated its call or fetched something
        // else first would fail here.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("GET"));
        QCOMPARE(sent.first().path, path);
        QCOMPARE(sent.first().query, query);
    }

    // Writes send the caller's body unchanged to their own path.
    void writesSendTheBodyAsGiven_data() {
        // Only the path differs between rows; the body and the scripted reply are the same for all
        // of them.
        QTest::addColumn<QString>("path");
        QTest::newRow("category map save") << "/mosstally/api/acct/category-map/save";
        QTest::newRow("category map suggestion") << "/mosstally/api/acct/category-map/ai-suggest";
        QTest::newRow("voucher save") << "/mosstally/api/acct/voucher/save";
        QTest::newRow("voucher delete") << "/mosstally/api/acct/voucher/delete";
        QTest::newRow("voucher attachment bind") << "/mosstally/api/acct/voucher/attachment/bind";
        QTest::newRow("raw post") << "/mosstally/api/acct/simple-ledger";
        QTest::newRow("profile save") << "/mosstally/api/acct/profile/save";
        QTest::newRow("opening save") << "/mosstally/api/acct/opening/save";
        QTest::newRow("subject save") << "/mosstally/api/acct/subject/save";
        QTest::newRow("subject delete") << "/mosstally/api/acct/subject/delete";
        QTest::newRow("pairing save") << "/mosstally/api/acct/subject/pairing/save";
    }
    void writesSendTheBodyAsGiven() {
        QFETCH(QString, path);
        service_->on("POST", path, FakeReply::envelope(1000, {{"voucher_id", 5}}));
        // The nested rows and the extra "z" have to arrive too. A wrapper that copied only the
        // fields it knows would lose them and fail the comparison of the sent JSON.
        const Json body =
            Json::parse(R"({"phone":"13800138000","ledger_id":42,"rows":[{"category":"餐饮"}],"z":1})");
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const AcctResult result = awaitTask([&]() -> QCoro::Task<AcctResult> {
            if (row == u"category map save") return AcctService::saveCategoryMap(body);
            if (row == u"category map suggestion") return AcctService::suggestCategoryMap(body);
            if (row == u"voucher save") return AcctService::saveVoucher(body);
            if (row == u"voucher delete") return AcctService::deleteVoucher(body);
            if (row == u"voucher attachment bind") return AcctService::bindVoucherAttachment(body);
            if (row == u"profile save") return AcctService::saveProfile(body);
            if (row == u"opening save") return AcctService::saveOpening(body);
            if (row == u"subject save") return AcctService::saveSubject(body);
            if (row == u"subject delete") return AcctService::deleteSubject(body);
            if (row == u"pairing save") return AcctService::saveSubjectPairing(body);
            // Serves the "raw post" row. A tag without a branch above ends here as well and posts
            // to the expected path, so a new wrapper's row needs its own branch to be exercised at
            // all.
            return AcctService::rawPost(path, body);
        }());
        QVERIFY(result.success());
        QCOMPARE(result.data(), Json({{"voucher_id", 5}}));
        const QList<FakeRequest> sent = service_->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("POST"));
        QCOMPARE(sent.first().path, path);
        QCOMPARE(sent.first().json(), body);
    }

    // The keys are given as b, then a, so a client that sorted them would fail the last check. The
    // Chinese value is read through queryValue, while the order is read from the end of the query
    // string.
    void rawGetSendsTheQueryAsGiven() {
        service_->on("GET", QStringLiteral("/mosstally/api/acct/simple-books"), FakeReply::envelope(1000));
        awaitTask(AcctService::rawGet(
            QStringLiteral("/mosstally/api/acct/simple-books"),
            {{QStringLiteral("b"), QStringLiteral("二")}, {QStringLiteral("a"), QStringLiteral("1")}}));
        // value(0) gives a default-constructed request when none was recorded, so the path
        // comparison fails instead of an index running out of range.
        const FakeRequest sent = service_->requests().value(0);
        QCOMPARE(sent.path, QStringLiteral("/mosstally/api/acct/simple-books"));
        QCOMPARE(sent.queryValue(QStringLiteral("b")), QStringLiteral("二"));
        QVERIFY(sent.query.endsWith(QStringLiteral("&a=1")));
    }

    // The HTTP client's write guard answers a write to a read-only share locally; the caller sees an
    // ordinary refusal, and nothing reaches the service.
    void readOnlyShareIsRefusedLocally() {
        // Receives the text the client raises through onNotice, which is separate from the message
        // in the result; both have to be filled on a refusal.
        QString notice;
        HttpService::onNotice = [&notice](const QString& text) { notice = text; };
        // Marks ledger 66 as read-only for accounting paths. A body without a ledger_id reads as 0
        // and isn't blocked.
        HttpService::isReadOnlyLedgerWrite = [](const QString& path, const Json& body) {
            return path.startsWith(QStringLiteral("/mosstally/api/acct/")) &&
                   json::integerOr(body, "ledger_id", 0) == 66;
        };
        // The wildcard answers accounting writes with a success, so a request that got past the
        // guard would show both in the result and in the request count.
        service_->on("POST", QStringLiteral("/mosstally/api/acct/*"), FakeReply::envelope(1000));

        const AcctResult refused =
            awaitTask(AcctService::saveCategoryMap({{"phone", "13800138000"}, {"ledger_id", 66}}));
        QVERIFY(!refused.success());
        QCOMPARE(refused.code(), qint64(codes::kLedgerReadOnly));
        QVERIFY(!refused.message().isEmpty());
        QVERIFY(!notice.isEmpty());
        QCOMPARE(service_->requests().size(), 0);

        // Ledger 67 goes out under the same hooks, which shows that the refusal depends on the
        // ledger and that the count of 0 above wasn't due to an unreachable route.
        const AcctResult allowed =
            awaitTask(AcctService::saveCategoryMap({{"phone", "13800138000"}, {"ledger_id", 67}}));
        QVERIFY(allowed.success());
        QCOMPARE(service_->requests().size(), 1);
    }
};

MOSS_TEST(TestAcctService, unit)
#include "test_acct_service.moc"
