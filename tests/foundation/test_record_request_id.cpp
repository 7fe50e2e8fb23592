/*
 * Checks how request ids for record saves are made and when an id already in a body is kept. New
 * ids are matched against one pattern whose two groups give the time and the random part; a fake
 * clock makes the time predictable. The table test then feeds parsed bodies to recordRequestIdOf
 * and expects either the body's own key or a newly made id.
 */
#include "core/foundation/offline/record_request_id.h"
#include "core/foundation/offline/record_request_id_wire.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QRegularExpression kIdForm(QStringLiteral("^rec-(\\d+)-([0-9a-f]{16})$"));

}  // namespace

class TestRecordRequestId : public QObject {
    Q_OBJECT

private slots:
    void newIdHasItsFormAndTheClocksMicroseconds() {
        // The clock is set in milliseconds while the id carries microseconds: 1765675800123
        // becomes 1765675800123000, and the last three digits may be anything up to 999.
        FakeClock clock(QDateTime::fromMSecsSinceEpoch(1765675800123));
        ScopedOverride<Clock> useClock(clock);
        const QString id = newRecordRequestId();
        const QRegularExpressionMatch match = kIdForm.match(id);
        QVERIFY2(match.hasMatch(), qPrintable(id));
        const qint64 micros = match.captured(1).toLongLong();
        QVERIFY2(micros >= 1765675800123000 && micros <= 1765675800123999, qPrintable(id));
    }

    void idsDoNotRepeatWithinOneMicrosecond() {
        // A clock that stands still leaves only the random part to tell ids apart; over this many
        // ids an unpadded hexadecimal group (0x0a3f as "a3f") would show up in the form check.
        FakeClock clock;
        ScopedOverride<Clock> useClock(clock);
        QSet<QString> randomParts;
        for (int i = 0; i < 2000; ++i) {
            const QString id = newRecordRequestId();
            const QRegularExpressionMatch match = kIdForm.match(id);
            QVERIFY2(match.hasMatch(), qPrintable(id));
            randomParts.insert(match.captured(2));
        }
        // The set drops duplicates, so a size of 2000 means no repeat. With 16 evenly drawn
        // hexadecimal digits a chance repeat is about 1 in 10^13, so a failure points at the
        // generator.
        QCOMPARE(randomParts.size(), 2000);
    }

    void requestIdOfKeepsTheBodysKey_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");  // "" means a new id
        QTest::newRow("kept") << R"({"client_request_id":"rec-1-00aa00bb00cc00dd"})"
                              << "rec-1-00aa00bb00cc00dd";
        QTest::newRow("trimmed") << R"({"client_request_id":"  rec-9-0000000000000001 \t"})"
                                 << "rec-9-0000000000000001";
        // A key that is present is kept even when it lacks the form of a generated id; the number
        // 42 becomes the text "42".
        QTest::newRow("number as text") << R"({"client_request_id":42})"
                                        << "42";
        // Trimming leaves nothing here, which counts as no key.
        QTest::newRow("blanks only") << R"({"client_request_id":"   "})"
                                     << "";
        QTest::newRow("empty") << R"({"client_request_id":""})"
                               << "";
        QTest::newRow("null") << R"({"client_request_id":null})"
                              << "";
        QTest::newRow("absent") << R"({"phone":"13800138000"})"
                                << "";
        // A body that cannot hold a key still gets an id instead of an error.
        QTest::newRow("not an object") << R"([1,2])"
                                       << "";
    }
    void requestIdOfKeepsTheBodysKey() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const QString id = recordRequestIdOf(json::parse(body).value());
        if (expected.isEmpty())
            QVERIFY2(kIdForm.match(id).hasMatch(), qPrintable(id));
        else
            QCOMPARE(id, expected);
    }
};

MOSS_TEST(TestRecordRequestId, unit)
#include "test_record_request_id.moc"
