/*
 * Checks how messages are prepared for a share card: estimated line counts and heights, which
 * messages fit, which pictures are needed and what text a segment becomes. JSON samples pass
 * through messageItemFrom() or messageSegmentFrom() before they reach the message_share functions,
 * so the tests cover parsing as well. The larger samples come from free functions declared ahead
 * of the class and defined after it.
 */
#include "core/message/message_item_wire.h"
#include "core/message/message_share_card.h"
#include "support/json_metatype.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json messageShareCardParsed(const char* text) {
    // The parse result is dereferenced without a check, so the text must be valid JSON.
    return *json::parse(QByteArray(text));
}

QList<MessageItem> entriesOf(const QList<Json>& messages) {
    QList<MessageItem> entries;
    // One entry per message in the same order, so the indices in CardPick::taken also apply to the
    // input list.
    for (const Json& message : messages) entries << messageItemFrom(message);
    return entries;
}

}  // namespace

// The rows of TestMessageShareCard::heights (kept out of the class for moc's parser).
void addHeightRows();
QList<Json> addressMessages();
Json readMessage();

// The message share card's height estimate and the choice of the messages on it.
class TestMessageShareCard : public QObject {
    Q_OBJECT

private slots:
    void textLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QString() << 1;
        // Together the rows fix a line at 21 characters: 50 need three lines and 22 need two,
        // while 21 emoji still fit on one.
        QTest::newRow("50 characters") << QString(50, u'a') << 3;
        QTest::newRow("a, empty line, b") << u"a\n\nb"_s << 3;
        QTest::newRow("an emoji") << u"😀"_s << 1;
        // Each emoji takes two UTF-16 units, so this string has a size of 42; counting units
        // instead of characters would give two lines.
        QTest::newRow("21 emoji") << QString(u"😀"_s).repeated(21) << 1;
        QTest::newRow("22 characters") << QString(22, u'字') << 2;
    }
    void textLines() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(message_share::estimateTextLines(text), lines);
    }

    void heights_data() { addHeightRows(); }
    void heights() {
        QFETCH(Json, message);
        QFETCH(double, height);
        QCOMPARE(message_share::estimateMessageShareCardHeight({messageItemFrom(message)}), height);
    }

    void thirtyOneLineMessages() {
        QList<Json> messages;
        for (int i = 0; i < 30; ++i) messages << Json{{"title", "通知"}, {"content", "一行以内的内容"}};
        const message_share::CardPick pick = message_share::pickMessageShareEntries(entriesOf(messages));
        // Reading the height rows as 132 for the card and 92 + 26 = 118 for each one-line message,
        // 29 messages come to 3554 and 30 to 3672. The limit falls between them, so the last
        // message is left out.
        QCOMPARE(pick.taken.size(), 29);
        QCOMPARE(pick.taken.first(), 0);
        QCOMPARE(pick.taken.last(), 28);
        QCOMPARE(pick.omitted, 1);
    }

    void aFirstMessageOverTheBudgetIsAlone() {
        Json big = Json{{"content", "图"}, {"images", Json::array()}};
        // By the height rows this message alone needs 132 + 92 + 26 + 16 * 232 = 3962, more than
        // the 30 messages above that were already too many.
        for (int i = 0; i < 16; ++i) big["images"].push_back("https://a/" + std::to_string(i) + ".png");
        const QList<Json> messages{big, Json{{"content", "短"}}, Json{{"content", "短"}}};
        const message_share::CardPick pick = message_share::pickMessageShareEntries(entriesOf(messages));
        // The first message is taken even when it is too tall, so the card is not left empty;
        // nothing is added after it.
        QCOMPARE(pick.taken, QList<int>{0});
        QCOMPARE(pick.omitted, 2);
    }

    void pictureAddresses() {
        const QList<Json> messages = addressMessages();
        // The first address occurs in both messages but is listed once, without its surrounding
        // spaces. The empty address and the link are left out.
        QCOMPARE(message_share::messageShareImageUrls(entriesOf(messages)),
                 (QStringList{u"https://a/1.png"_s, u"https://a/3.png"_s}));
    }

    void segmentsOnTheCard() {
        using message_share::cardSegment;
        // Without a title a default name is used, and 95 seconds become 01:35.
        QCOMPARE(cardSegment(messageSegmentFrom(Json{{"type", "video"}, {"duration", 95}})).line,
                 u"▶ 官网宣传片 · 01:35"_s);
        // The title is trimmed, and without a duration the separator and time are dropped.
        QCOMPARE(cardSegment(messageSegmentFrom(Json{{"type", "video"}, {"title", " 宣传 "}})).line,
                 u"▶ 宣传"_s);
        QCOMPARE(
            cardSegment(messageSegmentFrom(Json{{"type", "link"}, {"url", "https://www.example.com:8443/a"}}))
                .line,
            u"🔗 官网链接 · www.example.com:8443"_s);
        QCOMPARE(
            cardSegment(messageSegmentFrom(Json{{"type", "image"}, {"url", " https://a/1.png "}})).pictureUrl,
            u"https://a/1.png"_s);
        QVERIFY(cardSegment(messageSegmentFrom(Json{{"type", "image"}})).pictureUrl.isEmpty());
        // A segment without a type is treated as text and keeps its spaces, whereas the blank text
        // segment below gives an empty line.
        QCOMPARE(cardSegment(messageSegmentFrom(Json{{"content", " 原样 "}})).line, u" 原样 "_s);
        QVERIFY(cardSegment(messageSegmentFrom(Json{{"type", "text"}, {"content", "  "}})).line.isEmpty());
    }

    void entriesReadTheMessage() {
        const MessageItem entry = messageItemFrom(readMessage());
        QCOMPARE(entry.titleText(), u"标题"_s);
        QCOMPARE(entry.createdAt, u"2026-12-13 09:00:00"_s);
        QVERIFY(entry.isRead());
        // An empty object is accepted: it counts as unread and has an empty title.
        QVERIFY(!messageItemFrom(Json::object()).isRead());
        QCOMPARE(messageItemFrom(Json::object()).titleText(), QString());
    }
};

