#include "core/ai_chat/ai_recognize_batch.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Grouping saved records by their source picture, and the picture the confirm table shows.
class TestAiRecognizeBatch : public QObject {
    Q_OBJECT

private slots:
    void grouping() {
        const auto groups = acctGroupRecordIdsBySourceAttachment({
            {u"/b.png"_s, 3},
            {u" /a.png "_s, 4},
            {u""_s, 5},        // typed text: no picture
            {u"/b.png"_s, 0},  // no id
            {u"/b.png"_s, -1},
            {u"/a.png"_s, 6},
            {u"/b.png"_s, 7},
        });
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).first, u"/b.png"_s);
        QCOMPARE(groups.at(0).second, (QList<qint64>{3, 7}));
        QCOMPARE(groups.at(1).first, u"/a.png"_s);
        QCOMPARE(groups.at(1).second, (QList<qint64>{4, 6}));
        QVERIFY(acctGroupRecordIdsBySourceAttachment({}).isEmpty());
    }

    void firstAttachmentPath() {
        RecognizedInfo typed;
        RecognizedInfo blank;
        blank.sourceAttachmentPath = u"  "_s;
        RecognizedInfo shot;
        shot.sourceAttachmentPath = u" /p/shot.png "_s;
        RecognizedInfo later;
        later.sourceAttachmentPath = u"/p/later.png"_s;
        QCOMPARE(aiFirstAttachmentPathOf({typed, blank, shot, later}),
                 std::optional<QString>(u"/p/shot.png"_s));
        QCOMPARE(aiFirstAttachmentPathOf({typed, blank}), std::nullopt);
        QCOMPARE(aiFirstAttachmentPathOf({}), std::nullopt);
    }
};

MOSS_TEST(TestAiRecognizeBatch, unit)
#include "test_ai_recognize_batch.moc"
