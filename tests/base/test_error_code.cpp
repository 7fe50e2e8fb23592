/*
 * Pins the texts that ErrorCode gives for numeric codes and the choice of text after a failed
 * login. Most tests are tables: a _data function adds rows and the test of the same name fetches
 * them by column name. The login tests pass the server's message as Json, since it may be null,
 * blank or not a text at all.
 */
#include "base/error_code.h"
#include "support/test_registry.h"

#include <QTest>

class TestErrorCode : public QObject {
    Q_OBJECT

private slots:
    void getMessage_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("success") << 1000 << QStringLiteral("操作成功");
        QTest::newRow("wrong password") << 3102 << QStringLiteral("手机号或密码错误");
        QTest::newRow("duplicate attachment")
            << 3712 << QStringLiteral("附件库里已经有同名附件，请改名后再保存");
        QTest::newRow("reconciliation")
            << 3825 << QStringLiteral("请先完成银行存款余额调节表，再对本期间结账");
        QTest::newRow("subject in use") << 3818 << QStringLiteral("科目已被使用，不能执行该操作");
        QTest::newRow("unknown error") << 5999 << QStringLiteral("未知错误");
        // 2310 has no entry in the table, as tableHasAllEntries confirms, so it gets the same
        // general text as 0 and -1.
        QTest::newRow("write guard 2310") << 2310 << QStringLiteral("操作失败，请稍后重试");
        QTest::newRow("zero") << 0 << QStringLiteral("操作失败，请稍后重试");
        QTest::newRow("absent -1") << -1 << QStringLiteral("操作失败，请稍后重试");
    }
    void getMessage() {
        QFETCH(int, code);
        QFETCH(QString, expected);
        QCOMPARE(ErrorCode::getMessage(code), expected);
    }

    void tableHasAllEntries() {
        // Adding or removing an entry has to change this count. firstKey and lastKey fix the
        // smallest and the largest code.
        QCOMPARE(ErrorCode::messages().size(), 71);
        QCOMPARE(ErrorCode::messages().firstKey(), 1000);
        QCOMPARE(ErrorCode::messages().lastKey(), 5999);
        QVERIFY(ErrorCode::contains(4106));
        QVERIFY(!ErrorCode::contains(2310));
        // The texts are trimmed first, so one made only of spaces fails too; the code is printed
        // to tell which.
        for (auto it = ErrorCode::messages().cbegin(); it != ErrorCode::messages().cend(); ++it)
            QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(QString::number(it.key())));
    }

    void loginFailureMessage_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<QString>("expected");
        // A null message and one of blanks both give the text that getMessage has for 3102.
        QTest::newRow("absent") << Json() << QStringLiteral("手机号或密码错误");
        QTest::newRow("blanks") << Json("  \t ") << QStringLiteral("手机号或密码错误");
        QTest::newRow("own text trimmed")
            << json::str(QStringLiteral(" 密码已连续错误5次 ")) << QStringLiteral("密码已连续错误5次");
        // A message that is not a text is turned into one and not replaced by the default.
        QTest::newRow("number as text") << Json(42) << QStringLiteral("42");
    }
    void loginFailureMessage() {
        QFETCH(Json, message);
        QFETCH(QString, expected);
        QCOMPARE(ErrorCode::resolveLoginFailureMessage(3102, message), expected);
    }

    void loginFailureHint_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("passwordLogin");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("expected");
        const QString notRegistered = QStringLiteral("该手机号尚未注册，请先注册");
        const Json serverText = json::str(QStringLiteral("账号或密码不对"));
        // 3101 wins over the server's text, even with registered set to true.
        QTest::newRow("3101 overrides message") << serverText << 3101 << false << true << notRegistered;
        // 3102 turns into the hint to register only when a password was used and the phone is not
        // registered. The next two rows change one of these flags each and get the server's text
        // back.
        QTest::newRow("3102 password unregistered") << serverText << 3102 << true << false << notRegistered;
        QTest::newRow("3102 password registered")
            << serverText << 3102 << true << true << QStringLiteral("账号或密码不对");
        QTest::newRow("3102 sms unregistered keeps message")
            << serverText << 3102 << false << false << QStringLiteral("账号或密码不对");
        // With no hint to register and an empty message, the text for the code is what remains.
        QTest::newRow("3102 sms empty message")
            << Json("") << 3102 << false << false << QStringLiteral("手机号或密码错误");
        // The fallback follows the code: 3001 has its own text and does not end in the one about a
        // wrong password.
        QTest::newRow("other code, no message")
            << Json() << 3001 << false << true << QStringLiteral("验证码无效或已过期");
    }
    void loginFailureHint() {
        QFETCH(Json, message);
        QFETCH(int, code);
        QFETCH(bool, passwordLogin);
        QFETCH(bool, registered);
        QFETCH(QString, expected);
        QCOMPARE(ErrorCode::resolveLoginFailureHint(message, code, passwordLogin, registered), expected);
        // The message may also be passed as text already; the answer must be the same for each
        // row, the null message included.
        QCOMPARE(ErrorCode::resolveLoginFailureHint(json::text(message), code, passwordLogin, registered),
                 expected);
    }
};

MOSS_TEST(TestErrorCode, unit)
#include "test_error_code.moc"
