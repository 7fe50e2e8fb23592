/*
 * Checks how chart-of-accounts rows are read from JSON into typed subjects, and what is then
 * decided from them: summary and source words, the descendants and the order in which to delete
 * them, reasons that forbid deleting or disabling, request bodies, and the lines and menu entries
 * of a row. Tests parse a chart first and then address subjects by list index, which indexOf looks
 * up from the code. Codes used by the category mapping are passed in separately, since the chart
 * itself does not hold them.
 */
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

AcctChartSubjects acctSubjectChartChartOf(const char* json) {
    return acctChartSubjectsOf(Json::parse(json));
}

// Compares with the code as stored after reading, so " 291 " is found as "291". The tests use the
// result directly as a subscript, so the code asked for must be in the chart; -1 is no usable
// index.
int indexOf(const AcctChartSubjects& subjects, const char* code) {
    for (int i = 0; i < subjects.size(); ++i)
        if (subjects[i].code == QLatin1String(code)) return i;
    return -1;
}

// Turns indexes back into codes, so that expected orders can be written readably and do not depend
// on positions in the chart.
QStringList codesAt(const AcctChartSubjects& subjects, const QList<int>& indexes) {
    QStringList codes;
    for (int i : indexes) codes.append(subjects[i].code);
    return codes;
}

// 191 with children 19101 (and its child 1910101) and 19102; 102 statutory with a child in use.
const char* kAcctSubjectChartChart = R"([
    {"code":"101","name":"现金","is_system":true,"direction":"DEBIT","category":"ASSET"},
    {"code":"19102","name":"乙","parent_code":"191","level":2},
    {"code":"191","name":"押金","direction":"DEBIT","category":"ASSET"},
    {"code":"1910101","name":"甲一","parent_code":"19101"},
    {"code":"19101","name":"甲","parent_code":"191"},
    {"code":"102","name":"银行存款","is_system":true},
    {"code":"10201","name":"工行","parent_code":"102","has_opening_balance":true},
    {"code":"10301","name":"微信商户","parent_code":"103"},
    {"code":" 291 ","name":"其他应付","direction":"CREDIT","category":"LIABILITY","entry_count":3.7,"is_active":false}
])";

}  // namespace

// What the chart page reads of a subject and decides from it: words, delete hints and chains,
// the used test, menus and bodies.
class TestAcctSubjectChart : public QObject {
    Q_OBJECT

private slots:
    // Incomplete or untidy rows are still accepted. The code is trimmed, with the original kept in
    // codeAsLoaded, a count of 3.7 is cut to 3, and a missing is_active means active.
    void readsRowsLeniently() {
        const AcctChartSubjects s = acctSubjectChartChartOf(kAcctSubjectChartChart);
        const AcctChartSubject& other = s[indexOf(s, "291")];
        QCOMPARE(other.codeAsLoaded, QStringLiteral(" 291 "));
        QCOMPARE(other.entryCount, 3);
        QVERIFY(!other.isActive);
        // Neither of these rows has a level key, so 3 and 2 have to be derived by the reader.
        // 19102 is the row in this chart that states its level.
        QCOMPARE(s[indexOf(s, "1910101")].level, 3);
        QCOMPARE(s[indexOf(s, "19101")].level, 2);
        QVERIFY(s[indexOf(s, "191")].isActive);
        // 19101 has neither category nor direction. The summary then shows the profit and loss and
        // debit words instead of leaving gaps.
        QCOMPARE(acctChartSummaryLine(s[indexOf(s, "19101")]),
                 QStringLiteral("二级科目 · 损益类 · 借方余额"));
        QCOMPARE(acctChartSummaryLine(other), QStringLiteral("一级科目 · 负债类 · 贷方余额"));
        // 10301 carries no is_system flag, yet it is reported as a built-in extension and
        // acctChartIsSystem agrees. Reading the flag alone would miss such subjects.
        QCOMPARE(acctChartSourceText(s[indexOf(s, "10301")]), QStringLiteral("系统预置（内置扩展）"));
        QCOMPARE(acctChartSourceText(s[indexOf(s, "101")]), QStringLiteral("法规定义"));
        QCOMPARE(acctChartSourceText(s[indexOf(s, "191")]), QStringLiteral("用户自定义"));
        QVERIFY(acctChartIsSystem(s[indexOf(s, "10301")]));
    }

