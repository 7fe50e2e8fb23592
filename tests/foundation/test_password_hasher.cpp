/*
 * Pins the output of hashPasswordForApi with fixed digests and with padded input. Both tests are
 * table-driven: the _data slot fills the rows and the slot of the same name runs once for each. A
 * change of algorithm, text encoding or letter case would fail here.
 */
#include "core/foundation/security/password_hasher.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

class TestPasswordHasher : public QObject {
    Q_OBJECT

private slots:
    void knownDigests_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        QTest::newRow("abc") << QStringLiteral("abc")
                             << QStringLiteral(
                                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // A null QString hashes like zero bytes; it is not an error.
        QTest::newRow("empty") << QString()
                               << QStringLiteral(
                                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        // The ASCII rows come out the same in Latin-1 and UTF-8, so a non-ASCII password is needed
        // to pin the encoding.
        QTest::newRow("utf-8") << QStringLiteral("密码Ab1")
                               << QStringLiteral(
                                      "b1dc4108381f59d67d6ccdecf775b4c84bbd1f6687052d7d726b39364554c84c");
    }
    void knownDigests() {
        QFETCH(QString, password);
        QFETCH(QString, hash);
        QCOMPARE(hashPasswordForApi(password), hash);
    }

    void blanksAreNotTrimmed_data() {
        QTest::addColumn<QString>("padded");
        QTest::newRow("leading blank") << QStringLiteral(" abc");
        QTest::newRow("trailing blank") << QStringLiteral("abc ");
        QTest::newRow("tab") << QStringLiteral("\tabc");
        QTest::newRow("newline") << QStringLiteral("abc\n");
    }
    void blanksAreNotTrimmed() {
        QFETCH(QString, padded);
        const QString hash = hashPasswordForApi(padded);
        // The form is checked first, because an empty or broken result would also differ from the
        // hash of "abc".
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch());
        QVERIFY(hash != hashPasswordForApi(QStringLiteral("abc")));
    }
};

MOSS_TEST(TestPasswordHasher, unit)
#include "test_password_hasher.moc"
