/*
 * Sends every listed POST route its complete body and then broken variants of it, one member
 * changed at a time, to a running service. A table of routes is expanded into test rows, so a new
 * route or member is covered by adding it to the table. Each row posts its body and compares the
 * reply, and for refusals also the number of stored rows before and after. All rows share one
 * service, one signed-in user and one database.
 */
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

const QString kServiceInputPhone = QStringLiteral("13800000001");
// Passwords travel as the lowercase hex of their SHA-256, so this is a well-formed value and not
// the plain text.
const QString kServiceInputPassword = QString::fromLatin1(
    QCryptographicHash::hash(QByteArrayLiteral("Abcdefg1!"), QCryptographicHash::Sha256).toHex());

// One POST route with a body it accepts, the members it may go without, and the table whose
// rows it adds (none when it adds none).
struct RouteBody {
    QString path;
    bool needsToken = false;
    Json body;
    // These may be missing or null. A value of the wrong type is refused for them too.
    QStringList optional;
    // Goes into the SQL text as it stands, so it must be a plain table name written in routes().
    QString table;
};

// A value of another JSON type than `value`.
Json wrongType(const Json& value) {
    // Each replacement is the value in a form that a lenient reader might convert: a number for a
    // string, "true" for a boolean, "1" for an integer. The last line serves what is left, in
    // these bodies the fractional amount 12.5. Strict type checks are what the rows built from
    // this ask for.
    if (value.is_string()) return Json(12345);
    if (value.is_boolean()) return Json("true");
    if (value.is_number_integer()) return Json("1");
    return Json("12");
}

}  // namespace

// Every POST route refuses a body member that is missing, null or of the wrong JSON type with code
// 2003 and HTTP 400, before it stores anything; never with 500.
class TestServiceInput : public QObject {
    Q_OBJECT

private:
    ServiceTestBed service_;
    QString token_;

    // Each entry holds path, need for a token, body, optional members and table, in the field
    // order of RouteBody. The bodies only have to pass the reading of their members: the code
    // "123456" and the refresh token are well-formed made-up values that the service may turn down
    // afterwards.
    QList<RouteBody> routes() const {
        const Json phone = json::str(kServiceInputPhone);
        return {
            {"/mosstally/api/send_code", false, Json({{"phone", phone}}), {}, "sms_outbox"},
            {"/mosstally/api/send_code/register", false, Json({{"phone", phone}}), {}, "sms_outbox"},
            {"/mosstally/api/send_code/reset_password", false, Json({{"phone", phone}}), {}, "sms_outbox"},
            {"/mosstally/api/send_code/change_phone", false, Json({{"phone", phone}}), {}, "sms_outbox"},
            {"/mosstally/api/send_code/delete_account", true, Json({{"phone", phone}}), {}, "sms_outbox"},
            {"/mosstally/api/register",
             false,
             Json({{"phone", phone},
                   {"password", json::str(kServiceInputPassword)},
                   {"code", "123456"},
                   {"agree", true},
                   {"age_group", "child"},
                   {"guardian_consent", true}}),
             {"guardian_consent"},
             "users"},
            {"/mosstally/api/login",
             false,
             Json({{"phone", phone}, {"password", json::str(kServiceInputPassword)}}),
             {},
             "auth_tokens"},
            {"/mosstally/api/login_by_code",
             false,
             Json({{"phone", phone}, {"code", "123456"}}),
             {},
             "auth_tokens"},
            {"/mosstally/api/auth/refresh",
             false,
             Json({{"refresh_token", "0123456789abcdef"}}),
             {},
             "auth_tokens"},
            {"/mosstally/api/change_password",
             false,
             Json({{"phone", phone},
                   {"new_password", json::str(kServiceInputPassword)},
                   {"confirm_password", json::str(kServiceInputPassword)},
                   {"code", "123456"}}),
             {},
             ""},
            {"/mosstally/api/cancel_delete_account", true, Json({{"phone", phone}}), {}, ""},
            {"/mosstally/ledger/current/save", true, Json({{"phone", phone}, {"ledger", "个体户"}}), {}, ""},
            {"/mosstally/record/save",
             true,
             Json({{"phone", phone},
                   {"category", "餐饮"},
                   {"amount", 12.5},
                   {"description", "午饭"},
                   {"is_expense", true},
                   {"is_posted", true},
                   {"record_date", "2026-03-05"},
                   {"record_time", "12:30"},
                   {"client_request_id", "rec-1700000000000000-0000000000000001"},
                   {"ledger", "私人"},
                   {"ledger_id", 0}}),
             {"ledger", "ledger_id"},
             "records"},
            {"/mosstally/api/device/report",
             true,
             Json({{"phone", phone},
                   {"device_model", "ThinkPad"},
                   {"os_version", "Debian 12"},
                   {"device_brand", "Lenovo"},
                   {"app_version", "1.13.10"}}),
             {"app_version"},
             "devices"},
        };
    }

