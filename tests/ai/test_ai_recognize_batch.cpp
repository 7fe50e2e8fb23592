/*
 * Pins down how saved record ids are grouped by picture, how a recognise reply becomes rows, and
 * which texts the assistant shows before and after saving. The reply tests build JSON with item()
 * and reply(), pass it through aiReadRecognizeReply and hand the resulting rows to
 * aiRecognizedChatText. A refusal comes back as a value with its code and message, while a reply
 * of the wrong shape throws FormatError. The tests share no state, so their order does not matter.
 */
#include "core/ai/chat/ai_recognize_batch.h"
#include "support/test_registry.h"

#include "base/app_error.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Grouping saved records by their source picture, and the picture the confirm table shows.
class TestAiRecognizeBatch : public QObject {
    Q_OBJECT

private slots:
    void grouping() {
        // Groups follow the first appearance of a path, not its sort order, so /b.png comes first.
        // Paths are trimmed before they are matched, which puts 4 and 6 in one group.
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
        // With no usable path the result is nullopt, not an empty string, so callers can test for
        // a picture directly.
        QCOMPARE(aiFirstAttachmentPathOf({typed, blank}), std::nullopt);
        QCOMPARE(aiFirstAttachmentPathOf({}), std::nullopt);
    }
};

// A recognise reply turned into rows and the assistant's text.
class TestAiRecognizeReply : public QObject {
    Q_OBJECT

    static Json item(const char* category, Json amount, const char* description = "", Json expense = true) {
        Json i = Json::object();
        i["category"] = category;
        i["amount"] = std::move(amount);
        i["description"] = description;
        // A null expense leaves the key out, which the reader treats differently from an explicit
        // false.
        if (!expense.is_null()) i["is_expense"] = std::move(expense);
        i["record_date"] = "2026-02-03";
        i["record_time"] = "09:05";
        // The blanks around the name and the numeric category_business below are deliberate:
        // oneRow expects the first trimmed and the second read as text.
        i["attachment_name"] = " 全家便利店 ";
        i["category_private"] = "购物";
        i["category_business"] = 12;
        return i;
    }
    static Json reply(Json items, bool isAi = false) {
        Json data = Json::object();
        data["items"] = std::move(items);
        data["is_ai"] = isAi;
        return Json{{"code", 1000}, {"message", "ok"}, {"data", std::move(data)}};
    }

private slots:
    void oneRow() {
        const AiRecognizeReply r =
            aiReadRecognizeReply(reply(Json::array({item("购物", 36.5)})), u"/p/a.png"_s);
        QCOMPARE(r.code, 1000);
        QCOMPARE(r.rows.size(), 1);
        const RecognizedInfo& row = r.rows.first();
        QCOMPARE(row.category, u"购物"_s);
        QCOMPARE(row.amount, 36.5);
        QCOMPARE(row.date, u"2026-02-03"_s);
        QCOMPARE(row.sourceAttachmentPath, std::optional<QString>(u"/p/a.png"_s));
        QCOMPARE(row.attachmentName, u"全家便利店"_s);
        QCOMPARE(row.sourceKind, std::optional(AiPendingKind::image));
        // Any value, as text.
        QCOMPARE(row.categoryBusiness, u"12"_s);
        // The fixture carries no request id, so a non-empty one shows that the reader fills it in
        // itself.
        QVERIFY(!row.clientRequestId.isEmpty());
        // An empty description reads "无".
        QCOMPARE(aiRecognizedChatText(r.rows),
                 u"识别到一笔支出：\n类别：购物\n金额：¥36.50\n备注：无\n\n请在弹窗中确认记账。\n"_s);
    }

    void severalRowsWithAZeroAmount() {
        const AiRecognizeReply r = aiReadRecognizeReply(
            reply(Json::array({item("餐饮", 12, "午饭"), item("交通", 0), item("工资", 5000, "", false)}),
                  true),
            u"/p/a.png"_s);
        // The zero amount drops 交通, and the text is built from what is left: it counts 2 and
        // numbers the rows 1 and 2 without a gap. In this list form an empty description loses its
        // brackets instead of reading 无.
        QCOMPARE(r.rows.size(), 2);
        QVERIFY(r.isAi);
        QCOMPARE(
            aiRecognizedChatText(r.rows),
            u"识别到2笔消费：\n\n1. 支出 餐饮 ¥12.00（午饭）\n2. 收入 工资 ¥5000.00\n\n请在弹窗中确认记账。\n"_s);
    }

