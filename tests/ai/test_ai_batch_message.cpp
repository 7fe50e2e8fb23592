/*
 * Covers the pure functions around a batch, with no service or chat: building the request body,
 * turning answer objects into entries, pairing result lists with the sent items, and making texts,
 * rows and failure notices from them. Data flows in that order in the tests too, as parsed JSON
 * goes through acctParseBatchItemResults and the entries it yields go on to the record and row
 * functions. Two kinds of bad input are kept apart: odd shapes are tolerated and skipped, while
 * certain wrong value types throw FormatError.
 */
#include "base/app_error.h"
#include "core/ai/chat/ai_batch_message.h"
#include "support/json_metatype.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The batch's body, its answer entries and the texts and rows the chat makes of them.
class TestAiBatchMessage : public QObject {
    Q_OBJECT

    static AiBatchMessage text(const QString& id, const QString& t) {
        // The values are positional: id, kind, text, recognised lines, file path and seconds. A
        // change in the struct's field order would have to be followed here.
        return {id, AiPendingKind::text, t, {}, {}, 0};
    }
    static AiBatchMessage voice(const QString& id, const QString& t, const QString& path, int seconds) {
        return {id, AiPendingKind::voice, t, {}, path, seconds};
    }
    // Dereferences the parse result unchecked, so it may be given nothing but valid JSON literals.
    static Json parsed(const char* text) { return *json::parse(QByteArray(text)); }

private slots:
    void requestBodyKeepsItsOrderAndSendsNoPaths() {
        const Json body = acctBatchRequestBody(
            u"私人"_s, u"personal"_s,
            {text(u"m1"_s, u"早餐 12"_s), voice(u"m2"_s, u"打车 28"_s, u"/tmp/voice_1.wav"_s, 3)},
            u"13800000001"_s);
        // The dumped text is compared, so key order counts as well as values. The voice item goes
        // as voice_text, and neither its path nor its 3 seconds may appear.
        QCOMPARE(
            json::dump(body),
            uR"({"phone":"13800000001","ledger":"私人","ledger_type":"personal","items":[)"
            uR"({"id":"m1","type":"text","text":"早餐 12"},{"id":"m2","type":"voice_text","text":"打车 28"}]})"_s);
        AiBatchMessage picture{u"m1"_s, AiPendingKind::image, u"a\nb"_s, {u"a"_s, u"b"_s}, u"/p.png"_s, 0};
        // A picture adds its lines beside the joined text. The last argument, 42, appears as
        // ledger_id at the end; in the call above it was left out and the key is absent.
        QCOMPARE(json::dump(acctBatchRequestBody(u"家店"_s, u"business"_s, {picture}, u"1"_s, 42)),
                 uR"({"phone":"1","ledger":"家店","ledger_type":"business","items":[)"
                 uR"({"id":"m1","type":"image_text","text":"a\nb","lines":["a","b"]}],"ledger_id":42})"_s);
    }

    void entryOf_data() {
        QTest::addColumn<Json>("object");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // Without a kind, a category that is not blank plus an amount that is not null make an
        // entry a record.
        QTest::newRow("no kind, record shape")
            << parsed(R"({"category":"餐饮","amount":12})") << u"record"_s << u""_s;
        // The kind is trimmed and lowercased before it is compared, and a stated kind needs no
        // category or amount.
        QTest::newRow("kind any case, blanks") << parsed(R"({"kind":" Record "})") << u"record"_s << u""_s;
        QTest::newRow("blank category is no record")
            << parsed(R"({"category":"  ","amount":12,"reply":"r"})") << u"reply"_s << u"r"_s;
        QTest::newRow("null amount is no record")
            << parsed(R"({"category":"餐饮","amount":null})") << u"reply"_s << u""_s;
        // Neither kind nor record fields: a message by itself marks an error.
        QTest::newRow("message alone") << parsed(R"({"message":"x"})") << u"error"_s << u"x"_s;
        // An absent message is filled with a default text here; a message that is present but
        // blank is left for later steps to deal with.
        QTest::newRow("ERROR without message")
            << parsed(R"({"kind":"ERROR"})") << u"error"_s << u"这条消息处理失败，请单独重发"_s;
        // An unknown kind falls back to a reply, so its text still reaches the chat.
        QTest::newRow("unknown kind is a reply")
            << parsed(R"({"kind":"note","reply":"hi"})") << u"reply"_s << u"hi"_s;
        QTest::newRow("reply keeps a message aside")
            << parsed(R"({"kind":"reply","reply":"r","message":"m"})") << u"reply"_s << u"r"_s;
        // A stated kind is decided on first; the message would make it an error only if no kind
        // were given.
        QTest::newRow("record kind wins over message")
            << parsed(R"({"kind":"record","message":"m"})") << u"record"_s << u""_s;
    }
    void entryOf() {
        QFETCH(Json, object);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        const AiBatchEntry e = aiBatchEntryOf(object);
        QCOMPARE(e.kind, kind);
        // The expected text column stands for the message of an error and for the reply of the
        // other kinds, where it is empty for records.
        QCOMPARE(kind == u"error" ? e.message : e.reply, text);
        // A record keeps its whole JSON object, from which the text and the rows are made later.
        if (kind == u"record") QCOMPARE(e.record, object);
    }