    // Without a table the count is 0 both before and after, so the comparison holds by itself.
    int rows(const QString& table) const {
        if (table.isEmpty()) return 0;
        return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The user exists from here on, which is why a complete registration body need not
        // succeed; the test accepts such an answer.
        const ServiceReply login = service_.signInReply(kServiceInputPhone);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void malformedMembersRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("needsToken");
        QTest::addColumn<Json>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("table");
        // Each route gives one complete row and three per member: /mosstally/record/save has 11
        // members, so 1 + 3 × 11 = 34 rows.
        for (const RouteBody& route : routes()) {
            const QByteArray name = route.path.mid(route.path.lastIndexOf(u'/') + 1).toUtf8();
            // The body as it is passes the reading of its members (whatever the service then says).
            QTest::newRow(name + ", complete")
                << route.path << route.needsToken << route.body << false << QString();
            for (auto it = route.body.begin(); it != route.body.end(); ++it) {
                const QByteArray member = QByteArray::fromStdString(it.key());
                const bool optional = route.optional.contains(QString::fromUtf8(member));
                // Every variant starts from a fresh copy, so exactly one member differs and the
                // body being iterated stays untouched.
                Json missing = route.body;
                missing.erase(it.key());
                Json null = route.body;
                null[it.key()] = nullptr;
                Json wrong = route.body;
                wrong[it.key()] = wrongType(it.value());
                QTest::newRow(name + ", " + member + " missing")
                    << route.path << route.needsToken << missing << !optional << route.table;
                QTest::newRow(name + ", " + member + " null")
                    << route.path << route.needsToken << null << !optional << route.table;
                // Expected to be refused even for an optional member: it may be left out, but not
                // sent with the wrong type.
                QTest::newRow(name + ", " + member + " of another type")
                    << route.path << route.needsToken << wrong << true << route.table;
            }
        }
    }
    void malformedMembersRefused() {
        QFETCH(QString, path);
        QFETCH(bool, needsToken);
        QFETCH(Json, body);
        QFETCH(bool, refused);
        QFETCH(QString, table);
        // Counted anew for each row, because accepted bodies and the sign-in have already added
        // rows of their own.
        const int before = rows(table);
        // Routes that need no sign-in are called with an empty token. For the others the token
        // must be valid, or the refusal would be about the caller and not the body.
        const ServiceReply reply = awaitTask(service_.post(path, body, needsToken ? token_ : QString()));
        QVERIFY2(reply.error.isEmpty(), qPrintable(reply.error));
        // Checked for accepted and refused bodies alike, with the raw reply shown on failure.
        QVERIFY2(reply.status != 500, reply.raw.constData());
        if (refused) {
            QCOMPARE(reply.status, 400);
            QCOMPARE(reply.code(), 2003);
            QCOMPARE(json::text(reply.body, "message"),
                     QStringLiteral("提交的信息不完整或不符合要求，请检查后重试"));
            QCOMPARE(rows(table), before);
        } else {
            // Only the refusal for malformed members is ruled out. A wrong code, a taken phone or
            // any other later refusal passes, as the row is about reading the body.
            QVERIFY2(!(reply.status == 400 && reply.code() == 2003), reply.raw.constData());
        }
    }

    // A body nested deeper than any reader would follow is refused as malformed; the service lives on.
    void deeplyNestedBodyRefused() {
        // Brackets are balanced, so the text is correct JSON of 260010 bytes and only its depth is
        // at fault. A reader that recurses once per level could run out of stack here and take the
        // process down.
        const QByteArray deep = "{\"phone\":" + QByteArray(130000, '[') + QByteArray(130000, ']') + "}";
        // Sent as raw bytes, so the test itself need not build a Json value this deep. The token
        // is valid, and the code differs from the 2003 of a bad member because the body is never
        // read as far as its members.
        const ServiceReply reply = awaitTask(service_.postRaw(QStringLiteral("/mosstally/record/save"), deep, token_));
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), 2002);
        // An ordinary request answered afterwards shows that the process survived and still serves
        // the same user.
        const ServiceReply after =
            awaitTask(service_.get(QStringLiteral("/mosstally/user/info/") + kServiceInputPhone, token_));
        QCOMPARE(after.code(), 1000);
    }
};

MOSS_TEST(TestServiceInput, e2e)
#include "test_service_input.moc"