MOSS_TEST(TestMessageShareCard, unit)
#include "test_message_share_card.moc"

void addHeightRows() {
    // Column names and types must match the QFETCH calls in heights(). The sums start with 132.0
    // so that they are doubles, as the column requires.
    QTest::addColumn<Json>("message");
    QTest::addColumn<double>("height");
    // 50 characters make three lines, estimated at 62. A single line is 26 in the rows below, so
    // each further line adds 18.
    QTest::newRow("50 characters") << Json{{"content", std::string(50, 'a')}} << 132.0 + 92 + 62;
    QTest::newRow("title only") << Json{{"title", "通知"}} << 132.0 + 92;
    QTest::newRow("content and two pictures")
        << messageShareCardParsed(R"({"content":"看图","images":["https://a/1.png","https://a/2.png"]})")
        << 132.0 + 92 + 26 + 2 * 232;
    // Segments replace content and images, which add nothing here. The picture counts 232 even
    // without an address, blank text counts 0, and the total is 560.
    QTest::newRow("segments: picture without address, link, video, text, blank text, no type")
        << messageShareCardParsed(R"({"content":"ignored","images":["https://a/1.png"],"segments":[
                   {"type":"image"},{"type":"link","url":"https://x.cn"},{"type":"video","url":"v"},
                   {"type":"text","content":"一行"},{"type":"text","content":"  "},{"content":"无类型"}]})")
        << 132.0 + 92 + 232 + 26 + 26 + 26 + 0 + 26;
}

QList<Json> addressMessages() {
    return {
        messageShareCardParsed(
            R"({"segments":[{"type":"image","url":" https://a/1.png "},{"type":"image","url":""},)"
            R"({"type":"link","url":"https://a/2.png"}]})"),
        messageShareCardParsed(R"({"images":["https://a/1.png","https://a/3.png"]})"),
    };
}

Json readMessage() {
    return messageShareCardParsed(
        R"({"title":"标题","content":"正文","created_at":"2026-12-13 09:00:00","is_read":1})");
}
