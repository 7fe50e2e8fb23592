/*
 * Feeds small JSON replies to the functions that turn the mapping service's answers into values
 * and Chinese hints, and compares the results. The early tests fix the building blocks: the AI
 * mark, the decoding and shortening of a legal basis, and the status of a reply. The hint tests
 * rest on those, since the bracketed part of a hint shows the shortened basis, and addReading()
 * checks the combined result of hint, questions, AI mark and handled flag. No state is shared, so
 * the tests can run in any order.
 */
#include "core/acct/mapping/acct_mapping_view.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

Json acctMappingViewJ(const char* text) {
    return Json::parse(text);
}

}  // namespace

// Reading the service's mapping replies for the user: statuses, questions, basis short forms and
// the hints after a category was added.
class TestAcctMappingView : public QObject {
    Q_OBJECT

private slots:
    // Two things must hold together: the mark is true, 1 or the text "1", and the source reads
    // "ai" once trimmed and lower-cased.
    void mappingIsAi_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("isAi");
        QTest::newRow("true and ai") << R"({"is_ai":true,"ai_source":"ai"})" << true;
        QTest::newRow("1 and upper-case source with blanks") << R"({"is_ai":1,"ai_source":" AI "})" << true;
        QTest::newRow("text 1") << R"({"is_ai":"1","ai_source":"ai"})" << true;
        QTest::newRow("rules are not AI work") << R"({"is_ai":false,"ai_source":"rules"})" << false;
        QTest::newRow("marked but from the rules") << R"({"is_ai":1,"ai_source":"rules"})" << false;
        // Of the text marks tried here "1" counts and "true" does not, so the mark is not a
        // general truth test.
        QTest::newRow("text true is not a mark") << R"({"is_ai":"true","ai_source":"ai"})" << false;
        QTest::newRow("0") << R"({"is_ai":0,"ai_source":"ai"})" << false;
        QTest::newRow("no source") << R"({"is_ai":true})" << false;
    }
    void mappingIsAi() {
        QFETCH(QString, row);
        QFETCH(bool, isAi);
        QCOMPARE(acctMappingIsAi(Json::parse(row.toStdString())), isAi);
    }

    // A basis arrives in three shapes: a JSON array, a text that itself holds a JSON array, or one
    // plain citation. Each has to end as a list without blank entries.
    void decodeBasis_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("basis");
        QTest::newRow("absent") << "null" << QStringList();
        QTest::newRow("array, blanks trimmed, empty dropped")
            << R"([" 甲 ", "", "乙"])" << QStringList({"甲", "乙"});
        // The value is JSON text inside a JSON string. The test's parse yields the string ["甲",
        // "", "乙"], which the decoder must parse once more before dropping the empty element.
        QTest::newRow("JSON text of an array with an empty element")
            << "\"[\\\"甲\\\", \\\"\\\", \\\"乙\\\"]\"" << QStringList({"甲", "乙"});
        QTest::newRow("not JSON") << R"(" 《个体工商户会计制度》 ")" << QStringList({"《个体工商户会计制度》"});
        // The text parses as JSON but holds no array, so it is kept whole as a single citation.
        QTest::newRow("JSON text of an object") << "\"{\\\"a\\\":1}\"" << QStringList({R"({"a":1})"});
        QTest::newRow("empty array") << "[]" << QStringList();
        // An encoded empty array means no basis at all; keeping the text would show "[]" as if it
        // were a citation.
        QTest::newRow("JSON text of an empty array") << R"("[]")" << QStringList();
        QTest::newRow("blank text") << R"("  ")" << QStringList();
    }
    void decodeBasis() {
        QFETCH(QString, value);
        QFETCH(QStringList, basis);
        QCOMPARE(acctDecodeBasis(Json::parse(value.toStdString())), basis);
    }

    void basisShortForms_data() {
        QTest::addColumn<QString>("citation");
        QTest::addColumn<QString>("shortForm");
        // The title and its number shrink to "35号令", and the article with its bracketed item
        // follows as written.
        QTest::newRow("income tax order 35, article and item")
            << "《个体工商户个人所得税计税办法》（国家税务总局令第35号）第十四条（二）"
            << "35号令第十四条（二）";
        QTest::newRow("income tax without a number still 35") << "个体工商户个人所得税计税办法第十四条"
                                                              << "35号令第十四条";
        // The blank between title and article disappears, while the ASCII brackets are kept and
        // not turned into full-width ones.
        QTest::newRow("article with an item in ASCII brackets") << "个人所得税计税办法 第二十二条(三)"
                                                                << "35号令第二十二条(三)";
        QTest::newRow("book-keeping rules without number or article") << "个体工商户建账管理暂行办法"
                                                                      << "17号令";
        QTest::newRow("book-keeping rules with its item")
            << "个体工商户建账管理暂行办法（第17号）第九条第二项"
            << "17号令第九条第二项";
        QTest::newRow("accounting system without a number") << "个体工商户会计制度"
                                                            << "财会字〔1997〕19号";
        // For this title the parts are joined with blanks, unlike the two orders above, where the
        // article follows directly.
        QTest::newRow("accounting system with subject and part")
            << "个体工商户会计制度（财会字〔1997〕19号）第504号科目 第二部分(三)"
            << "财会字〔1997〕19号 第504号科目 第二部分(三)";
        // A title without a short form of its own is only limited in length. Exactly 24 characters
        // pass unchanged, and 30 become 24 plus the ellipsis, 25 in all.
        QTest::newRow("24 characters stay whole") << QString(24, QChar(u'规')) << QString(24, QChar(u'规'));
        QTest::newRow("30 characters are cut to 24 and …")
            << QString(30, QChar(u'规')) << QString(24, QChar(u'规')) + QStringLiteral("…");
        QTest::newRow("blank") << "   "
                               << "";
    }
    void basisShortForms() {
        QFETCH(QString, citation);
        QFETCH(QString, shortForm);
        QCOMPARE(acctBasisShort(citation), shortForm);
    }

    void basisShortLists() {
        // Two citations with one short form give it once.
        QCOMPARE(
            acctBasisShortList(acctMappingViewJ(R"(["个体工商户会计制度", "个体工商户会计制度 附录"])"), 2),
            QStringLiteral("财会字〔1997〕19号"));
        // At most `max`, joined with "；".
        QCOMPARE(acctBasisShortList(acctMappingViewJ(R"(["甲规定", "乙规定", "丙规定"])"), 2),
                 QStringLiteral("甲规定；乙规定"));
        // Blank citations are dropped before joining, so no stray "；" appears. This call also
        // relies on the default for the maximum.
        QCOMPARE(acctBasisShortList(acctMappingViewJ(R"(["", "  ", "乙规定"])")), QStringLiteral("乙规定"));
        QCOMPARE(acctBasisShortList(Json()), QString());
        QCOMPARE(acctBasisShortList(acctMappingViewJ("[]")), QString());
        // One citation given as text.
        QCOMPARE(acctBasisShortList(acctMappingViewJ(R"("个体工商户建账管理暂行办法")")),
                 QStringLiteral("17号令"));
    }

    // The status is trimmed and lower-cased, with hyphens turned into underscores: "
    // NEED-MORE-INFO " becomes "need_more_info".
    void statuses_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("handled");
        QTest::newRow("capitals and hyphens")
            << QByteArray(R"({"status":" NEED-MORE-INFO "})") << "need_more_info" << false;
        QTest::newRow("only the source") << QByteArray(R"({"acct_mapping_source":"seed"})") << "seed" << true;
        // A null status must count as absent; otherwise it would hide the source that says what
        // the service did.
        QTest::newRow("null status falls back to the source")
            << QByteArray(R"({"status":null,"acct_mapping_source":" Book_AI "})") << "book_ai" << true;
        QTest::newRow("status wins over the source")
            << QByteArray(R"({"status":"ai","acct_mapping_source":"x"})") << "ai" << false;
        QTest::newRow("unknown source is not handled")
            << QByteArray(R"({"acct_mapping_source":"manual"})") << "manual" << false;
        QTest::newRow("none counts as handled")
            << QByteArray(R"({"acct_mapping_source":"NONE"})") << "none" << true;
        QTest::newRow("nothing") << QByteArray("{}") << "" << false;
    }
    void statuses() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(bool, handled);
        const Json data = Json::parse(reply.toStdString());
        QCOMPARE(acctMappingStatusOf(data), status);
        QCOMPARE(acctMappingHandledByServer(data), handled);
    }

    // A question without a key is named after its place, counted from 1. In the second reply
    // "junk" is 1 and the blank question is 3, so "金额？" becomes "q4". Its neighbour's options " 自用
    // ", "自用", "" and 3 shrink to "自用" and "3".
    void questionsAreExtracted() {
        // An empty top-level list gives way to the mapping's own.
        QCOMPARE(acctExtractQuestions(acctMappingViewJ(R"({"questions":[],"acct_mapping":{"questions":[
                     {"key":"a","question":"用途？"},{"question":"是否开票？","options":["是","否"]}]}})")),
                 acctMappingViewJ(R"([{"key":"a","question":"用途？","options":[],"reason":""},
                       {"key":"q2","question":"是否开票？","options":["是","否"],"reason":""}])"));
        // Every element counts for the place; blanks, repeats and empty questions go.
        QCOMPARE(
            acctExtractQuestions(acctMappingViewJ(R"({"questions":["junk",
                     {"key":" use ","question":" 用途？ ","options":[" 自用 ","自用","",3],"reason":" 区分费用 "},
                     {"question":"  "},
                     {"key":null,"question":"金额？"}]})")),
            acctMappingViewJ(R"([{"key":"use","question":"用途？","options":["自用","3"],"reason":"区分费用"},
                       {"key":"q4","question":"金额？","options":[],"reason":""}])"));
        // A "questions" value that is plain text is not taken as a single question; the result is
        // an empty array.
        QCOMPARE(acctExtractQuestions(acctMappingViewJ(R"({"questions":"问题"})")), acctMappingViewJ("[]"));
    }

    // The dialog's typed questions and answers from what the suggestion reply asks and what the
    // next request carries; an answer list goes back to the wire unchanged.
    void clarificationsTravelTyped() {
        // The typed list is built from the output of acctExtractQuestions, so trimming and the
        // made-up key "q2" are already done when the conversion starts.
        const QList<AcctClarifyQuestion> questions = acctClarifyQuestionsFromJson(
            acctExtractQuestions(acctMappingViewJ(R"({"status":"need_more_info","questions":[
                {"key":"use","question":"用途？","options":["自用","经营"],"reason":" 区分费用 "},
                {"question":"规模？"}]})")));
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions[0].key, QStringLiteral("use"));
        QCOMPARE(questions[0].options, (QStringList{QStringLiteral("自用"), QStringLiteral("经营")}));
        QCOMPARE(questions[0].reason, QStringLiteral("区分费用"));
        QCOMPARE(questions[1].key, QStringLiteral("q2"));
        QVERIFY(questions[1].options.isEmpty());
        // A single object in place of a list yields no questions, even though it has a key.
        QVERIFY(acctClarifyQuestionsFromJson(acctMappingViewJ(R"({"key":"a"})")).isEmpty());

        const Json answers = acctMappingViewJ(
            R"([{"question":"用途？","answer":"经营"},{"question":"规模？","answer":"小"}])");
        const QList<AcctClarifyAnswer> typed = acctClarifyAnswersFromJson(answers);
        QCOMPARE(typed, (QList<AcctClarifyAnswer>{{QStringLiteral("用途？"), QStringLiteral("经营")},
                                                  {QStringLiteral("规模？"), QStringLiteral("小")}}));
        // Going to typed answers and back must reproduce the same JSON, since that list is what
        // the next request carries.
        QCOMPARE(acctClarifyAnswersToJson(typed), answers);
        QCOMPARE(acctClarifyAnswersToJson({}), acctMappingViewJ("[]"));
        QVERIFY(acctClarifyAnswersFromJson(acctMappingViewJ("null")).isEmpty());
    }

    // The source picks the opening words, then come the debit and credit subjects, then the
    // shortened basis in brackets when there is one.
    void addHints_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("hint");
        QTest::newRow("seed without basis")
            << QByteArray(R"({"acct_mapping_source":"seed","acct_mapping":{"is_ai":false,
                   "debit_subject":{"code":"504","name":"营业费用"},"credit_subject":{"code":"101","name":"现金"}}})")
            << "已按预置规则映射：借 504 营业费用 / 贷 101 现金";
        // Without subject objects the bare codes are shown, 502 and 102, with no names.
        QTest::newRow("AI with basis, codes without subject objects")
            << QByteArray(R"({"acct_mapping_source":"ai","acct_mapping":{"is_ai":true,"subject_code":"502",
                   "counter_subject_code":"102","basis":["个体工商户会计制度 第502号科目"]}})")
            << "AI 已判定：借 502 / 贷 102（依据：财会字〔1997〕19号 第502号科目）";
        QTest::newRow("default")
            << QByteArray(R"({"acct_mapping_source":"default","acct_mapping":{"subject_code":"504",
                                        "counter_subject_code":"101"}})")
            << "已按默认口径映射：借 504 / 贷 101";
        // The source is compared as it stands here, whereas statuses() and the "Book_AI" case
        // below accept capitals.
        QTest::newRow("source in capitals says nothing")
            << QByteArray(R"({"acct_mapping_source":"SEED","acct_mapping":{"subject_code":"504"}})") << "";
        QTest::newRow("no mapping says nothing") << QByteArray(R"({"acct_mapping_source":"seed"})") << "";
        QTest::newRow("existing says nothing")
            << QByteArray(R"({"acct_mapping_source":"existing","acct_mapping":{"subject_code":"504"}})")
            << "";
    }
    void addHints() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, hint);
        QCOMPARE(acctCategoryAddHint(Json::parse(reply.toStdString())), hint);
    }

    // A register hint needs a book name. The bracketed part takes the basis if there is one and
    // otherwise the trimmed reason.
    void bookHints_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("hint");
        QTest::newRow("seed with a reason and no basis")
            << QByteArray(R"({"acct_mapping_source":"book_map_seed","acct_mapping":{"book":"收支凭证粘贴簿",
                   "reason":" 日常收支 "}})")
            << "已按预置规则为该类别补建账册映射：「收支凭证粘贴簿」（依据：日常收支）；可在「类别 → "
               "账册映射」中调整";
        QTest::newRow("AI, basis before reason")
            << QByteArray(R"({"acct_mapping_source":"Book_AI","acct_mapping":{"book":"进货登记簿",
                   "basis":["个体工商户建账管理暂行办法第九条"],"reason":"进货"}})")
            << "AI 已判定该类别登记到「进货登记簿」（依据：17号令第九条）；可在「类别 → 账册映射」中调整";
        // The mapping's own is_ai mark is enough for the AI wording, even when the source names
        // the seed rules.
        QTest::newRow("seed marked AI") << QByteArray(R"({"acct_mapping_source":"book_map_seed",
                                               "acct_mapping":{"book":"登记簿","is_ai":true}})")
                                        << "AI 已判定该类别登记到「登记簿」；可在「类别 → 账册映射」中调整";
        QTest::newRow("blank book") << QByteArray(
                                           R"({"acct_mapping_source":"book_ai","acct_mapping":{"book":" "}})")
                                    << "";
    }
    void bookHints() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, hint);
        QCOMPARE(acctCategoryBookAddHint(Json::parse(reply.toStdString())), hint);
    }

    // What the records tab takes of an accepted add: the subject hint first, the register hint
    // otherwise; AI marked by the mapping or by the source "book_ai".
    void addReading() {
        // Here the mapping says is_ai false while the source is "book_ai"; either mark alone makes
        // the reading an AI one.
        AcctCategoryAddReading reading = acctReadCategoryAdd(acctMappingViewJ(
            R"({"acct_mapping_source":"book_ai","acct_mapping":{"book":"登记簿","is_ai":false}})"));
        QVERIFY(reading.handled);
        QVERIFY(reading.isAi);
        QVERIFY(reading.hint.startsWith(QStringLiteral("AI 已判定该类别登记到")));

        // A reply that only asks questions is neither handled nor worth a hint, yet its questions
        // must still reach the caller.
        reading = acctReadCategoryAdd(acctMappingViewJ(R"({"questions":[{"question":"用途？"}]})"));
        QVERIFY(!reading.handled);
        QVERIFY(!reading.isAi);
        QCOMPARE(reading.hint, QString());
        QCOMPARE(reading.questions.size(), size_t(1));

        reading =
            acctReadCategoryAdd(acctMappingViewJ(R"({"acct_mapping_source":"ai","acct_mapping":{"is_ai":true,
                                            "subject_code":"504","counter_subject_code":"101"}})"));
        QCOMPARE(reading.hint, QStringLiteral("AI 已判定：借 504 / 贷 101"));
        QVERIFY(reading.isAi);
    }
};

MOSS_TEST(TestAcctMappingView, unit)
#include "test_acct_mapping_view.moc"
