/*
 * Drives the record, ledger and account routes over HTTP against one running service and checks
 * both the replies and the stored columns, which it reads with SQL. initTestCase starts the
 * service and signs in two accounts; the later tests use their tokens. Records stay in the shared
 * database from one test to the next, so tests compare counts before and after or use dates of
 * their own. recordBody and updateBody give valid requests, and a test changes just the members it
 * is about. One test starts a second service, which breaks its list replies off.
 */
#include "core/foundation/security/password_hasher.h"
#include "service/server/envelope.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// Ledgers, records and the small reads the client makes after signing in, against one account.
class TestServiceRecords : public QObject {
    Q_OBJECT

private:
    // One service and one database for the whole class; what a test saves is still there for the
    // tests after it.
    ServiceTestBed service_;
    const QString phone_ = QStringLiteral("13600000001");
    QString token_;
    // Another account, whose records the first one must not reach.
    const QString otherPhone_ = QStringLiteral("13600000002");
    QString otherToken_;
    // Makes each request id new, because the service stores a save with a known request id only
    // once.
    int nextRequestId_ = 0;

    // Blocks until the reply is there, so that a test can be written as plain steps.
    ServiceReply get(QString path, QString token) { return awaitTask(service_.get(path, token)); }
    ServiceReply post(QString path, Json body, QString token) {
        return awaitTask(service_.post(path, body, token));
    }

    QString newRequestId() {
        // The counter is padded with zeros to 16 digits: the first id ends in -0000000000000001.
        return QStringLiteral("rec-1700000000000000-%1").arg(++nextRequestId_, 16, 10, QLatin1Char('0'));
    }

    // A save that the service accepts. The phone has to be that of the token's account, so tests
    // that save for another user replace it.
    Json recordBody(const QString& requestId) {
        return jsonObject({{"phone", json::str(phone_)},
                       {"category", "餐饮"},
                       {"amount", 12.5},
                       {"description", "午饭"},
                       {"is_expense", true},
                       {"is_posted", true},
                       {"record_date", "2026-03-05"},
                       {"record_time", "12:30"},
                       {"client_request_id", json::str(requestId)},
                       {"ledger", "私人"}});
    }