    void blocksKeepOnlyObjectsAndAWrongTypeFails() {
        const AiBatchEntry e =
            aiBatchEntryOf(parsed(R"({"reply":"r","blocks":[{"type":"text"},3,"x",{"a":1}]})"));
        // Of the four elements the number and the string are dropped, which leaves two objects.
        QCOMPARE(e.blocks.size(), size_t(2));
        QVERIFY(aiBatchEntryOf(parsed(R"({"reply":"r","blocks":null})")).blocks.empty());
        // Null counts as no blocks, but a string in place of the list is refused.
        QVERIFY_THROWS_EXCEPTION(FormatError, aiBatchEntryOf(parsed(R"({"reply":"r","blocks":"x"})")));
    }

    void resultsPairByPosition_data() {
        QTest::addColumn<Json>("results");
        QTest::addColumn<QList<int>>("counts");
        // Three items are sent in each case. One that has no list of its own gets no entries, so
        // the counts stay three long.
        QTest::newRow("shorter") << parsed(R"([[{"reply":"a"}]])") << QList<int>{1, 0, 0};
        // The fourth list has no item to belong to and is dropped; its entry must not slide to
        // another item.
        QTest::newRow("longer") << parsed(R"([[],[{"reply":"a"},{"reply":"b"}],[],[{"reply":"x"}]])")
                                << QList<int>{0, 2, 0};
        // An object keyed by item id is not looked into: pairing goes by position, not by id.
        QTest::newRow("not a list") << parsed(R"({"m1":[]})") << QList<int>{0, 0, 0};
        // A bad element uses up its position, so the third list still belongs to the third item.
        QTest::newRow("element not a list")
            << parsed(R"([{"reply":"a"},null,[{"reply":"c"}]])") << QList<int>{0, 0, 1};
        QTest::newRow("non-objects skipped")
            << parsed(R"([[1,"x",{"reply":"a"},[]]])") << QList<int>{1, 0, 0};
    }
    void resultsPairByPosition() {
        QFETCH(Json, results);
        QFETCH(QList<int>, counts);
        const QList<AiBatchMessage> sent{text(u"m1"_s, u"a"_s), text(u"m2"_s, u"b"_s), text(u"m3"_s, u"c"_s)};
        const QList<AiBatchItemResult> parsedResults = acctParseBatchItemResults(results, sent);
        QList<int> got;
        for (const AiBatchItemResult& r : parsedResults) got << int(r.entries.size());
        QCOMPARE(got, counts);
    }

