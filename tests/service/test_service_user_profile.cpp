/*
 * Checks what a profile update stores, clears and refuses, first in process and then against a
 * started service. The in-process class builds a new service and user before each test function
 * and data row, so nothing carries over; the other class keeps one service and one token for its
 * single test. Both send the body from fullProfile, and both flatten the profile they read back
 * with details, so that eight fields compare in one step.
 */
#include "service_harness.h"
#include "support/await_task.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

const QString kServiceUserProfilePhone = QStringLiteral("13800138000");
const QString kServiceUserProfileOther = QStringLiteral("13900139000");
// Contains the number of kServiceUserProfilePhone, so the two must change together.
const QString kServiceUserProfileInfo = QStringLiteral("/mosstally/user/info/13800138000");
const QString kUpdate = QStringLiteral("/mosstally/user/update");

// The blanks around the email and before the street are deliberate: the tests expect both to be
// stored trimmed. There is no nickname, so saving this body does not set one.
Json fullProfile(const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["email"] = " he@example.com ";
    body["gender"] = "女";
    body["age"] = 31;
    body["occupation"] = "会计";
    body["province"] = "浙江省";
    body["city"] = "杭州市";
    body["district"] = "西湖区";
    body["street"] = " 灵隐街道";
    return body;
}

// The details the profile read answers, in its order.
QStringList details(const Json& data) {
    // Every value becomes text, so an age of 31 compares as "31". The JSON type is lost here, and
    // a test that cares about it must look at the data itself.
    QStringList values;
    for (const char* key : {"gender", "age", "occupation", "email", "province", "city", "district", "street"})
        values << json::text(data, key);
    return values;
}

}  // namespace

// The profile routes in process: what an update stores, and the bodies it refuses whole.
class TestServiceUserProfile : public QObject {
    Q_OBJECT

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;

    Json info() { return service_->get(kServiceUserProfileInfo, user_.token).data(); }

private slots:
    // Qt Test calls this before each test function and again for each row of refusals. The token
    // in user_ comes from the service just built, so the two must be replaced together.
    void init() {
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(kServiceUserProfilePhone);
    }
    void cleanup() { service_.reset(); }

    void neverSetReadsEmpty() {
        const ServiceReply reply = service_->get(kServiceUserProfileInfo, user_.token);
        QCOMPARE(reply.code(), 1000);
        // The keys are gathered in the order the reply gives them, so this checks their order as
        // well as their presence. A field added to the reply has to be added here.
        QStringList keys;
        for (const auto& [key, value] : reply.data().items()) keys << QString::fromStdString(key);
        QCOMPARE(keys,
                 (QStringList{"phone", "nickname", "avatar_url", "created_at", "pending_deletion", "gender",
                              "age", "occupation", "email", "province", "city", "district", "street"}));
        // A profile that was never filled in reads as 保密 for gender, 0 for age and empty text for
        // the other six fields.
        QCOMPARE(details(reply.data()), (QStringList{"保密", "0", "", "", "", "", "", ""}));
        // The comparison above sees only text, so this makes sure that the age is sent as a JSON
        // integer.
        QVERIFY(reply.data()["age"].is_number_integer());
    }

