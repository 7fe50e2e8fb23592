/*
 * Checks the plain message record without a page or a service: what a message holds when only its
 * text and role are given, and how its id behaves when it is copied or made again.
 */
#include "core/ai/content/ai_chat_message.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The conversation's message record: its defaults, and an identity that copies keep and new
// messages never repeat.
class TestAiChatMessage : public QObject {
    Q_OBJECT

private slots:
    void defaultsAndIdentity() {
        const AiChatMessage first(u"昨天午饭 35"_s, u"user"_s);
        QCOMPARE(first.role, u"user"_s);
        QVERIFY(first.blocks.isEmpty());
        QVERIFY(!first.failed && !first.pending && !first.imageRetry && !first.isAi);
        QCOMPARE(first.audioDuration, 0);
        QVERIFY(!first.transcript && !first.imagePath && !first.audioPath);
        // A message made without a time gets a valid one by itself.
        QVERIFY(first.time.isValid());
        const AiChatMessage copy = first;
        QCOMPARE(copy.id, first.id);
        // Equal text and role do not make equal messages; only a copy shares the id.
        const AiChatMessage same(u"昨天午饭 35"_s, u"user"_s);
        QVERIFY(same.id != first.id);
        // A time given in the options is kept as it is.
        const QDateTime at(QDate(2026, 3, 9), QTime(12, 0));
        const AiChatMessage reply(u""_s, u"assistant"_s, {.time = at, .isAi = true});
        QCOMPARE(reply.time, at);
        QVERIFY(reply.isAi);
    }
};

MOSS_TEST(TestAiChatMessage, unit)
#include "test_ai_chat_message.moc"