    void missingMembersTakeTheirDefaults() {
        Json bare = Json::object();
        bare["category"] = "餐饮";
        bare["amount"] = 8;
        const AiRecognizeReply r = aiReadRecognizeReply(reply(Json::array({bare, item("", 5)})), u"/p"_s);
        QCOMPARE(r.rows.size(), 1);  // the blank category is dropped
        QVERIFY(r.rows.first().isExpense);
        // QString equality treats null and empty alike, so this accepts either.
        QCOMPARE(r.rows.first().description, QString());
        QVERIFY(!r.isAi);
    }

    void refusalCarriesItsMessage() {
        // A code other than 1000 needs no data member: the reader returns the trimmed message and
        // no rows instead of throwing.
        const AiRecognizeReply r =
            aiReadRecognizeReply(Json{{"code", 3402}, {"message", " 图片识别失败，请重试 "}}, u"/p"_s);
        QCOMPARE(r.code, 3402);
        QCOMPARE(r.message, u"图片识别失败，请重试"_s);
        QVERIFY(r.rows.isEmpty());
    }

    void malformedRepliesFail_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not an object") << QByteArray("[1]");
        QTest::newRow("data a list") << QByteArray(R"({"code":1000,"data":[]})");
        QTest::newRow("items an object") << QByteArray(R"({"code":1000,"data":{"items":{}}})");
        QTest::newRow("item a number") << QByteArray(R"({"code":1000,"data":{"items":[3]}})");
        QTest::newRow("category a number")
            << QByteArray(R"({"code":1000,"data":{"items":[{"category":5,"amount":3}]}})");
        QTest::newRow("amount a text")
            << QByteArray(R"({"code":1000,"data":{"items":[{"category":"a","amount":"3"}]}})");
        // One bad item fails the whole reply; the good item before it is not returned as a partial
        // result.
        QTest::newRow("is_expense a text, after a good item") << QByteArray(
            R"({"code":1000,"data":{"items":[{"category":"a","amount":3},{"category":"b","amount":3,"is_expense":"no"}]}})");
    }
    void malformedRepliesFail() {
        QFETCH(QByteArray, body);
        // The bodies are all well-formed JSON, so it is the shape that raises the error and not
        // the parser.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 aiReadRecognizeReply(json::parse(body).value_or(Json()), u"/p"_s));
    }

    void saveResultTexts() {
        // With nothing saved the per-record lines are left out and only the general failure text
        // remains.
        QCOMPARE(aiSaveResultText(0, {u"❌ 餐饮 记账失败"_s}, 0, {}), u"❌ 记账失败，请重试"_s);
        // The count comes from the first argument, not from the number of lines: two lines are
        // listed but 1 is reported.
        QCOMPARE(aiSaveResultText(1, {u"✅ 支出 ¥12.00（餐饮）"_s, u"❌ 交通 记账失败"_s}, 0, {}),
                 u"✅ 记账成功！已记录 1 笔\n✅ 支出 ¥12.00（餐饮）\n❌ 交通 记账失败\n"_s);
        // A draft count above zero adds the closing paragraph, which names the period passed as
        // the last argument.
        QCOMPARE(
            aiSaveResultText(2, {u"a"_s, u"b"_s}, 2, u"2024 年 5 月"_s),
            u"✅ 记账成功！已记录 2 笔\na\nb\n\n\n📒 已生成 2 张凭证草稿（所属期 2024 年 5 月）：请在「记账凭证」页把期间切到该月查看（草稿按流水日期归月，默认打开的是当前月）。"_s);
    }
};

// Both classes declare Q_OBJECT in a .cpp file, so the generated .moc has to be included after
// them.
MOSS_TEST(TestAiRecognizeBatch, unit)
MOSS_TEST(TestAiRecognizeReply, unit)
#include "test_ai_recognize_batch.moc"