    void storesWhatIsPresent() {
        QCOMPARE(service_->post(kUpdate, fullProfile(kServiceUserProfilePhone), user_.token).code(), 1000);
        QCOMPARE(details(info()), (QStringList{"女", "31", "会计", "he@example.com", "浙江省", "杭州市",
                                               "西湖区", "灵隐街道"}));
        // A nickname alone touches nothing else.
        QCOMPARE(
            service_
                ->post(kUpdate,
                       jsonObject({{"phone", json::str(kServiceUserProfilePhone)}, {"nickname", " 小禾 "}}),
                       user_.token)
                .code(),
            1000);
        QCOMPARE(json::text(info(), "nickname"), QStringLiteral("小禾"));
        QCOMPARE(details(info()), (QStringList{"女", "31", "会计", "he@example.com", "浙江省", "杭州市",
                                               "西湖区", "灵隐街道"}));
        // The form's body without an age clears it; "" clears a text.
        Json cleared = fullProfile(kServiceUserProfilePhone);
        // The nickname-only body above had no age either, yet 31 was kept. So a missing age does
        // not clear it in every body; here the other form fields are present, and it falls back to
        // 0.
        cleared.erase("age");
        cleared["email"] = "";
        // Blanks alone are trimmed to nothing and clear the street, just as "" clears the email.
        cleared["street"] = "   ";
        QCOMPARE(service_->post(kUpdate, cleared, user_.token).code(), 1000);
        QCOMPARE(details(info()), (QStringList{"女", "0", "会计", "", "浙江省", "杭州市", "西湖区", ""}));
        // Place names the region tree does not know are kept.
        QCOMPARE(
            service_
                ->post(kUpdate,
                       jsonObject({{"phone", json::str(kServiceUserProfilePhone)}, {"province", "火星"}}),
                       user_.token)
                .code(),
            1000);
        QCOMPARE(json::text(info(), "province"), QStringLiteral("火星"));
    }

    void refusals_data() {
        // Holds raw JSON text, so a row can supply a value of any type. Rows that mean a string
        // must include the quotes themselves.
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("gender null") << QByteArray("gender") << QByteArray("null");
        QTest::newRow("gender other") << QByteArray("gender") << QByteArray("\"未知\"");
        QTest::newRow("gender number") << QByteArray("gender") << QByteArray("1");
        QTest::newRow("age null") << QByteArray("age") << QByteArray("null");
        QTest::newRow("age text") << QByteArray("age") << QByteArray("\"30\"");
        QTest::newRow("age fraction") << QByteArray("age") << QByteArray("30.5");
        QTest::newRow("age 121") << QByteArray("age") << QByteArray("121");
        QTest::newRow("age -1") << QByteArray("age") << QByteArray("-1");
        // This is 2^64 - 1, too large for a signed 64-bit integer. Narrowed before the range check
        // it could turn into a different number, such as -1, but it must be refused either way.
        QTest::newRow("age huge") << QByteArray("age") << QByteArray("18446744073709551615");
        QTest::newRow("occupation 21")
            << QByteArray("occupation") << QByteArray("\"" + QByteArray(21, 'a') + "\"");
        QTest::newRow("occupation array") << QByteArray("occupation") << QByteArray("[\"会计\"]");
        QTest::newRow("email 101") << QByteArray("email") << QByteArray("\"" + QByteArray(101, 'e') + "\"");
        // One character over the limit, though 153 bytes in UTF-8. The accepted values in
        // limitsAreInclusive show that lengths are not counted in bytes.
        QTest::newRow("province 51") << QByteArray("province")
                                     << QByteArray("\"" + QString(51, u'省').toUtf8() + "\"");
        QTest::newRow("city null") << QByteArray("city") << QByteArray("null");
        QTest::newRow("district object") << QByteArray("district") << QByteArray("{}");
        QTest::newRow("street 51") << QByteArray("street") << QByteArray("\"" + QByteArray(51, 's') + "\"");
        // Unlike the email and street, which blank text clears, a nickname may not be blank.
        QTest::newRow("nickname blank") << QByteArray("nickname") << QByteArray("\"  \"");
        QTest::newRow("nickname 21") << QByteArray("nickname")
                                     << QByteArray("\"" + QByteArray(21, 'n') + "\"");
        // The digits match the signed-in account, so only the JSON type is wrong.
        QTest::newRow("phone number") << QByteArray("phone") << QByteArray("13800138000");
    }
    // A bad member refuses the whole body: nothing of it is stored.
    void refusals() {
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, value);
        // Stores a full profile first, so that there is something a partial write could damage.
        QCOMPARE(service_->post(kUpdate, fullProfile(kServiceUserProfilePhone), user_.token).code(), 1000);
        const QStringList before = details(info());
        Json body = fullProfile(kServiceUserProfilePhone);
        // A valid change sent along with the bad member; if members were stored one by one, the
        // new email would show up in the final comparison. In the email row, the bad value
        // replaces it.
        body["email"] = "changed@example.com";
        body[member.toStdString()] = json::parse(value).value();
        const ServiceReply reply = service_->post(kUpdate, body, user_.token);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), 2003);
        QCOMPARE(details(info()), before);
    }

    void limitsAreInclusive() {
        // Each value sits exactly on its limit, one below the matching row in refusals: age 120
        // against 121, occupation 20 against 21, email 100 against 101. Twenty 职 take 60 bytes in
        // UTF-8 and still pass, so characters are counted. The email has no @ and is accepted, so
        // its form is not checked.
        Json body = fullProfile(kServiceUserProfilePhone);
        body["age"] = 120;
        body["occupation"] = json::str(QString(20, u'职'));
        body["email"] = std::string(100, 'e');
        body["street"] = json::str(QString(50, u'街'));
        body["nickname"] = json::str(QString(20, u'禾'));
        QCOMPARE(service_->post(kUpdate, body, user_.token).code(), 1000);
        QCOMPARE(json::text(info(), "age"), QStringLiteral("120"));
    }

    void anotherPhoneRefused() {
        const ServiceHarness::User other = service_->addUser(kServiceUserProfileOther);
        const ServiceReply reply =
            service_->post(kUpdate, fullProfile(kServiceUserProfilePhone), other.token);
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.code(), 2003);
        // The service is new for this test and the owner has saved nothing, so the defaults prove
        // that the foreign update left no trace.
        QCOMPARE(details(info()), (QStringList{"保密", "0", "", "", "", "", "", ""}));
        QCOMPARE(service_->get(kServiceUserProfileInfo, other.token).status, 403);
    }
};

