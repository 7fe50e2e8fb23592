/*
 * Pins down, character by character, the texts that are read aloud, copied and shared for messages
 * and customer-service chats. Three of the slots are table-driven: JSON goes through
 * messageItemFrom() and then through one message_share function, so the wire parsing is tested
 * along the way. chatTexts() builds its chat messages directly. The functions treat blank titles
 * and contents differently, so a rule seen in one table does not carry over to the next.
 */
#include "core/message/message_item_wire.h"
#include "core/message/message_share_text.h"
#include "support/json_metatype.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The parse result is dereferenced unchecked, so the literals passed in have to be valid JSON.
Json messageShareTextParsed(const char* text) {
    return *json::parse(QByteArray(text));
}

CsChatMessage chat(const QString& role, const QString& type, const QString& content) {
    return CsChatMessage{.role = role, .type = type, .content = content};
}

}  // namespace

// What the message tab reads aloud, copies and shares, and the customer-service chat's share texts.
class TestMessageShareText : public QObject {
    Q_OBJECT

private slots:
    // Title and content are trimmed and joined with a full stop, and a blank part drops out
    // together with that stop.
    void speakableText_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("title and content")
            << messageShareTextParsed(R"({"title":" 账单 ","content":" 本月支出 300 元 "})")
            << "账单。本月支出 300 元";
        QTest::newRow("blank content")
            << messageShareTextParsed(R"({"title":"账单","content":"  "})") << "账单";
        // Without a title the content is returned untouched, outer spaces included.
        QTest::newRow("no title") << messageShareTextParsed(R"({"content":" 原样 "})") << " 原样 ";
        QTest::newRow("blank title") << messageShareTextParsed(R"({"title":" ","content":"只有正文"})")
                                     << "只有正文";
        // Segments replace the content, which is why 不读 is not spoken. Text segments are trimmed
        // and joined by line breaks, and the picture between them leaves no gap.
        QTest::newRow("text, picture, text")
            << messageShareTextParsed(
                   R"({"title":"提醒","content":"不读","segments":[{"type":"text","content":" 先 "},)"
                   R"({"type":"image","url":"x"},{"type":"text","content":"后"}]})")
            << "提醒。先\n后";
        QTest::newRow("only pictures")
            << messageShareTextParsed(
                   R"({"title":"图","content":"不读","segments":[{"type":"image","url":"x"}]})")
            << "图";
        // Here segments is a string holding a JSON array, and it is read just like a real array.
        QTest::newRow("segments as JSON text") << messageShareTextParsed(
                                                      "{\"content\":\"不读\",\"segments\":\"[{\\\"type\\\":"
                                                      "\\\"text\\\",\\\"content\\\":\\\"段\\\"}]\"}")
                                               << "段";
        QTest::newRow("nothing") << messageShareTextParsed(R"({"segments":[{"type":"video","url":"x"}]})")
                                 << "";
    }
    void speakableText() {
        QFETCH(Json, message);
        QFETCH(QString, spoken);
        QCOMPARE(message_share::speakableText(messageItemFrom(message)), spoken);
    }

    // Copying keeps its frame: brackets and line break stay even when title or content is empty.
    void copyText_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<QString>("copied");
        QTest::newRow("both") << messageShareTextParsed(R"({"title":"账单","content":"正文"})")
                              << "[账单]\n正文";
        QTest::newRow("segments are not copied")
            << messageShareTextParsed(
                   R"({"title":"提醒","content":"","segments":[{"type":"text","content":"段"}]})")
            << "[提醒]\n";
        QTest::newRow("neither") << messageShareTextParsed("{}") << "[]\n";
    }
    void copyText() {
        QFETCH(Json, message);
        QFETCH(QString, copied);
        QCOMPARE(message_share::copyText(messageItemFrom(message)), copied);
    }

    // The heading shows a count with three messages but not with one, and a blank title or content
    // loses its line. The content is trimmed, but a title that is not blank keeps its spaces, as
    // in 【 账单 】.
    void buildShareText_data() {
        QTest::addColumn<QList<Json>>("messages");
        QTest::addColumn<QString>("text");
        QTest::newRow("one message") << QList<Json>{messageShareTextParsed(
                                            R"({"title":" 账单 ","content":" 正文 "})")}
                                     << "📋 消息分享\n---\n【 账单 】\n正文\n\n---\n由「青禾簿」推送\n";
        QTest::newRow("three messages")
            << QList<Json>{messageShareTextParsed(R"({"title":"一","content":"甲"})"),
                           messageShareTextParsed(R"({"title":" ","content":"乙"})"),
                           messageShareTextParsed(R"({"title":"三","content":"  "})")}
            << "📋 消息分享（3条）\n---\n【一】\n甲\n\n乙\n\n【三】\n\n---\n由「青禾簿」推送\n";
        // Once segments are present the content is not used, even if none of them yields text, so
        // just the title remains.
        QTest::newRow("segments without text")
            << QList<Json>{messageShareTextParsed(
                   R"({"title":"图","content":"正文","segments":[{"type":"image","url":"x"},{"content":"无类型"}]})")}
            << "📋 消息分享\n---\n【图】\n\n---\n由「青禾簿」推送\n";
        QTest::newRow("text segments")
            << QList<Json>{messageShareTextParsed(
                   R"({"content":"不用","segments":[{"type":"text","content":" 一 "},{"type":"text","content":" "},)"
                   R"({"type":"text","content":"二"}]})")}
            << "📋 消息分享\n---\n一\n二\n\n---\n由「青禾簿」推送\n";
    }
    void buildShareText() {
        QFETCH(QList<Json>, messages);
        QFETCH(QString, text);
        QList<MessageItem> items;
        for (const Json& message : messages) items << messageItemFrom(message);
        QCOMPARE(message_share::buildShareText(items), text);
    }

    void chatTexts() {
        // One message: no line break at the end; media as their words.
        QCOMPARE(message_share::csSingleShareText(chat(u"user"_qs, u"text"_qs, u"你好"_qs)),
                 u"🧑 我:\n你好\n\n---\n由「青禾簿」人工客服提供"_qs);
        QCOMPARE(message_share::csSingleShareText(chat(u"service"_qs, u"voice"_qs, QString())),
                 u"🎧 人工客服:\n[语音消息]\n\n---\n由「青禾簿」人工客服提供"_qs);
        // Media messages show a fixed word for their type whatever their content, here an empty
        // string and a single space.
        const QList<CsChatMessage> messages{chat(u"user"_qs, u"image"_qs, QString()),
                                            chat(u"service"_qs, u"video"_qs, u" "_qs),
                                            chat(u"service"_qs, u"text"_qs, u"一\n二"_qs)};
        QCOMPARE(message_share::csSelectedShareText(messages),
                 u"📋 人工客服对话分享（3条）\n---\n🧑 我:\n[图片消息]\n\n🎧 "
                 u"人工客服:\n[视频消息]\n\n🎧 "
                 u"人工客服:\n一\n二\n\n---\n"
                 u"由「青禾簿」人工客服提供\n"_qs);
        // A conversation of a single message has no count in its heading but, unlike the single
        // share, ends with a line break.
        QCOMPARE(message_share::csConversationShareText({chat(u"service"_qs, u"text"_qs, u"在"_qs)}),
                 u"📋 人工客服对话分享\n---\n🎧 人工客服:\n在\n\n---\n由「青禾簿」人工客服提供\n"_qs);
    }
};

MOSS_TEST(TestMessageShareText, unit)

#include "test_message_share_text.moc"