    // Counts the records of all accounts, so a test compares the count before and after instead of
    // expecting a fixed number.
    int recordCount() { return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM records")).toInt(); }

    // Returns the id of the new record, or 0 when the reply holds none; callers check for an id
    // above 0 before they build on it.
    qint64 saveRecord(const QString& requestId) {
        return json::integerOr(
            post(QStringLiteral("/mosstally/record/save"), recordBody(requestId), token_).data(), "id", 0);
    }

    // An update of record `id` to other values in every member, into the ledger 个体户.
    static Json updateBody(qint64 id) {
        // Each value differs from the one in recordBody, so a column that an update failed to
        // write would show. Phone and request id are left out: the id names the record and the
        // token its owner.
        return jsonObject({{"id", id},
                       {"category", "工资"},
                       {"amount", 88.25},
                       {"description", "改过"},
                       {"is_expense", false},
                       {"is_posted", false},
                       {"record_date", "2026-03-07"},
                       {"record_time", "09:05"},
                       {"ledger", "个体户"}});
    }

    // The stored columns of a record that an update may change, in one text.
    QString storedRecord(qint64 id) {
        // One text lets a test compare all these columns at once, and its failure message shows
        // which one differs. The amount appears in micros, so 12.5 reads 12500000. In SQL a NULL
        // in one column would make the joined text NULL, so the columns are expected to be set.
        return service_
            .queryValue(
                QStringLiteral("SELECT category || '|' || amount_micros || '|' || description || '|' || "
                               "is_expense || '|' || is_posted || '|' || record_date || '|' || "
                               "record_time || '|' || ledger_id || '|' || user_id || '|' || "
                               "client_request_id FROM records WHERE id = ?"),
                {id})
            .toString();
    }

    // Looks the name up in the ledger list of the first account, whichever account the test is
    // about. Returns 0 when no ledger has that name.
    qint64 ledgerId(const QString& name) {
        const Json rows = get(QStringLiteral("/mosstally/ledger/list/") + phone_, token_).data();
        for (const Json& row : rows) {
            if (json::text(row, "name") == name) return json::integerOr(row, "id", 0);
        }
        return 0;
    }

private slots:
    // Runs once before the tests. Both sign-ins are checked here, so a later refusal is not due to
    // a missing account.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(phone_);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
        QVERIFY(!token_.isEmpty());
        const ServiceReply other = service_.signInReply(otherPhone_);
        QCOMPARE(other.code(), 1000);
        otherToken_ = json::text(other.body, "access_token");
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    // The export's form of the record list: pages in the list's order with the total, and the
    // posting filter; the plain list stays as it was.
    void recordListPagesAndPostingFilter() {
        // No other test saves on this day, so the lists below hold exactly the five records made
        // here.
        const QString day = u"2026-04-09"_s;
        QList<qint64> ids;
        for (int i = 0; i < 5; ++i) {
            Json body = recordBody(newRequestId());
            body["record_date"] = json::str(day);
            // The first record gets 10:04 and the last 10:00. Time therefore runs against the
            // order of saving, and a list sorted by rising id would fail.
            body["record_time"] = json::str(u"10:0%1"_s.arg(4 - i));
            // Records 0, 2 and 4 are posted. Turned round by the prepend below, they are again at
            // places 0, 2 and 4 of ids.
            body["is_posted"] = i % 2 == 0;
            const ServiceReply saved = post(u"/mosstally/record/save"_s, body, token_);
            QCOMPARE(saved.code(), 1000);
            // Prepending puts the last saved record, the earliest in time, first: the order in
            // which the list must return them.
            ids.prepend(json::integerOr(saved.data(), "id", 0));
        }
        // The second placeholder stands twice, so start and end are the same day, and both ends of
        // the range count.
        const QString base = u"/mosstally/record/list/%1?start=%2&end=%2"_s.arg(phone_, day);
        const auto idsOf = [](const Json& list) {
            QList<qint64> out;
            for (const Json& row : list) out << json::integerOr(row, "id", 0);
            return out;
        };
        // The plain list: by time, unpaged.
        const ServiceReply plain = get(base, token_);
        QCOMPARE(plain.code(), 1000);
        QVERIFY(plain.data().is_array());
        QCOMPARE(idsOf(plain.data()), ids);

        // The total is the number of records that match the filter, not the number on the page.
        struct Case {
            QString query;
            QList<qint64> ids;
            qint64 total;
        };
        // With five records and pages of two, page 3 holds the last one and page 4 none, still
        // with code 1000 and a total of 5. Without a page size the five fit on the first page, and
        // an empty is_posted means no filter.
        const QList<Case> cases = {
            {u"&page=1&page_size=2"_s, ids.mid(0, 2), 5},
            {u"&page=2&page_size=2"_s, ids.mid(2, 2), 5},
            {u"&page=3&page_size=2"_s, ids.mid(4, 1), 5},
            {u"&page=4&page_size=2"_s, {}, 5},
            {u"&page=1"_s, ids, 5},
            {u"&page=1&is_posted=true"_s, {ids[0], ids[2], ids[4]}, 3},
            {u"&page=1&is_posted=false"_s, {ids[1], ids[3]}, 2},
            {u"&page=1&is_posted="_s, ids, 5},
        };
        for (const Case& c : cases) {
            const ServiceReply reply = get(base + c.query, token_);
            QVERIFY2(reply.code() == 1000, qPrintable(c.query));
            // A paged reply wraps the rows in an object with list and total, while the plain reply
            // is the bare array.
            QCOMPARE(idsOf(json::member(reply.data(), "list")), c.ids);
            QCOMPARE(json::integerOr(reply.data(), "total", -1), c.total);
        }
        // The filter on the plain list too.
        QCOMPARE(idsOf(get(base + u"&is_posted=false"_s, token_).data()), (QList<qint64>{ids[1], ids[3]}));

        // A bad value is refused and not replaced by a default. 501 is one past the page size of
        // 500 that wholeList uses, and a bad page_size is refused even when no page is asked for.
        for (const QString& bad :
             {u"&is_posted=yes"_s, u"&page=0"_s, u"&page=x"_s, u"&page=1&page_size=501"_s,
              u"&page=1&page_size=0"_s, u"&page_size=abc"_s}) {
            const ServiceReply refused = get(base + bad, token_);
            QVERIFY2(refused.status == 400 && refused.code() == 2003, qPrintable(bad));
        }
    }

    // The list over `query`, built whole from its export pages as one envelope: what the plain
    // list must equal byte for byte.
    QByteArray wholeList(const QString& base) {
        // Collects rows page by page until a page comes back with fewer than 500. The 301 rows of
        // the largest case fit on one page; a full page leads to one more request, which may
        // return no rows.
        Json rows = Json::array();
        for (int page = 1;; ++page) {
            const ServiceReply reply = get(base + u"&page=%1&page_size=500"_s.arg(page), token_);
            // Empty bytes stand for a failed page. The caller checks for them, so that a failure
            // here is not reported as a difference between the lists.
            if (reply.code() != 1000) return {};
            const Json& list = json::member(reply.data(), "list");
            for (const Json& row : list) rows.push_back(row);
            if (list.size() < 500) break;
        }
        // Wraps the rows in a success envelope, so that the result can be compared with the
        // complete body of a plain reply.
        return envelopeBytes(Reply::ok(std::move(rows)));
    }

    // The plain list goes out as it is read, in chunks; its bytes are those of the list built whole,
    // for no row, one row and many chunks of rows whose texts need escaping or are not ASCII.
    void streamedListEqualsTheWholeList() {
        // Spreads the records over the day by their number: 299 becomes 04:59. The times differ
        // for numbers below 1440, which leaves the order of the list without ties. Amount,
        // category and direction change with the number too, so rows that were mixed up would
        // differ.
        const auto saveOn = [&](const QString& day, int n, const QString& description) {
            Json body = recordBody(newRequestId());
            body["record_date"] = json::str(day);
            body["record_time"] = json::str(u"%1:%2"_s.arg(n / 60 % 24, 2, 10, QChar(u'0')).arg(n % 60, 2, 10, QChar(u'0')));
            body["amount"] = 0.01 + n;
            body["is_expense"] = n % 3 != 0;
            body["description"] = json::str(description);
            body["category"] = json::str(n % 2 ? u"餐饮"_s : u"工资"_s);
            return post(u"/mosstally/record/save"_s, body, token_).code();
        };
        QCOMPARE(saveOn(u"2024-02-02"_s, 1, u"一条 \"引号\" \\ 😀"_s), 1000);
        // About 700 bytes a row: 300 rows span several 64 KiB chunks.
        const QString text = QString(u"青禾簿记账“引号”\"\\/\t换行\n😀é"_s).repeated(12);
        // The number at the end makes each description unique, so a row that is lost, doubled or
        // out of place changes the bytes.
        for (int n = 0; n < 300; ++n) QCOMPARE(saveOn(u"2024-02-03"_s, n, text + QString::number(n)), 1000);

        struct Case {
            QString query;
            qsizetype rows;
        };
        // The February range takes in both days, 1 + 300 = 301 rows. The posting filter keeps them
        // all, since recordBody saves records as posted.
        const QList<Case> cases = {{u"date=2024-02-01"_s, 0},
                                   {u"date=2024-02-02"_s, 1},
                                   {u"date=2024-02-03"_s, 300},
                                   {u"start=2024-02-01&end=2024-02-28"_s, 301},
                                   {u"start=2024-02-01&end=2024-02-28&is_posted=true"_s, 301}};
        for (const Case& c : cases) {
            // The query already has its first parameter, so wholeList can add its page parameters
            // with an ampersand.
            const QString base = u"/mosstally/record/list/%1?"_s.arg(phone_) + c.query;
            const ServiceReply streamed = get(base, token_);
            QVERIFY2(streamed.status == 200 && streamed.error.isEmpty(), qPrintable(c.query));
            QCOMPARE(streamed.data().size(), size_t(c.rows));
            const QByteArray whole = wholeList(base);
            QVERIFY(!whole.isEmpty());
            // Comparing raw bytes also covers the envelope, the order of members and the escaping,
            // which a comparison of parsed values would let pass.
            QVERIFY2(streamed.raw == whole, qPrintable(c.query));
        }
    }

    // A list broken off half-way never reads as a whole one: no last chunk, and the connection
    // closes.
    void cutListIsNoWholeReply() {
        // A process of its own, because the cut is set by a start argument and would spoil the
        // lists of the shared service.
        ServiceProcess cutting;
        // Three records take far more than 100 bytes as JSON, so the list is cut inside its body.
        // The sign-in and the saves below must still be answered in full.
        QVERIFY2(awaitTask(cutting.start({.arguments = {u"--cut-file-replies-after-bytes"_s, u"100"_s}})),
                 qPrintable(cutting.output()));
        // The account is registered with this process and gets its own token here; token_ belongs
        // to the shared service.
        const ServiceReply login = awaitTask(cutting.registerAndSignIn(phone_, hashPasswordForApi(u"Abcdefg1!"_s)));
        const QString token = json::text(login.body, "access_token");
        for (int n = 0; n < 3; ++n) {
            Json body = recordBody(newRequestId());
            QCOMPARE(awaitTask(cutting.post(u"/mosstally/record/save"_s, body, token)).code(), 1000);
        }
        // A bare socket shows the chunk framing and the closing of the connection, which an HTTP
        // client would hide.
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, quint16(QUrl(cutting.baseUrl()).port()));
        QVERIFY(socket.waitForConnected(5000));
        // The request does not ask for the connection to be closed. HTTP/1.1 keeps it open by
        // default, so a close is the service's own sign that the reply broke off.
        socket.write("GET /mosstally/record/list/" + phone_.toUtf8() +
                     "?date=2026-03-05 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8() +
                     "\r\n\r\n");
        QByteArray received;
        const QDeadlineTimer deadline(moss::testing::kFailureWait);
        // Reads in slices of 100 ms until the other side closes or the time runs out. The end of
        // the data cannot serve as the mark here, because a cut reply has no proper end.
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
        }
        // Takes the bytes that arrived together with the close, after the last read in the loop.
        received += socket.readAll();
        QVERIFY2(!deadline.hasExpired(), "the connection was not closed");
        // The status line goes out before the cut, so a client sees 200 and can learn of the
        // failure only from the framing.
        QVERIFY2(received.startsWith("HTTP/1.1 200"), received.constData());
        QVERIFY2(received.toLower().contains("transfer-encoding: chunked"), received.constData());
        // A complete chunked body ends with a chunk of length 0. Its absence tells the client that
        // rows are missing.
        QVERIFY2(!received.endsWith("\r\n0\r\n\r\n"), received.constData());
        awaitTask(cutting.stop());
    }

    // A repeated request id returns the id of the first save and adds no row. The third save has
    // the same values under a new request id and counts as another record, so it is the request id
    // that decides and not the content.
    void repeatedSaveIsStoredOnce() {
        const QString requestId = newRequestId();
        const int before = recordCount();
        const ServiceReply first =
            post(QStringLiteral("/mosstally/record/save"), recordBody(requestId), token_);
        QCOMPARE(first.code(), 1000);
        const qint64 id = json::integerOr(first.data(), "id", 0);
        QVERIFY(id > 0);

        const ServiceReply repeat =
            post(QStringLiteral("/mosstally/record/save"), recordBody(requestId), token_);
        QCOMPARE(repeat.code(), 1000);
        QCOMPARE(json::integerOr(repeat.data(), "id", 0), id);
        QCOMPARE(recordCount(), before + 1);

        const ServiceReply another =
            post(QStringLiteral("/mosstally/record/save"), recordBody(newRequestId()), token_);
        QCOMPARE(another.code(), 1000);
        QVERIFY(json::integerOr(another.data(), "id", 0) != id);
        QCOMPARE(recordCount(), before + 2);
    }

    void savedRecordKeepsWhatWasSent() {
        Json body = recordBody(newRequestId());
        // 1.005 has no exact binary form, yet it has to be stored as exactly 1005000 micros, with
        // its third decimal kept.
        body["amount"] = 1.005;
        // Both flags are turned against the values in recordBody, so a flag that was dropped on
        // the way would show.
        body["is_posted"] = false;
        body["is_expense"] = false;
        const qint64 id =
            json::integerOr(post(QStringLiteral("/mosstally/record/save"), body, token_).data(), "id", 0);
        QVERIFY(id > 0);
        // A column name cannot be bound as a parameter, so it is put into the text of the query;
        // the id is bound.
        const auto column = [this, id](const char* name) {
            return service_.queryValue(
                QStringLiteral("SELECT %1 FROM records WHERE id = ?").arg(QLatin1String(name)), {id});
        };
        QCOMPARE(column("amount_micros").toLongLong(), 1005000LL);
        QCOMPARE(column("category").toString(), QStringLiteral("餐饮"));
        QCOMPARE(column("description").toString(), QStringLiteral("午饭"));
        QCOMPARE(column("is_expense").toInt(), 0);
        QCOMPARE(column("is_posted").toInt(), 0);
        QCOMPARE(column("record_date").toString(), QStringLiteral("2026-03-05"));
        QCOMPARE(column("record_time").toString(), QStringLiteral("12:30"));
        QCOMPARE(column("ledger_id").toLongLong(), ledgerId(QStringLiteral("私人")));
    }

    // A null value stands for leaving the member out. "全部" means all ledgers and is no place to
    // store a record, so such a save goes to 私人, just as one without a ledger does.
    void saveGoesToTheNamedLedger_data() {
        QTest::addColumn<Json>("ledger");
        QTest::addColumn<QString>("expected");
        QTest::newRow("business") << Json("个体户") << QStringLiteral("个体户");
        QTest::newRow("all ledgers") << Json("全部") << QStringLiteral("私人");
        QTest::newRow("absent") << Json() << QStringLiteral("私人");
    }
    void saveGoesToTheNamedLedger() {
        QFETCH(Json, ledger);
        QFETCH(QString, expected);
        Json body = recordBody(newRequestId());
        if (ledger.is_null())
            body.erase("ledger");
        else
            body["ledger"] = ledger;
        const qint64 id =
            json::integerOr(post(QStringLiteral("/mosstally/record/save"), body, token_).data(), "id", 0);
        QVERIFY(id > 0);
        // Compares the stored ledger id with the one the ledger list gives for the expected name.
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT ledger_id FROM records WHERE id = ?"), {id})
                     .toLongLong(),
                 ledgerId(expected));
    }

    // A record is deleted with its attachment references; an id that is not one of the caller's
    // records (another user's included) is refused as not found and nothing changes.
    void deleteTakesOnlyTheCallersRecord() {
        const qint64 mine = json::integerOr(
            post(QStringLiteral("/mosstally/record/save"), recordBody(newRequestId()), token_).data(), "id",
            0);
        QVERIFY(mine > 0);
        // A third account, used by this test alone, so the records of the two shared accounts play
        // no part in it.
        const QString otherPhone = QStringLiteral("13600000009");
        const ServiceReply otherLogin = service_.signInReply(otherPhone);
        const QString otherToken = json::text(otherLogin.body, "access_token");
        QVERIFY(!otherToken.isEmpty());
        Json theirBody = recordBody(newRequestId());
        // The record must be saved under the phone that belongs to the token, here that of the
        // third account.
        theirBody["phone"] = json::str(otherPhone);
        const qint64 theirs = json::integerOr(
            post(QStringLiteral("/mosstally/record/save"), theirBody, otherToken).data(), "id", 0);
        QVERIFY(theirs > 0);
        // Asks the database and not the service, so that a wrong answer from the delete route
        // cannot hide what happened.
        const auto exists = [this](qint64 id) {
            return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM records WHERE id = ?"), {id})
                       .toInt() == 1;
        };
        const QString path = QStringLiteral("/mosstally/record/delete");

        // Another user's id and an id that does not exist get the same code, so the answer does
        // not tell them apart.
        QCOMPARE(post(path, jsonObject({{"id", theirs}}), token_).code(), 4001);
        QCOMPARE(post(path, jsonObject({{"id", 999999}}), token_).code(), 4001);
        // The id of an existing record, but sent as text: it is refused for its type and not
        // converted.
        QCOMPARE(post(path, jsonObject({{"id", json::str(QString::number(mine))}}), token_).status, 400);
        QCOMPARE(post(path, Json::object(), token_).code(), 2003);
        // Both records must have outlived the four refusals before the real delete is tried.
        QVERIFY(exists(theirs));
        QVERIFY(exists(mine));

        QCOMPARE(post(path, jsonObject({{"id", mine}}), token_).code(), 1000);
        QVERIFY(!exists(mine));
        QVERIFY(exists(theirs));
        // Deleting again is answered as not found, so unlike a repeated save, a repeated delete
        // does not report success.
        QCOMPARE(post(path, jsonObject({{"id", mine}}), token_).code(), 4001);
    }

    // Each row puts one value into an otherwise valid save, so the code answers for that member
    // alone.
    void invalidSavesRefused_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("no category") << "category" << Json("") << 2003;
        QTest::newRow("zero amount") << "amount" << Json(0) << 2003;
        QTest::newRow("negative amount") << "amount" << Json(-3) << 2003;
        QTest::newRow("amount as text") << "amount" << Json("12") << 2003;
        // Once stored as 0.448384: the micros wrapped around 2^64.
        QTest::newRow("amount past Money's range") << "amount" << Json(18446744073710LL) << 2003;
        // Half a yuan past the highest amount; amountAtTheBoundIsKept shows that 10^12 itself is
        // accepted.
        QTest::newRow("amount above 10^12 yuan") << "amount" << Json(1000000000000.5) << 2003;
        QTest::newRow("bad date") << "record_date" << Json("2026-02-30") << 2003;
        QTest::newRow("bad time") << "record_time" << Json("25:00") << 2003;
        QTest::newRow("posted as text") << "is_posted" << Json("true") << 2003;
        QTest::newRow("unknown ledger") << "ledger" << Json("别人的账本") << 3507;
        // The body still names the valid ledger 私人, so the refusal shows that an unknown ledger_id
        // is not passed over in favour of the name.
        QTest::newRow("ledger id of nobody") << "ledger_id" << Json(999999) << 3507;
    }
    void invalidSavesRefused() {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(int, code);
        Json body = recordBody(newRequestId());
        // Replaces the member, or adds it where recordBody has none, as with ledger_id.
        body[key.toStdString()] = value;
        const int before = recordCount();
        QCOMPARE(post(QStringLiteral("/mosstally/record/save"), body, token_).code(), code);
        QCOMPARE(recordCount(), before);
    }

    void amountAtTheBoundIsKept() {
        Json body = recordBody(newRequestId());
        // 10^12 yuan are 10^18 micros, which fits a signed 64-bit integer with its highest value
        // of about 9.2 * 10^18. The amount is sent as a whole number.
        body["amount"] = 1000000000000LL;
        const qint64 id =
            json::integerOr(post(QStringLiteral("/mosstally/record/save"), body, token_).data(), "id", 0);
        QVERIFY(id > 0);
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT amount_micros FROM records WHERE id = ?"), {id})
                     .toLongLong(),
                 1000000000000000000LL);
    }

    // Retries of one save that reach the service at the same moment store it once.
    void simultaneousRepeatsStoreOnce() {
        const QString requestId = newRequestId();
        const int before = recordCount();
        // All ten requests are made before the first is awaited. Awaiting each inside the first
        // loop would send them one after another and test only plain repeats.
        std::vector<QCoro::Task<ServiceReply>> sends;
        for (int i = 0; i < 10; ++i) {
            sends.push_back(
                service_.post(QStringLiteral("/mosstally/record/save"), recordBody(requestId), token_));
        }
        QSet<qint64> ids;
        for (QCoro::Task<ServiceReply>& send : sends) {
            // A task can be moved but not copied, so it is handed over to the wait; its place in
            // the vector is not used again.
            const ServiceReply reply = awaitTask(std::move(send));
            QCOMPARE(reply.code(), 1000);
            ids.insert(json::integerOr(reply.data(), "id", 0));
        }
        // All ten replies succeed and name the same record: the repeats get the id of the one that
        // was stored, not an error.
        QCOMPARE(ids.size(), 1);
        QCOMPARE(recordCount(), before + 1);
    }

    // Every member is written, the record moves to the named ledger, and it keeps its id and its
    // request id; the list shows it changed.
    void updateChangesTheRecord() {
        const QString requestId = newRequestId();
        const qint64 id = saveRecord(requestId);
        QVERIFY(id > 0);
        // Taken after the save, so an update that added a row instead of changing the old one
        // would raise the count.
        const int before = recordCount();

        const ServiceReply reply = post(QStringLiteral("/mosstally/record/update"), updateBody(id), token_);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::integerOr(reply.data(), "id", 0), id);
        QCOMPARE(recordCount(), before);
        const qint64 owner =
            service_.queryValue(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {phone_})
                .toLongLong();
        // 88.25 becomes 88250000 micros and the two flags become 0. The owner and the request id
        // are not part of the update, so they must still be those of the save.
        QCOMPARE(storedRecord(id), QStringLiteral("工资|88250000|改过|0|0|2026-03-07|09:05|%1|%2|%3")
                                       .arg(ledgerId(QStringLiteral("个体户")))
                                       .arg(owner)
                                       .arg(requestId));

        // Asks with the new date and the new ledger, so the record is found only if both have
        // changed for the list as well.
        const ServiceReply listed =
            get(QStringLiteral("/mosstally/record/list/%1?date=2026-03-07&ledger_id=%2")
                    .arg(phone_)
                    .arg(ledgerId(QStringLiteral("个体户"))),
                token_);
        QCOMPARE(listed.code(), 1000);
        Json row;
        for (const Json& r : listed.data()) {
            // Picks the row by its id, since the list may hold other records of that day and
            // ledger.
            if (json::integerOr(r, "id", 0) == id) row = r;
        }
        QCOMPARE(row.at("amount"), Json(88.25));
        QCOMPARE(row.at("ledger"), Json("个体户"));
        QCOMPARE(row.at("client_request_id"), json::str(requestId));
    }

    // Naming the record's own ledger, "全部" or nothing leaves the record where it is.
    void updateWithoutAMoveKeepsTheLedger_data() {
        // The null value again stands for an absent member. The other members of the update are
        // valid and do change; only the ledger has to stay.
        QTest::addColumn<Json>("ledger");
        QTest::newRow("its own ledger") << Json("私人");
        QTest::newRow("all ledgers") << Json("全部");
        QTest::newRow("empty") << Json("");
        QTest::newRow("absent") << Json();
    }
    void updateWithoutAMoveKeepsTheLedger() {
        QFETCH(Json, ledger);
        const qint64 id = saveRecord(newRequestId());
        // updateBody names 个体户, so unless the ledger member is replaced or erased below, the
        // record would move.
        Json body = updateBody(id);
        if (ledger.is_null())
            body.erase("ledger");
        else
            body["ledger"] = ledger;
        QCOMPARE(post(QStringLiteral("/mosstally/record/update"), body, token_).code(), 1000);
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT ledger_id FROM records WHERE id = ?"), {id})
                     .toLongLong(),
                 ledgerId(QStringLiteral("私人")));
    }

    // A refused update changes nothing. Another user's record is refused exactly as one that does
    // not exist, so the answer does not tell which ids exist.
    void updateRefusals_data() {
        // Key and value change one member of a valid update: a null value erases it, and an empty
        // key leaves the body as it is. A missing member or a wrong type gives status 400, while a
        // well-formed value that cannot be accepted gives 200 with a code.
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("byOther");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // The body is valid and only the token is another user's. Status and code must equal those
        // of the unknown id in the next row.
        QTest::newRow("another user's record") << QString() << Json() << true << 200 << 4001;
        QTest::newRow("unknown id") << "id" << Json(99999999) << false << 200 << 4001;
        QTest::newRow("id zero") << "id" << Json(0) << false << 200 << 4001;
        QTest::newRow("no id") << "id" << Json() << false << 400 << 2003;
        QTest::newRow("id as text") << "id" << Json("1") << false << 400 << 2003;
        QTest::newRow("amount as text") << "amount" << Json("12") << false << 400 << 2003;
        QTest::newRow("no category member") << "category" << Json() << false << 400 << 2003;
        QTest::newRow("posted as text") << "is_posted" << Json("true") << false << 400 << 2003;
        QTest::newRow("ledger as number") << "ledger" << Json(3) << false << 400 << 2003;
        QTest::newRow("ledger id as text") << "ledger_id" << Json("3") << false << 400 << 2003;
        // A single blank counts as no category.
        QTest::newRow("empty category") << "category" << Json(" ") << false << 200 << 2003;
        QTest::newRow("zero amount") << "amount" << Json(0) << false << 200 << 2003;
        // 18446744073710 yuan are 18446744073710000000 micros, 448384 more than 2^64. Arithmetic
        // that wrapped would leave a small positive amount, which no test for zero or below would
        // catch.
        QTest::newRow("amount past Money's range")
            << "amount" << Json(18446744073710LL) << false << 200 << 2003;
        QTest::newRow("bad date") << "record_date" << Json("2026-02-30") << false << 200 << 2003;
        // The hour runs from 0 to 23, so 24:00 is the first time past the end of the day.
        QTest::newRow("bad time") << "record_time" << Json("24:00") << false << 200 << 2003;
        QTest::newRow("unknown ledger") << "ledger" << Json("别人的账本") << false << 200 << 3507;
        QTest::newRow("ledger id of nobody") << "ledger_id" << Json(999999) << false << 200 << 3507;
    }
    void updateRefusals() {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(bool, byOther);
        QFETCH(int, status);
        QFETCH(int, code);
        // A fresh record for each row, so a row does not depend on what the one before it left
        // behind.
        const qint64 id = saveRecord(newRequestId());
        const QString stored = storedRecord(id);
        Json body = updateBody(id);
        if (!key.isEmpty()) {
            if (value.is_null())
                body.erase(key.toStdString());
            else
                body[key.toStdString()] = value;
        }
        const ServiceReply reply =
            post(QStringLiteral("/mosstally/record/update"), body, byOther ? otherToken_ : token_);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        // Compares the full set of columns, so an update that wrote some members before it was
        // refused would be noticed.
        QCOMPARE(storedRecord(id), stored);
    }

    // The other user cannot move a record of theirs into this user's ledger either.
    void updateCannotMoveIntoAnotherUsersLedger() {
        const qint64 theirs = json::integerOr(post(
                                                  QStringLiteral("/mosstally/record/save"),
                                                  [&] {
                                                      // The other account has to save under its own phone;
                                                      // the rest of the body stays valid.
                                                      Json body = recordBody(newRequestId());
                                                      body["phone"] = json::str(otherPhone_);
                                                      return body;
                                                  }(),
                                                  otherToken_)
                                                  .data(),
                                              "id", 0);
        QVERIFY(theirs > 0);
        const QString stored = storedRecord(theirs);
        Json body = updateBody(theirs);
        // ledgerId looks in the first account's list, so this id exists but belongs to someone
        // else. It is refused with 3507, the same code as an id that nobody has.
        body["ledger_id"] = ledgerId(QStringLiteral("个体户"));
        QCOMPARE(post(QStringLiteral("/mosstally/record/update"), body, otherToken_).code(), 3507);
        QCOMPARE(storedRecord(theirs), stored);
    }

    // Fixes the order as well as the content: the personal ledger comes first, then the business
    // one. No test in this class creates a ledger, so exactly two are expected.
    void ledgerListHoldsTheSystemLedgers() {
        const ServiceReply reply = get(QStringLiteral("/mosstally/ledger/list/") + phone_, token_);
        QCOMPARE(reply.code(), 1000);
        const Json rows = reply.data();
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(json::text(rows[0], "name"), QStringLiteral("私人"));
        QCOMPARE(json::text(rows[0], "ledger_type"), QStringLiteral("personal"));
        QCOMPARE(json::text(rows[1], "name"), QStringLiteral("个体户"));
        QCOMPARE(json::text(rows[1], "ledger_type"), QStringLiteral("business"));
        for (const Json& row : rows) {
            QVERIFY(json::integerOr(row, "id", 0) > 0);
            QCOMPARE(row["is_system"], Json(true));
            QCOMPARE(row["is_shared"], Json(false));
        }
    }

    // Starts from the default ledger, so it relies on no earlier test having chosen another one.
    void currentLedger() {
        const QString path = QStringLiteral("/mosstally/ledger/current/") + phone_;
        QCOMPARE(json::text(get(path, token_).data(), "ledger"), QStringLiteral("私人"));
        const auto save = [this](const QString& ledger) {
            return post(QStringLiteral("/mosstally/ledger/current/save"),
                        jsonObject({{"phone", json::str(phone_)}, {"ledger", json::str(ledger)}}), token_)
                .code();
        };
        QCOMPARE(save(QStringLiteral("个体户")), 1000);
        QCOMPARE(json::text(get(path, token_).data(), "ledger"), QStringLiteral("个体户"));
        // An unknown name and an empty one are refused with different codes, and the read below
        // shows that neither replaced the earlier choice.
        QCOMPARE(save(QStringLiteral("没有这个账本")), 3507);
        QCOMPARE(save(QString()), 3501);
        QCOMPARE(json::text(get(path, token_).data(), "ledger"), QStringLiteral("个体户"));
        // Puts the default back, because the account is shared with the other tests.
        QCOMPARE(save(QStringLiteral("私人")), 1000);
    }

    // The account was only signed in, so nickname and avatar are still empty and no deletion is
    // pending.
    void userInfo() {
        const ServiceReply reply = get(QStringLiteral("/mosstally/user/info/") + phone_, token_);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::text(reply.data(), "phone"), phone_);
        QCOMPARE(json::text(reply.data(), "nickname"), QString());
        QCOMPARE(json::text(reply.data(), "avatar_url"), QString());
        QCOMPARE(reply.data()["pending_deletion"], Json(false));
    }

    // The paths end in a slash because the test appends the phone to them.
    void unreadCountsAreZero_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("messages") << "/mosstally/message/unread/count/";
        QTest::newRow("customer service") << "/mosstally/customer_service/unread/count/";
    }
    void unreadCountsAreZero() {
        QFETCH(QString, path);
        const ServiceReply reply = get(path + phone_, token_);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(reply.data()["count"], Json(0));
    }

    void deviceReportIsKept() {
        const Json body = jsonObject({{"phone", json::str(phone_)},
                                  {"device_model", "ThinkPad"},
                                  {"os_version", "Debian 12"},
                                  {"device_brand", "Lenovo"},
                                  {"app_version", "1.13.10"}});
        QCOMPARE(post(QStringLiteral("/mosstally/api/device/report"), body, token_).code(), 1000);
        // The highest id is the latest report, so the query reads the row that was just written
        // even if there are older ones.
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT device_model FROM devices ORDER BY id DESC"))
                     .toString(),
                 QStringLiteral("ThinkPad"));
    }

    // Sent with an empty token: the check has to work before anyone has signed in.
    void updateCheckNeedsNoTokenAndOffersNothing() {
        const ServiceReply reply =
            get(QStringLiteral("/mosstally/api/app/update?platform=android&version=1.13.10"), QString());
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(reply.data()["has_update"], Json(false));
    }
};

// Registered as e2e because the class needs a running service. The moc include must come after the
// class, as it holds the meta code that Q_OBJECT requires.
MOSS_TEST(TestServiceRecords, e2e)
#include "test_service_records.moc"