// The same contract over the wire, on the started service.
class TestServiceUserProfileE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;

    // Waits for the reply before returning, so each step of the test sees the effect of the one
    // before it.
    ServiceReply post(Json body, QString token) {
        return awaitTask(service_.post(kUpdate, std::move(body), token));
    }
    Json info() { return awaitTask(service_.get(kServiceUserProfileInfo, token_)).data(); }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kServiceUserProfilePhone);
        QVERIFY(!token_.isEmpty());
    }

    void saveReadBackAndRefuse() {
        QCOMPARE(post(fullProfile(kServiceUserProfilePhone), token_).code(), 1000);
        QCOMPARE(details(info()), (QStringList{"女", "31", "会计", "he@example.com", "浙江省", "杭州市",
                                               "西湖区", "灵隐街道"}));
        QCOMPARE(
            post(jsonObject({{"phone", json::str(kServiceUserProfilePhone)}, {"nickname", "小禾"}}), token_)
                .code(),
            1000);
        QCOMPARE(details(info()), (QStringList{"女", "31", "会计", "he@example.com", "浙江省", "杭州市",
                                               "西湖区", "灵隐街道"}));
        Json noAge = fullProfile(kServiceUserProfilePhone);
        noAge.erase("age");
        QCOMPARE(post(noAge, token_).code(), 1000);
        QCOMPARE(json::text(info(), "age"), QStringLiteral("0"));

        // The age is text and therefore bad, while the occupation is valid and new. Reading back
        // 会计 shows that the good member was not stored either.
        Json bad = fullProfile(kServiceUserProfilePhone);
        bad["age"] = "30";
        bad["occupation"] = "不该存下";
        const ServiceReply refused = post(bad, token_);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.code(), 2003);
        QCOMPARE(json::text(info(), "occupation"), QStringLiteral("会计"));

        // Kept apart from token_, since the update must name the first phone while carrying the
        // second account's token.
        const QString otherToken = service_.signIn(kServiceUserProfileOther);
        const ServiceReply foreign = post(fullProfile(kServiceUserProfilePhone), otherToken);
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.code(), 2003);
    }
};

// The include below brings in the moc output, which Qt needs because these Q_OBJECT classes are
// defined in a .cpp file rather than a header.
MOSS_TEST(TestServiceUserProfile, unit)
MOSS_TEST(TestServiceUserProfileE2e, e2e)
#include "test_service_user_profile.moc"