    // The chart's list as the service sends it: every field of a row read once; what is no row is dropped.
    void readsTheChartList() {
        const AcctChartSubjects s = acctChartSubjectsOf(Json::parse(R"([
            {"code":"10201","name":"工商银行","parent_code":"102","level":2,"category":"ASSET",
             "sub_category":"","direction":"DEBIT","is_leaf":true,"is_active":false,"is_system":false,
             "description":"基本户","entry_count":4,"has_opening_balance":true,
             "report_item_title":"货币资金","is_fallback_report_line":false},
            "junk", 7, null,
            {"code":211,"name":"应付账款","direction":"CREDIT","is_leaf":false}
        ])"));
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].code, QStringLiteral("10201"));
        QCOMPARE(s[0].name, QStringLiteral("工商银行"));
        QCOMPARE(s[0].parentCode, QStringLiteral("102"));
        QCOMPARE(s[0].level, 2);
        QCOMPARE(s[0].category, QStringLiteral("ASSET"));
        QCOMPARE(s[0].direction, QStringLiteral("DEBIT"));
        QVERIFY(s[0].isLeaf);
        QVERIFY(!s[0].isActive);
        QCOMPARE(s[0].description, QStringLiteral("基本户"));
        QCOMPARE(s[0].entryCount, 4);
        QVERIFY(s[0].hasOpening);
        // The code arrives as the number 211 and is read as text. This row also leaves out level
        // and is_active, which come out as 1 and true.
        QCOMPARE(s[1].code, QStringLiteral("211"));
        QCOMPARE(s[1].level, 1);
        QVERIFY(!s[1].isLeaf);
        QVERIFY(s[1].isActive);
        // An object in place of the list gives an empty chart.
        QVERIFY(acctChartSubjectsOf(Json::object()).isEmpty());
    }

    void descendantsAndDeletionOrder() {
        const AcctChartSubjects s = acctSubjectChartChartOf(kAcctSubjectChartChart);
        // The subject itself is not part of its descendants. Siblings keep their chart order, so
        // 19102 comes before 19101, and each child follows its own parent even though 1910101 is
        // listed ahead of 19101 in the chart.
        QCOMPARE(codesAt(s, acctChartDescendants(s, QStringLiteral(" 191 "))),
                 QStringList({"19102", "19101", "1910101"}));
        // Reverse pre-order: every sub-subject before its parent, the subject last.
        QCOMPARE(codesAt(s, acctChartDeletionOrder(s, indexOf(s, "191"))),
                 QStringList({"1910101", "19101", "19102", "191"}));
        // A subject without children still yields one step, itself.
        QCOMPARE(codesAt(s, acctChartDeletionOrder(s, indexOf(s, "1910101"))), QStringList({"1910101"}));
    }

    // The rows trace the order of precedence. A subject's own entries and opening balance come
    // first, then its use in the mapping, then obstacles among its descendants, and only then the
    // text that allows deletion. All cases run with 191 mapped, which is why the free and
    // descendant cases use other codes.
    void deleteHints_data() {
        QTest::addColumn<QByteArray>("chart");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("blocked");
        // 191 is mapped as well, but the hint mentions only the entries and the opening balance,
        // so mapping is reported only when neither of those applies.
        QTest::newRow("entries and opening")
            << QByteArray(R"([{"code":"191","entry_count":2,"has_opening_balance":true}])") << "191"
            << "已绑定 2 条凭证分录、且已录入期初余额，不能删除（可停用）" << true;
        QTest::newRow("entries") << QByteArray(R"([{"code":"191","entry_count":1}])") << "191"
                                 << "已绑定 1 条凭证分录，不能删除（可停用）" << true;
        QTest::newRow("opening") << QByteArray(R"([{"code":"191","has_opening_balance":true}])") << "191"
                                 << "已录入期初余额，不能删除（请先清空该科目期初）" << true;
        QTest::newRow("mapped") << QByteArray(R"([{"code":"191"}])") << "191"
                                << "已被「类别 → 科目映射」使用，不能删除（请先调整类别映射）" << true;
        // The first child, 19201, is free; the search goes on and names 19202, the one that really
        // blocks.
        QTest::newRow("sub-subject with an opening")
            << QByteArray(R"([{"code":"192","name":"押金"},{"code":"19201","name":"甲","parent_code":"192"},
                             {"code":"19202","name":"乙","parent_code":"192","has_opening_balance":true}])")
            << "192"
            << "下级科目「19202 乙」已录入期初余额，不能删除；请先清空该科目的期初余额" << true;
        QTest::newRow("system sub-subject")
            << QByteArray(
                   R"([{"code":"193"},{"code":"19301","name":"甲","parent_code":"193","is_system":true}])")
            << "193"
            << "下级科目「19301 甲」是系统预置科目，不能删除；如不再使用请点「停用」" << true;
        // The entries sit two levels down. The direct child is clear, so the test fails if only
        // immediate children are examined.
        QTest::newRow("grandchild with entries")
            << QByteArray(R"([{"code":"193"},{"code":"19301","parent_code":"193"},
                             {"code":"1930101","name":"深","parent_code":"19301","entry_count":4}])")
            << "193"
            << "下级科目「1930101 深」已被 4 条凭证分录引用，不能删除；如不再使用请点「停用」" << true;
        // The count of 2 covers the child and the grandchild, since deleting the subject takes
        // both along.
        QTest::newRow("free with two below")
            << QByteArray(
                   R"([{"code":"194"},{"code":"19401","parent_code":"194"},{"code":"1940101","parent_code":"19401"}])")
            << "194"
            << "未绑定凭证与期初，可删除（连同下级 2 个科目一并删除）" << false;
        QTest::newRow("free") << QByteArray(R"([{"code":"195"}])") << "195"
                              << "未绑定凭证与期初，可删除" << false;
    }
    void deleteHints() {
        QFETCH(QByteArray, chart);
        QFETCH(QString, code);
        QFETCH(QString, hint);
        QFETCH(bool, blocked);
        const AcctChartSubjects s = acctSubjectChartChartOf(chart.constData());
        const AcctDeleteHint got =
            acctChartDeleteHint(s, indexOf(s, qPrintable(code)), {QStringLiteral("191")});
        QCOMPARE(got.text, hint);
        QCOMPARE(got.blocked, blocked);
    }

    // Covers the stricter check made for an actual deletion. It returns a reason, or no value when
    // deletion may go ahead, and the question and the final message then name what is affected.
    void deleteRefusalsAndConfirmation() {
        const AcctChartSubjects s = acctSubjectChartChartOf(kAcctSubjectChartChart);
        // 102 is itself a system subject, but the reason given is the opening balance of its child
        // 10201. The obstacle below is reported ahead of the subject's own status, which 101,
        // having no children, shows next.
        QCOMPARE(acctChartDeleteRefusal(s, indexOf(s, "102"), {}),
                 std::optional<QString>(QStringLiteral(
                     "下级科目「10201 工行」已录入期初余额，不能删除；请先清空该科目的期初余额")));
        QCOMPARE(acctChartDeleteRefusal(s, indexOf(s, "101"), {}),
                 std::optional<QString>(
                     QStringLiteral("「101 现金」是系统预置科目，不能删除；如不再使用请点「停用」")));
        // The mapping is checked for descendants too: here it holds only 19101, and that is enough
        // to refuse deleting 191.
        QCOMPARE(acctChartDeleteRefusal(s, indexOf(s, "191"), {QStringLiteral("19101")}),
                 std::optional<QString>(QStringLiteral(
                     "下级科目「19101 甲」已被「类别 → 科目映射」使用，不能删除；请先调整类别映射")));
        // The same subject with an empty mapping is free, so the texts below describe a deletion
        // that is allowed. They list the three descendants in the order of acctChartDescendants,
        // not in deletion order.
        QVERIFY(!acctChartDeleteRefusal(s, indexOf(s, "191"), {}));
        QCOMPARE(acctChartDeleteQuestion(s, indexOf(s, "191")),
                 QStringLiteral(
                     "将删除科目「191 押金」及其下 3 个下级科目（19102 乙、19101 甲、1910101 甲一）。\n"
                     "删除后不可恢复；这些科目都尚未绑定任何凭证分录与期初余额，删除不影响已记账数据。"));
        QCOMPARE(acctChartDeletedText(s, indexOf(s, "191")),
                 QStringLiteral("已删除科目「191 押金」及其下 3 个下级科目"));
        QCOMPARE(acctChartDeletedText(s, indexOf(s, "19102")), QStringLiteral("已删除科目「19102 乙」"));
        QVERIFY(acctChartDeleteQuestion(s, indexOf(s, "19102"))
                    .startsWith(QStringLiteral("将删除科目「19102 乙」。\n")));

        // Five children are one more than the label text spells out: four are named and the rest
        // is shortened to a closing word. The deletion order is not shortened and holds 5 + 1 = 6
        // subjects.
        const AcctChartSubjects five = acctSubjectChartChartOf(R"([{"code":"196","name":"杂"},
            {"code":"19601","name":"一","parent_code":"196"},{"code":"19602","name":"二","parent_code":"196"},
            {"code":"19603","name":"三","parent_code":"196"},{"code":"19604","name":"四","parent_code":"196"},
            {"code":"19605","name":"五","parent_code":"196"}])");
        QCOMPARE(acctChartDescendantLabelText(five, QStringLiteral("196")),
                 QStringLiteral("19601 一、19602 二、19603 三、19604 四 等"));
        QCOMPARE(acctChartDeletionOrder(five, 0).size(), 6);
    }

    // Disabling is refused when entries or the mapping refer to the subject. Several reasons are
    // joined in one sentence, as for 291 with its 3 entries and its mapping.
    void usedAndDisabled() {
        const AcctChartSubjects s = acctSubjectChartChartOf(kAcctSubjectChartChart);
        const AcctChartSubject& other = s[indexOf(s, "291")];
        QCOMPARE(acctChartDisableRefusal(other, {QStringLiteral("291")}),
                 std::optional<QString>(
                     QStringLiteral("「291 其他应付」已被 3 条凭证分录引用，已被「类别 → 科目映射」使用，"
                                    "不能停用；如不再使用，请先解除凭证与类别映射对它的引用")));
        QCOMPARE(acctChartDisableRefusal(s[indexOf(s, "191")], {QStringLiteral("191")}),
                 std::optional<QString>(QStringLiteral("「191 押金」已被「类别 → 科目映射」使用，不能停用；"
                                                       "如不再使用，请先解除凭证与类别映射对它的引用")));
        // Being a system subject does not prevent disabling, whereas it does prevent deletion.
        QVERIFY(!acctChartDisableRefusal(s[indexOf(s, "101")], {}));
        // 191 has no entries and is not mapped here, so no particular reason applies and the
        // general phrase is returned.
        QCOMPARE(acctChartUsedReason(s[indexOf(s, "191")], {}), QStringLiteral("已被使用"));
        // The disable body trims the code; the enable body sends it as loaded.
        QCOMPARE(acctChartActiveBody(other, false),
                 Json::parse(R"({"code":"291","name":"其他应付","category":"LIABILITY","direction":"CREDIT",
                                 "is_active":false})"));
        QCOMPARE(acctChartActiveBody(other, true)["code"], Json(" 291 "));
    }

    void rowLinesAndMenus() {
        const AcctChartSubjects s = acctSubjectChartChartOf(R"([
            {"code":"101","name":"现金","is_system":true,"direction":"DEBIT","category":"ASSET",
             "report_item_title":"货币资金","description":"库存现金"},
            {"code":"191","name":"押金","direction":"DEBIT","category":"ASSET","report_item_title":"其他资产（兜底行）",
             "is_fallback_report_line":true},
            {"code":"1910101","name":"深","parent_code":"19101","is_active":false}])");
        using Tone = AcctChartRowLine::Tone;
        // A system subject gets no line about deletion. Line order and tone are both compared, as
        // the tone tells a normal report line from a fallback one and a real description from a
        // missing one.
        QCOMPARE(acctChartRowLines(s, 0, {}),
                 QList<AcctChartRowLine>({{QStringLiteral("一级科目 · 资产类 · 借方余额"), Tone::secondary},
                                          {QStringLiteral("科目来源：法规定义"), Tone::secondary},
                                          {QStringLiteral("计入报表：货币资金"), Tone::reportLine},
                                          {QStringLiteral("核算内容：库存现金"), Tone::description}}));
        // The subject's own row differs in three ways: the fallback flag changes the tone of the
        // report line, the missing description gets a placeholder, and a line about deletion is
        // added.
        QCOMPARE(
            acctChartRowLines(s, 1, {}),
            QList<AcctChartRowLine>(
                {{QStringLiteral("一级科目 · 资产类 · 借方余额"), Tone::secondary},
                 {QStringLiteral("科目来源：用户自定义"), Tone::secondary},
                 {QStringLiteral("未归属法定报表行，将计入其他资产（兜底行）"), Tone::fallbackReportLine},
                 {QStringLiteral("核算内容：未填写（新增科目时可填写）"), Tone::missingDescription},
                 {QStringLiteral("未绑定凭证与期初，可删除"), Tone::deleteAllowed}}));

        // Flattens each entry to "value:label", so that one comparison covers the choice, the
        // order and the wording of the menu.
        const auto values = [](const QList<AcctChartMenuEntry>& entries) {
            QStringList out;
            for (const AcctChartMenuEntry& e : entries) out.append(e.value + u':' + e.label);
            return out;
        };
        // The system subject offers only a new child. Its suggested code is the parent code plus
        // 01, so 101 gives 10101.
        QCOMPARE(values(acctChartMenuEntries(s, 0, true)),
                 QStringList({"child:新增下级科目（自动编码 10101）"}));
        // 1910101 is in this chart but its parent is 19101, not 191. It therefore does not count
        // as a child of 191, and the first suggestion is still 19101.
        QCOMPARE(
            values(acctChartMenuEntries(s, 1, true)),
            QStringList({"child:新增下级科目（自动编码 19101）", "delete:删除", "pairing:维护可搭配科目"}));
        // The inactive subject gets an entry to enable it again and none for adding a child.
        QCOMPARE(values(acctChartMenuEntries(s, 2, true)),
                 QStringList({"enable:再次启用", "delete:删除", "pairing:维护可搭配科目"}));
        // With the last argument false, the same subject that had three entries above keeps only
        // the one for deletion.
        QCOMPARE(values(acctChartMenuEntries(s, 1, false)), QStringList({"delete:删除"}));
        QVERIFY(acctChartMenuEntries(s, 1, true)[1].destructive);
        // One code such as 07 is enough, even padded and next to 101. The following check shows
        // that two digits alone do not decide it, as 70 does not make a simple book.
        QVERIFY(acctChartIsSimpleBook(acctSubjectChartChartOf(R"([{"code":"101"},{"code":" 07 "}])")));
        QVERIFY(!acctChartIsSimpleBook(acctSubjectChartChartOf(R"([{"code":"101"},{"code":"70"}])")));
    }
};

MOSS_TEST(TestAcctSubjectChart, unit)
#include "test_acct_subject_chart.moc"
