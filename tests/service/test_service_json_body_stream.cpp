/*
 * Feeds JSON bodies to the streaming reader through a source that delivers only a few bytes per
 * read. One helper flattens what the reader yields into a single string, or into the refusal it
 * threw, so a table row is just a body and its expected text. The table runs at several chunk
 * sizes, which must all give the same text. A separate test watches how far the source has been
 * read while a long string is being handed on.
 */
#include "service/server/json_body_stream.h"
#include "service/server/routes.h"
#include "support/test_registry.h"

#include <QTest>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// A body that arrives `step` bytes at a time, counting what has been read of it.
class JsonBodyStreamSource : public BodySource {
public:
    JsonBodyStreamSource(QByteArray bytes, int step) : bytes_(std::move(bytes)), step_(step) {}
    qint64 read(char* data, qint64 max) override {
        // The smallest of the caller's buffer, the step and what is left, so a read never passes
        // the end; once the body is used up it returns 0.
        const qint64 n = std::min<qint64>({max, step_, bytes_.size() - at_});
        std::memcpy(data, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 readSoFar() const { return at_; }

private:
    QByteArray bytes_;
    qint64 step_;
    qint64 at_ = 0;
};

// Every member of the body: a string member read in pieces (joined), the others whole; or the
// refusal as "HTTP status/code".
QString jsonBodyStreamRead(const QByteArray& body, int step) {
    // Declared before the stream that reads from it, so it is destroyed after it.
    JsonBodyStreamSource source(body, step);
    JsonBodyStream stream(source);
    QStringList out;
    try {
        std::string key;
        while (stream.nextMember(&key)) {
            if (stream.valueIsString()) {
                QString text;
                stream.readString([&text](QStringView piece) { text += piece; });
                out << QString::fromStdString(key) + u'=' + text;
            } else {
                // 1024 is the size limit the "member too long" row runs into. dump() writes
                // compact JSON, so spaces between tokens in the body do not show in the expected
                // text.
                out << QString::fromStdString(key) + u':' + QString::fromStdString(stream.value(1024).dump());
            }
        }
    } catch (const Refusal& refusal) {
        // Members already collected are dropped: {"a":1,} gives "400/2002", not "a:1" followed by
        // an error.
        return u"%1/%2"_s.arg(refusal.reply.httpStatus).arg(refusal.reply.code);
    }
    return out.join(u';');
}

}  // namespace

// A JSON body read member by member as it arrives, cut anywhere: what a body read whole gives, and
// the same refusals.
class TestServiceJsonBodyStream : public QObject {
    Q_OBJECT

private slots:
    void membersAsTheyArrive_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The "]" inside a nested string must not be taken for the end of the list.
        QTest::newRow("strings and others") << QByteArray(
                                                   " {\"phone\" : \"138\", \"n\": 12, \"list\": [1, {\"a\": "
                                                   "\"]\"}], \"ok\": true, \"none\": null} ")
                                            << u"phone=138;n:12;list:[1,{\"a\":\"]\"}];ok:true;none:null"_s;
        // The last two escapes are the halves of one surrogate pair and must come out as one
        // character, even when a read ends between them.
        QTest::newRow("escapes") << QByteArray("{\"c\":\"a\\\"b\\\\c\\/d\\n\\t\\u4e2d\\ud83e\\uddcb\"}")
                                 << u"c=a\"b\\c/d\n\t中🧋"_s;
        QTest::newRow("UTF-8 as sent") << QByteArray("{\"c\":\"账单🧋\"}") << u"c=账单🧋"_s;
        QTest::newRow("empty object") << QByteArray("{}") << QString();
        QTest::newRow("empty body") << QByteArray("  ") << u"400/2001"_s;
        QTest::newRow("not an object") << QByteArray("[1]") << u"400/2002"_s;
        QTest::newRow("cut short") << QByteArray("{\"c\":\"abc") << u"400/2002"_s;
        QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}") << u"400/2002"_s;
        QTest::newRow("something after") << QByteArray("{\"a\":1} x") << u"400/2002"_s;
        QTest::newRow("raw line break") << QByteArray("{\"c\":\"a\nb\"}") << u"400/2002"_s;
        QTest::newRow("bad escape") << QByteArray("{\"c\":\"\\x\"}") << u"400/2002"_s;
        QTest::newRow("lone surrogate") << QByteArray("{\"c\":\"\\udc00\"}") << u"400/2002"_s;
        QTest::newRow("invalid UTF-8") << QByteArray("{\"c\":\"\xff\xfe\"}") << u"400/2002"_s;
        // 2000 digits exceed the 1024 passed to value(), and the answer is 413 instead of the 400
        // of malformed JSON.
        QTest::newRow("member too long")
            << QByteArray("{\"n\":[" + QByteArray(2000, '1') + "]}") << u"413/2002"_s;
    }
    void membersAsTheyArrive() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Steps of 1, 2 and 5 cut inside escapes and multi-byte characters (账 is three bytes in
        // UTF-8); 1 << 20 is larger than any row, so the body comes in one read.
        for (const int step : {1, 2, 5, 1 << 20}) QCOMPARE(jsonBodyStreamRead(body, step), expected);
    }

    // A long string is handed on in pieces while it arrives, not once the body has ended.
    void aLongStringComesInPieces() {
        const QByteArray text(300 * 1024, 'x');
        JsonBodyStreamSource source("{\"c\":\"" + text + "\"}", 4096);
        JsonBodyStream stream(source);
        std::string key;
        QVERIFY(stream.nextMember(&key));
        QList<qint64> readAtPiece;
        qsizetype length = 0;
        stream.readString([&](QStringView piece) {
            // The source's position at the moment of each piece shows whether the reader waited
            // for the rest of the body.
            readAtPiece << source.readSoFar();
            length += piece.size();
        });
        QCOMPARE(length, text.size());
        QVERIFY(readAtPiece.size() > 2);
        // The text is 307200 bytes, so the first piece must come before 153600 bytes have been
        // read.
        QVERIFY(readAtPiece.first() < text.size() / 2);
        // Reading the string to its end leaves the stream at the closing brace, so there is no
        // further member.
        QVERIFY(!stream.nextMember(&key));
    }
};

MOSS_TEST(TestServiceJsonBodyStream, unit)
#include "test_service_json_body_stream.moc"
