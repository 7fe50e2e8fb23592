/*
 * Pins down the sign-in input rules, the texts shown to the user and the way service replies are
 * read. The pure rules are run over tables of input and expected message, while the request tests
 * put a prepared reply into a fake service, run the real call and then inspect both the result and
 * the request that arrived. Qt Test calls init and cleanup around every table row, so each row
 * starts with a new environment and an empty request list. Time limits are passed by hand, which
 * lets the time-out row finish without waiting.
 */
#include "core/account/sign_in_rules.h"
#include "core/account/sign_in_wire.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/manual_ticker.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The same number is written out in the expected banner text, the request body and the check_phone
// path below, so all of them have to change together.
const QString kSignInRulesPhone = QStringLiteral("13800138000");

// Turns "no message" into a visible marker, so that passing and failing rows can share one
// expected column.
QString orNone(const std::optional<QString>& message) {
    return message.value_or(QStringLiteral("<ok>"));
}

}  // namespace

class TestSignInRules : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    // Built on *service_, so it must be destroyed before the service is.
    std::unique_ptr<FakeServiceSettings> settings_;
    // A request's time limit passes only when a test passes it: a reply that comes, however late on
    // a busy machine, is never overtaken by its limit.
    std::optional<ManualRequestLimits> limits_;

private slots:
    // The environment comes first and everything else is set up inside it; cleanup undoes the
    // steps in reverse.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        limits_.emplace();
    }
    void cleanup() {
        // Resetting by hand fixes the order at the end of every row instead of leaving old objects
        // alive until the next init replaces them.
        limits_.reset();
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    // The rule reports the first failure it meets: empty text, then a length other than 11, then a
    // character that is not a plain digit.
    void phoneRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A null and an empty string get the same message.
        QTest::newRow("absent") << QString() << QStringLiteral("请输入手机号");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("请输入手机号");
        QTest::newRow("ten digits") << QStringLiteral("1380013800") << QStringLiteral("手机号必须为11位数字");
        QTest::newRow("twelve digits")
            << QStringLiteral("138001380001") << QStringLiteral("手机号必须为11位数字");
        // Seven digits, a space and three digits make 11 characters, so the length check passes
        // and the format message is the one shown.
        QTest::newRow("eleven with a space")
            << QStringLiteral("1380013 800") << QStringLiteral("手机号格式不正确");
        QTest::newRow("eleven with a letter")
            << QStringLiteral("1380013800a") << QStringLiteral("手机号格式不正确");
        // The text is not trimmed first: a space and ten digits count as 11, whereas trimming
        // would leave ten and give the length message.
        QTest::newRow("leading space, eleven")
            << QStringLiteral(" 1380013800") << QStringLiteral("手机号格式不正确");
        QTest::newRow("full-width digits")
            << QStringLiteral("１３８００１３８０００") << QStringLiteral("手机号格式不正确");
        // U+0663 is a decimal digit in Unicode, so a check built on QChar::isDigit would accept
        // this row and the full-width one. Only 0 to 9 may pass.
        QTest::newRow("arabic-indic digits")
            << QString(11, QChar(0x0663)) << QStringLiteral("手机号格式不正确");
        QTest::newRow("valid") << kSignInRulesPhone << QStringLiteral("<ok>");
        // No prefix is checked, so eleven zeros are accepted.
        QTest::newRow("any eleven digits") << QStringLiteral("00000000000") << QStringLiteral("<ok>");
    }
    void phoneRule() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(orNone(SignInRules::validatePhone(text)), expected);
        // The yes-or-no form must agree with the message form on every row.
        QCOMPARE(SignInRules::isPhoneNumber(text), expected == u"<ok>");
    }

    // Only missing text is refused here. Wrong lengths, letters and even spaces pass, which leaves
    // judging the code to the service.
    void codeRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QString() << QStringLiteral("请输入验证码");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("请输入验证码");
        QTest::newRow("five digits") << QStringLiteral("12345") << QStringLiteral("<ok>");
        QTest::newRow("six spaces") << QStringLiteral("      ") << QStringLiteral("<ok>");
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("<ok>");
    }
    void codeRule() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(orNone(SignInRules::validateCode(text)), expected);
    }

    // One message is given at a time, and the order of the checks decides which. "abcdefg!" lacks
    // both a digit and a capital but is told only about the digit.
    void passwordPolicy_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QString() << QStringLiteral("请输入密码");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("请输入密码");
        // Meets every other condition with seven characters, so only the length can fail.
        QTest::newRow("seven, every kind")
            << QStringLiteral("Ab1!xyz") << QStringLiteral("密码长度不能少于8个字符");
        QTest::newRow("no digit, no capital")
            << QStringLiteral("abcdefg!") << QStringLiteral("密码必须包含数字");
        QTest::newRow("no capital") << QStringLiteral("abcdefg1!") << QStringLiteral("密码必须包含大写字母");
        QTest::newRow("no lower case")
            << QStringLiteral("ABCDEFG1!") << QStringLiteral("密码必须包含小写字母");
        QTest::newRow("no special") << QStringLiteral("Abcdefg1") << QStringLiteral("密码必须包含特殊字符");
        // Eight characters long, but the full-width 1 does not satisfy the digit condition.
        QTest::newRow("full-width digit is special, not a digit")
            << QStringLiteral("Abcdefg１") << QStringLiteral("密码必须包含数字");
        // The space counts towards the length of eight and is also the special character.
        QTest::newRow("eight with a space") << QStringLiteral("Abc 1def") << QStringLiteral("<ok>");
        // Any special-character test limited to ASCII punctuation would refuse this row.
        QTest::newRow("chinese counts as special") << QStringLiteral("Abcdef1中") << QStringLiteral("<ok>");
        QTest::newRow("punctuation") << QStringLiteral("Abcdefg1!") << QStringLiteral("<ok>");
    }
    void passwordPolicy() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(orNone(SignInRules::validatePassword(text)), expected);
    }

    // The second argument replaces only the message for empty text; "abc" is not empty, so it
    // still gets the ordinary length message.
    void passwordPolicyWithItsOwnEmptyText() {
        QCOMPARE(orNone(SignInRules::validatePassword(QString(), QStringLiteral("请输入新密码"))),
                 QStringLiteral("请输入新密码"));
        QCOMPARE(orNone(SignInRules::validatePassword(QStringLiteral("abc"), QStringLiteral("请输入新密码"))),
                 QStringLiteral("密码长度不能少于8个字符"));
    }

    // Each flag is 1 when its condition is met, in the order given beside the column. The emoji
    // row reaches the length by units: "Ab1xyz" is six and the emoji two, which makes eight.
    void checklist_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flags");  // length, digit, upper, lower, special
        QTest::addColumn<QStringList>("unmet");
        QTest::newRow("empty") << QString() << QStringLiteral("00000")
                               << QStringList{QStringLiteral("至少8个字符"), QStringLiteral("包含数字"),
                                              QStringLiteral("包含大写字母"), QStringLiteral("包含小写字母"),
                                              QStringLiteral("包含特殊字符")};
        // Length and lower case are met, the first and fourth flags, so 10010 leaves the other
        // three labels unmet.
        QTest::newRow("lower only, eight")
            << QStringLiteral("abcdefgh") << QStringLiteral("10010")
            << QStringList{QStringLiteral("包含数字"), QStringLiteral("包含大写字母"),
                           QStringLiteral("包含特殊字符")};
        QTest::newRow("seven units") << QStringLiteral("Ab1!xyz") << QStringLiteral("01111")
                                     << QStringList{QStringLiteral("至少8个字符")};
        // A character outside the basic plane is two UTF-16 units, as the field counts it.
        QTest::newRow("emoji counts twice")
            << QStringLiteral("Ab1xyz😀") << QStringLiteral("11111") << QStringList{};
        QTest::newRow("all met") << QStringLiteral("Abcdefg1!") << QStringLiteral("11111") << QStringList{};
    }
    // Rebuilds the flag string from the conditions and compares it with the row, then holds the
    // unmet list, allMet and the password policy to the same answer. A condition changed in only
    // one of the checklist and the policy fails here.
    void checklist() {
        QFETCH(QString, text);
        QFETCH(QString, flags);
        QFETCH(QStringList, unmet);
        const PasswordChecklist list = PasswordChecklist::of(text);
        const QList<PasswordCondition> all = list.conditions();
        QCOMPARE(all.size(), 5);
        QString seen;
        for (const PasswordCondition& c : all) seen += c.met ? u'1' : u'0';
        QCOMPARE(seen, flags);
        // Compared as a list, so the unmet labels must also keep the order of the full checklist.
        QStringList unmetLabels;
        for (const PasswordCondition& c : list.unmet()) unmetLabels << c.label;
        QCOMPARE(unmetLabels, unmet);
        QCOMPARE(list.allMet(), unmet.isEmpty());
        // The checklist and the policy agree on what passes.
        QCOMPARE(list.allMet(), !SignInRules::validatePassword(text).has_value());
    }

    // A default-made checklist, with no text given, already carries all five labels in display
    // order.
    void checklistLabelsInOrder() {
        QStringList labels;
        for (const PasswordCondition& c : PasswordChecklist().conditions()) labels << c.label;
        QCOMPARE(labels, (QStringList{QStringLiteral("至少8个字符"), QStringLiteral("包含数字"),
                                      QStringLiteral("包含大写字母"), QStringLiteral("包含小写字母"),
                                      QStringLiteral("包含特殊字符")}));
    }

    // Zero and below mean no countdown is running, so the button offers to send a code; above zero
    // it shows the seconds left.
    void codeButtonText() {
        QCOMPARE(SignInRules::codeButtonText(0), QStringLiteral("获取验证码"));
        QCOMPARE(SignInRules::codeButtonText(-3), QStringLiteral("获取验证码"));
        QCOMPARE(SignInRules::codeButtonText(60), QStringLiteral("60s"));
        QCOMPARE(SignInRules::codeButtonText(1), QStringLiteral("1s"));
    }

    // A reply is ok only with the integer code 1000. A JSON object whose code is missing, null or
    // another number is refused, while a body that is not an object, or a code of the wrong type,
    // is unreadable. Without a usable code the reply carries 5999.
    void replyReading_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("code");
        const int ok = int(ServiceResult::Kind::ok);
        const int refused = int(ServiceResult::Kind::refused);
        const int unreadable = int(ServiceResult::Kind::unreadable);
        QTest::newRow("success") << 200 << QByteArray(R"({"code":1000})") << ok << qint64(1000);
        // A success flag does not stand in for the code.
        QTest::newRow("success flag alone is not success")
            << 200 << QByteArray(R"({"success":true})") << refused << qint64(5999);
        // The body decides the outcome: on HTTP 400 a readable code still makes this a refusal
        // with that code, not an unreadable reply.
        QTest::newRow("refusal on 400") << 400 << QByteArray(R"({"code":2102})") << refused << qint64(2102);
        QTest::newRow("no code") << 200 << QByteArray(R"({"message":"x"})") << refused << qint64(5999);
        QTest::newRow("null code") << 200 << QByteArray(R"({"code":null})") << refused << qint64(5999);
        // Text is not converted to a number, even when it spells 1000.
        QTest::newRow("code as text")
            << 200 << QByteArray(R"({"code":"1000"})") << unreadable << qint64(5999);
        QTest::newRow("code with a fraction")
            << 200 << QByteArray(R"({"code":1000.5})") << unreadable << qint64(5999);
        QTest::newRow("array") << 200 << QByteArray("[1000]") << unreadable << qint64(5999);
        QTest::newRow("html") << 404 << QByteArray("<html>Not Found</html>") << unreadable << qint64(5999);
        QTest::newRow("empty") << 502 << QByteArray() << unreadable << qint64(5999);
    }
    void replyReading() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(qint64, code);
        const ServiceResult reply = readServiceReply(status, body, kSignInReading);
        QCOMPARE(int(reply.kind), outcome);
        QCOMPARE(reply.code, code);
        // The HTTP status is passed through unchanged, whatever the body turned out to be.
        QCOMPARE(reply.httpStatus, status);
    }

    // The texts the login and registration pages show for each kind of send-code reply.
    void sendCode_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The kinds travel through the table as int, which needs no metatype for the enum and lets
        // QCOMPARE print them.
        const int success = int(SendCodeFeedback::Kind::success);
        const int refusal = int(SendCodeFeedback::Kind::refusal);
        const int toast = int(SendCodeFeedback::Kind::errorToast);
        QTest::newRow("sent") << FakeReply::envelope(1000) << success
                              << QStringLiteral("验证码已发送到手机 13800138000");
        QTest::newRow("known code") << FakeReply::envelope(3002) << refusal
                                    << QStringLiteral("验证码发送失败");
        QTest::newRow("registered") << FakeReply::envelope(3103) << refusal
                                    << QStringLiteral("该手机号已被注册");
        // A code without a text of its own gets the general retry message, whereas a reply with no
        // code at all, in the next row, is called an unknown error.
        QTest::newRow("unknown code")
            << FakeReply::envelope(2310) << refusal << QStringLiteral("操作失败，请稍后重试");
        QTest::newRow("no code") << FakeReply::json({{"success", false}}) << refusal
                                 << QStringLiteral("未知错误");
        // Among unreadable replies the status picks the text: 404 points to the administrator,
        // while 502 asks the user to try again later.
        QTest::newRow("html 404") << FakeReply::raw("<html>404</html>", "text/html", 404) << toast
                                  << QStringLiteral("服务暂时不可用，请联系管理员");
        QTest::newRow("html 502") << FakeReply::raw("<html>bad gateway</html>", "text/html", 502) << toast
                                  << QStringLiteral("服务暂时不可用，请稍后重试");
        // Valid JSON, but its code is text, so it counts as unreadable and gets a toast instead of
        // a refusal.
        QTest::newRow("text code") << FakeReply::json({{"code", "1000"}}) << toast
                                   << QStringLiteral("服务暂时不可用，请稍后重试");
        QTest::newRow("dropped") << FakeReply::dropped() << toast
                                 << QStringLiteral("网络连接失败，请检查网络后重试");
        // Shows the same text as a dropped connection; only timedOut() on the answer tells the two
        // apart.
        QTest::newRow("time-out") << FakeReply::hanging() << toast
                                  << QStringLiteral("网络连接失败，请检查网络后重试");
    }
    // Sends one code request, turns the answer into feedback and checks what reached the service.
    // The hanging row takes an extra step in the middle, because nothing but its time limit can
    // end it.
    void sendCode() {
        QFETCH(FakeReply, reply);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Set before the request starts, since the limit checked further down is expected to come
        // from this value.
        SignInTimings::requestTimeout = 3s;
        // A session token must not go with a code request.
        HttpService::accessTokenProvider = [] { return QStringLiteral("token"); };
        service_->on("POST", QStringLiteral("/mosstally/api/send_code/register"), reply);
        // A QCoro task starts running when it is called, so the request is already under way
        // before it is awaited and the hanging branch can act on it.
        QCoro::Task<ServiceStatus> sending =
            requestVerificationCode(QStringLiteral("/register"), kSignInRulesPhone);
        if (reply.hang) {
            // The request is at the service, unanswered, under the sign-in's own limit: it passes.
            QTRY_COMPARE(limits_->active().size(), 1);
            // 3000 ms is the 3 s set above, which shows that the request uses the sign-in limit
            // and not some other default.
            QCOMPARE(limits_->active().first()->period(), 3000ms);
            QVERIFY(
                limits_->passOnceAt(*service_, "POST", QStringLiteral("/mosstally/api/send_code/register")));
        }
        // QCoro::Task can be moved but not copied.
        const ServiceStatus answer = awaitTask(std::move(sending));
        const SendCodeFeedback feedback = sendCodeFeedback(answer, kSignInRulesPhone);
        QCOMPARE(int(feedback.kind), kind);
        QCOMPARE(feedback.text, text);
        // Only the hanging row may report a time-out; a dropped connection must not.
        QCOMPARE(answer.timedOut(), reply.hang);

        const auto seen = service_->requestsTo(QStringLiteral("/mosstally/api/send_code/register"));
        // Exactly one request, also in the failing rows, so a failed send is not repeated.
        QCOMPARE(seen.size(), 1);
        for (const FakeRequest& request : seen) {
            // Compared byte for byte: the purpose of the code is in the path, and the body holds
            // nothing but the phone number.
            QCOMPARE(request.body, QByteArray(R"({"phone":"13800138000"})"));
            QVERIFY(!request.hasHeader("Authorization"));
        }
    }

    // One answer is read in two ways. forLogin is false only when the service answers that the
    // number is not registered, and stays true when the check itself fails, so a failed check does
    // not count as a missing account. confirmed is true only for a clear yes, which is the first
    // row.
    void registrationCheck_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("forLogin");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("registered") << FakeReply::envelope(1000, {{"registered", true}}) << true << true;
        QTest::newRow("not registered")
            << FakeReply::envelope(1000, {{"registered", false}}) << false << false;
        // Code 1000 without data counts as an answer of not registered, not as a failed check.
        QTest::newRow("no data") << FakeReply::json({{"code", 1000}}) << false << false;
        // Only a JSON true counts; the text "true" does not.
        QTest::newRow("registered as text")
            << FakeReply::envelope(1000, {{"registered", "true"}}) << false << false;
        QTest::newRow("3101") << FakeReply::envelope(3101) << false << false;
        QTest::newRow("other code") << FakeReply::envelope(5001) << true << false;
        // Without a code the reply is no valid answer, so its registered flag is ignored: login
        // may go on, but nothing is confirmed.
        QTest::newRow("no code") << FakeReply::json({{"data", {{"registered", true}}}}) << true << false;
        QTest::newRow("not json") << FakeReply::raw("oops", "text/plain", 500) << true << false;
        QTest::newRow("dropped") << FakeReply::dropped() << true << false;
    }
    void registrationCheck() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, forLogin);
        QFETCH(bool, confirmed);
        // With a token on offer, the missing Authorization header below shows that the call leaves
        // it out on purpose.
        HttpService::accessTokenProvider = [] { return QStringLiteral("token"); };
        service_->on("GET", QStringLiteral("/mosstally/api/check_phone/13800138000"), reply);
        const PhoneRegistrationCheck check = awaitTask(checkPhoneRegistration(kSignInRulesPhone));
        QCOMPARE(registeredForLogin(check), forLogin);
        QCOMPARE(confirmedRegistered(check), confirmed);
        // Without this check the loop below would pass on an empty list.
        QVERIFY(!service_->requests().isEmpty());
        for (const FakeRequest& request : service_->requests()) QVERIFY(!request.hasHeader("Authorization"));
    }

    // The login reply as the service sends it: tokens at the top level, the user beside them.
    void loginReplyGivesTheSession_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QString>("refreshExpire");
        QTest::addColumn<QString>("registerDate");
        QTest::addColumn<bool>("pendingDeletion");
        QTest::newRow("service reply")
            << QByteArray(R"({"code":1000,"message":"登录成功","access_token":"a1","refresh_token":"r1",
                 "access_token_expire":"2026-12-17 08:00:00","refresh_token_expire":"2027-01-16 08:00:00",
                 "user":{"phone":"13800138000","nickname":"青禾","avatar_url":"","created_at":"2026-01-02 03:04:05",
                 "pending_deletion":true}})")
            << QStringLiteral("a1") << QStringLiteral("2027-01-16 08:00:00")
            << QStringLiteral("2026-01-02 03:04:05") << true;
        // The flag must be a JSON boolean, so the text "true" reads as false. The fields this
        // reply lacks come out empty.
        QTest::newRow("pending deletion as text is not")
            << QByteArray(R"({"code":1000,"access_token":"a2","user":{"pending_deletion":"true"}})")
            << QStringLiteral("a2") << QString() << QString() << false;
        // With neither tokens nor user, every text is empty and the deletion flag is false.
        QTest::newRow("no user") << QByteArray(R"({"code":1000})") << QString() << QString() << QString()
                                 << false;
    }
    void loginReplyGivesTheSession() {
        QFETCH(QByteArray, body);
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshExpire);
        QFETCH(QString, registerDate);
        QFETCH(bool, pendingDeletion);
        // The body goes through the same reply reading as a live one, so the session is built from
        // what that step hands on.
        const LoginSaveOptions session =
            loginSaveOptionsFromReply(readServiceReply(200, body, kSignInReading).body);
        QCOMPARE(session.accessToken, accessToken);
        QCOMPARE(session.refreshTokenExpire, refreshExpire);
        QCOMPARE(session.registerDate, registerDate);
        // The field is optional, and comparing it with a filled optional means false must be
        // stored as a value; an unset field would fail.
        QCOMPARE(session.pendingDeletion, std::optional<bool>(pendingDeletion));
    }
};

// Registered as a unit test, since the service it talks to is the fake one made in init.
MOSS_GUI_TEST(TestSignInRules, unit)
#include "test_sign_in_rules.moc"