    void itemGetters() {
        const QList<AiBatchItemResult> results = acctParseBatchItemResults(
            parsed(
                R"([[{"kind":"reply","reply":"一"},{"kind":"reply","reply":"  "},{"category":"餐饮","amount":1},
                        {"kind":"error","message":" "},{"kind":"error","message":" 坏了 "}],
                       [{"kind":"reply","reply":"一"},{"kind":"reply","reply":"二"}]])"),
            {text(u"m1"_s, u"a"_s), text(u"m2"_s, u"b"_s)});
        // The blank second reply is skipped, or the text would end in an empty paragraph.
        QCOMPARE(results[0].replyText(), u"一"_s);
        QCOMPARE(results[0].records().size(), 1);
        QVERIFY(results[0].isError());
        // The first error's message is blank, so the next one is taken, with its spaces kept.
        QCOMPARE(results[0].errorMessage(), u" 坏了 "_s);
        // Several replies of one item are joined with an empty line between them.
        QCOMPARE(results[1].replyText(), u"一\n\n二"_s);
        QVERIFY(!results[1].isError());
        QCOMPARE(results[1].errorMessage(), QString());
    }

    void recordTextAndRows() {
        const AiBatchMessage item = voice(u"m2"_s, u" 早餐12 "_s, u"/v/voice_1.wav"_s, 3);
        const QList<AiBatchItemResult> results = acctParseBatchItemResults(
            parsed(
                R"([[{"kind":"record","category":"餐饮","amount":12,"is_expense":"false","description":"早餐",
                         "record_date":"2026-12-14","record_time":"08:00","attachment_name":" a ",
                         "category_private":" 餐饮 ","category_business":"业务招待"},
                        {"kind":"record","category":"工资","amount":2.675,"is_expense":false,"description":""},
                        {"kind":"record","category":"交通","amount":0},
                        {"kind":"record","category":"","amount":5},
                        {"kind":"record","category":"购物","amount":null}]])"),
            {item});
        const QList<AiBatchEntry> records = results[0].records();
        // The text lists all five records, even those that make no row. The double nearest 2.675
        // lies slightly below it, so plain rounding of its binary value would show 2.67; 2.68 is
        // required. An empty description leaves out the brackets, and a null amount shows as 0.00.
        QCOMPARE(aiBatchRecordText(records),
                 u"识别到 5 笔：\n1. 支出 餐饮 ¥12.00（早餐）\n2. 收入 工资 ¥2.68\n3. 支出 交通 ¥0.00\n"
                 "4. 支出  ¥5.00\n5. 支出 购物 ¥0.00\n\n请在弹窗中确认记账。"_s);
        const QList<RecognizedInfo> rows = aiBatchRecognizedRows(records, item);
        // Three of the five drop out: the zero amount, the empty category and the null amount. The
        // meal and the salary remain.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].category, u"餐饮"_s);
        QCOMPARE(rows[0].amount, 12.0);
        QVERIFY(rows[0].isExpense);  // "false" as text is no JSON false
        QCOMPARE(rows[0].date, u"2026-12-14"_s);
        QCOMPARE(rows[0].time, u"08:00"_s);
        QCOMPARE(rows[0].sourceAttachmentPath, std::optional<QString>(u"/v/voice_1.wav"_s));
        // The attachment name, the source text and the private category are trimmed on their way
        // into the row.
        QCOMPARE(rows[0].attachmentName, u"a"_s);
        QCOMPARE(rows[0].sourceKind, std::optional(AiPendingKind::voice));
        QCOMPARE(rows[0].sourceText, u"早餐12"_s);
        QCOMPARE(rows[0].categoryPrivate, u"餐饮"_s);
        QCOMPARE(rows[0].categoryBusiness, u"业务招待"_s);
        QVERIFY(!rows[1].isExpense);
        QVERIFY(rows[0].clientRequestId.startsWith(u"rec-"_s));
        // Rows of one batch must not share a request id, or they could not be told apart by it.
        QVERIFY(rows[0].clientRequestId != rows[1].clientRequestId);
        // A text item's rows have no source file.
        QCOMPARE(aiBatchRecognizedRows(records, text(u"m1"_s, u"x"_s))[0].sourceAttachmentPath,
                 std::optional<QString>(QString()));
    }

    void anAmountOfAnotherTypeFailsTheBatch() {
        const QList<AiBatchItemResult> results = acctParseBatchItemResults(
            parsed(R"([[{"kind":"record","category":"餐饮","amount":"12"}]])"), {text(u"m1"_s, u"a"_s)});
        // Parsing lets the text "12" through as the entry's raw object; the error comes when the
        // amount is read for the text.
        QVERIFY_THROWS_EXCEPTION(FormatError, aiBatchRecordText(results[0].records()));
    }

    void failureTexts() {
        AiBatchItemResult silent;
        silent.entries << aiBatchEntryOf(parsed(R"({"kind":"error","message":"  "})"));
        AiBatchItemResult told;
        told.entries << aiBatchEntryOf(parsed(R"({"message":"没看懂「x」，请换个说法"})"));
        // The number is the item's place counted from 1, used when an error has a blank message.
        QCOMPARE(aiBatchFailureText(silent, 2), u"第 2 条消息处理失败"_s);
        QCOMPARE(aiBatchFailureText(told, 1), u"没看懂「x」，请换个说法"_s);
        QCOMPARE(aiBatchFailureToast({}), std::nullopt);
        QCOMPARE(aiBatchFailureToast({u"第 2 条消息处理失败"_s}), std::optional(u"第 2 条消息处理失败"_s));
        // One failure is shown in its own words; from two on, a count replaces the separate texts.
        QCOMPARE(aiBatchFailureToast({u"a"_s, u"b"_s}),
                 std::optional(u"有 2 条消息没有处理成功，可单独重发"_s));
        // The service's own message comes first, trimmed. A blank one with the code 999999 gives
        // the general sentence.
        QCOMPARE(aiBatchRefusalText(3507, u"  账本不存在  "_s), u"账本不存在"_s);
        QCOMPARE(aiBatchRefusalText(999999, u" "_s), u"这批消息处理失败，请稍后重试"_s);
        QVERIFY(!aiBatchRefusalText(3507, QString()).isEmpty());
        // This code has a text of its own for a missing message, distinct from the general one.
        QVERIFY(aiBatchRefusalText(3507, QString()) != kAiBatchFailedText);
    }
};

MOSS_TEST(TestAiBatchMessage, unit)
#include "test_ai_batch_message.moc"
