/*
 * Checks the functions behind the subject editors without opening a page or talking to a service.
 * Charts are parsed from inline JSON, passed to the functions, and the returned texts, codes and
 * request bodies are compared exactly. The slots follow an editor's path: guide text and category
 * options, refusal of a typed code, planning of a child code, then the save record that
 * acctSubjectSaveBody turns into JSON. Each slot builds its own chart, so none depends on another
 * having run. Within a slot the order of rows matters, because subjects are addressed by index.
 */
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_editors.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Keeps the order of the JSON array, so s[0] in a test is the first object written there. Rows
// name just the fields a test depends on; acctChartSubjectOf has to cope with the missing ones.
AcctChartSubjects acctSubjectEditorsChartOf(const char* json) {
    AcctChartSubjects subjects;
    for (const Json& row : Json::parse(json)) subjects.append(acctChartSubjectOf(row));
    return subjects;
}

}  // namespace

// The coding guide, the category options and codes, the template, and the checks and bodies of the
// new-subject and sub-subject editors.
class TestAcctSubjectEditors : public QObject {
    Q_OBJECT

private slots:
    // The flag picks the kind of ledger: false gives the double-entry wording with preset code
    // 103, true the simple ledger with preset code 07.
    void codingGuide() {
        // 191 is neither flagged as a system subject nor built in, so it stays out of the text.
        // 10301 is listed although it is a sub-subject.
        const AcctChartSubjects with103 =
            acctSubjectEditorsChartOf(R"([{"code":"101","name":"现金","is_system":true},
            {"code":"103","name":"其他货币资金","is_system":true},{"code":"10301","name":"微信商户","is_system":true},
            {"code":"191","name":"押金"}])");
        QCOMPARE(acctBuiltInCodeText(with103, false),
                 QStringLiteral("101 现金、103 其他货币资金、10301 微信商户"));
        // With 103 absent from the chart, the text still names it and adds a suffix, so the code
        // is announced as occupied before the subject exists.
        const AcctChartSubjects without103 =
            acctSubjectEditorsChartOf(R"([{"code":"101","name":"现金","is_system":true},
            {"code":"102","name":"银行存款","is_system":true}])");
        QCOMPARE(acctBuiltInCodeText(without103, false),
                 QStringLiteral("101 现金、102 银行存款、103 其他货币资金（系统预置）"));
        // Start and end are compared separately, so the wording between them can change without
        // failing here.
        const QString full = acctCodeGuideText(without103, false);
        QVERIFY(full.startsWith(QStringLiteral(
            "科目编码怎么填（复式账）：一级科目用 3 位数字。法规定义已占用：101 现金、102 银行存款、"
            "103 其他货币资金（系统预置）；自建一级科目只能用这些编码之外的空闲编码（建议各段 9 字头")));
        QVERIFY(full.endsWith(QStringLiteral("（如 101 → 10101 → 1010101），最多三级。")));

        const AcctChartSubjects simple =
            acctSubjectEditorsChartOf(R"([{"code":"01","name":"现金及存款","is_system":true},
            {"code":"10","name":"应付款项","is_system":true}])");
        // 07 comes after 10 because a preset code missing from the chart is appended to the listed
        // ones, not sorted in.
        QCOMPARE(
            acctCodeGuideText(simple, true),
            QStringLiteral(
                "科目编码怎么填（简易账）：一级科目用 2 位数字。法规定义已占用：01 现金及存款、10 应付款项、"
                "07 其他货币资金（系统预置）；自建一级科目只能用这些编码之外的空闲编码（建议 41–89 区段，如 "
                "41、42），"
                "与已有科目重复时不能保存。"));
        // A built-in code listed by the chart without "is_system" still counts once.
        QCOMPARE(
            acctBuiltInCodeText(acctSubjectEditorsChartOf(R"([{"code":"07","name":"其他货币资金"}])"), true),
            QStringLiteral("07 其他货币资金"));
    }

    void categoryOptions() {
        const QList<AcctCategoryOption>& options = acctCategoryOptions();
        QCOMPARE(options.size(), 7);
        // An unknown key yields the ASSET option, so the result alone does not tell a miss from a
        // real ASSET.
        QCOMPARE(acctCategoryOptionOf(QStringLiteral("nope")).key, QStringLiteral("ASSET"));
        QCOMPARE(acctDefaultReportLine(QStringLiteral("COST")), QStringLiteral("存货（在产品）"));
        QCOMPARE(acctDefaultReportLine(QStringLiteral("ASSET")), QStringLiteral("其他资产（兜底行）"));
        // The three P&L options share a code but send their own sub-category and side.
        for (const char* key : {"PL_INCOME", "PL_COST", "PL_TAX"}) {
            const AcctCategoryOption& option = acctCategoryOptionOf(QString::fromLatin1(key));
            // The body takes two steps: acctNewTopLevelSave gathers the typed values and the
            // option, then acctSubjectSaveBody writes the JSON. PL_TAX, for example, ends as
            // category PL, sub_category PL_TAX and direction DEBIT.
            const Json body = acctSubjectSaveBody(
                acctNewTopLevelSave(QStringLiteral(" 591 "), QStringLiteral(" 杂项 "), option, QString()));
            QCOMPARE(body["sub_category"], Json(key));
            QCOMPARE(body["direction"],
                     Json(QLatin1String(key) == QLatin1String("PL_INCOME") ? "CREDIT" : "DEBIT"));
            QCOMPARE(body["category"], Json("PL"));
        }
        // The whole object is compared, so an extra key would fail: ASSET sends no sub_category at
        // all. The description arrives trimmed.
        QCOMPARE(acctSubjectSaveBody(acctNewTopLevelSave(QStringLiteral("191"), QStringLiteral("押金"),
                                                         acctCategoryOptionOf(QStringLiteral("ASSET")),
                                                         QStringLiteral(" 押出的钱 "))),
                 Json::parse(R"({"code":"191","name":"押金","category":"ASSET","direction":"DEBIT","level":1,
                                 "is_active":true,"description":"押出的钱"})"));
        // A name of blanks counts as no name and leaves the placeholder in the text.
        QCOMPARE(acctSubjectTemplateText(QStringLiteral("  ")),
                 QStringLiteral("本科目核算个体户〈科目名称〉的增减变动及结存情况。"));
        QCOMPARE(acctSubjectTemplateText(QStringLiteral(" 押金 ")),
                 QStringLiteral("本科目核算个体户押金的增减变动及结存情况。"));
    }

    // A refusal is an optional text, and an empty optional means the code is free. The code is
    // trimmed first, so blanks count as missing.
    void newCodeRefusals() {
        const AcctChartSubjects s =
            acctSubjectEditorsChartOf(R"([{"code":"101","name":"现金","is_system":true},
            {"code":"191","name":"押金","is_active":false}])");
        QCOMPARE(acctNewCodeRefusal(s, QStringLiteral("  ")),
                 std::optional<QString>(QStringLiteral("请填写科目编码")));
        QCOMPARE(acctNewCodeRefusal(s, QStringLiteral("101")),
                 std::optional<QString>(QStringLiteral(
                     "科目编码「101」已被「现金」占用（法规定义科目），请换一个未占用的编码")));
        // 191 is inactive and still holds its code: disabling a subject does not free it.
        QCOMPARE(acctNewCodeRefusal(s, QStringLiteral(" 191")),
                 std::optional<QString>(
                     QStringLiteral("科目编码「191」已被「押金」占用（已有科目），请换一个未占用的编码")));
        QVERIFY(!acctNewCodeRefusal(s, QStringLiteral("192")));
    }

    // acctPlanChild returns a variant holding either a refusal text or a plan. std::get throws
    // when the other one is held, so a wrong outcome shows up as an exception, not as a failed
    // comparison.
    void childPlans() {
        AcctChartSubjects s = acctSubjectEditorsChartOf(
            R"([{"code":"504","name":"营业费用","category":"PL","direction":"DEBIT"},
            {"code":"102","name":"银行存款","category":"ASSET","direction":"DEBIT"},{"code":"10201","parent_code":"102"},
            {"code":"10202","name":"建行","parent_code":"102","level":2,"category":"ASSET","direction":"DEBIT"},
            {"code":"1020201","name":"三级","parent_code":"10202","level":3}])");
        // The third argument is the set of codes used by the category map. 504 being in it is
        // enough for a refusal.
        QCOMPARE(
            std::get<QString>(acctPlanChild(s, s[0], {QStringLiteral("504")})),
            QStringLiteral("「504 营业费用」已被「类别 → "
                           "科目映射」使用，不能增加下级科目；如确需细分，请先调整引用它的凭证与类别映射"));
        QCOMPARE(std::get<QString>(acctPlanChild(s, s[4], {})),
                 QStringLiteral("「1020201 三级」已经是三级科目，不能再扩展下级科目"));
        // 10201 and 10202 are taken under 102, so the next two-digit suffix gives 10203.
        const AcctChildPlan plan = std::get<AcctChildPlan>(acctPlanChild(s, s[1], {}));
        QCOMPARE(plan.code, QStringLiteral("10203"));
        QCOMPARE(plan.parentLevel, 1);
        // The child of 10202 inherits category and direction from s[3] and gets level 2 + 1 = 3.
        // The empty description is left out of the body.
        const AcctChildPlan deeper = std::get<AcctChildPlan>(acctPlanChild(s, s[3], {}));
        QCOMPARE(acctSubjectSaveBody(acctNewChildSave(s[3], deeper, QStringLiteral(" 工资卡 "), QString())),
                 Json::parse(R"({"code":"1020202","name":"工资卡","category":"ASSET","direction":"DEBIT",
                                 "parent_code":"10202","level":3,"is_active":true})"));
        // These are refused by their code alone: the subject is not in the chart and the mapped
        // set is empty. 151 passes below in the same setup.
        for (const char* code : {"152", "153", "311", "312", "22"}) {
            const AcctChartSubject closed = acctChartSubjectOf(Json{{"code", code}, {"name", "甲"}});
            QCOMPARE(std::get<QString>(acctPlanChild(s, closed, {})),
                     QStringLiteral("「%1 甲」由系统自动记账，不能增加下级科目").arg(QLatin1String(code)));
        }
        QVERIFY(std::holds_alternative<AcctChildPlan>(
            acctPlanChild(s, acctChartSubjectOf(Json{{"code", "151"}, {"name", "固定资产"}}), {})));
        // Fills 50401 to 50499, with arg padding 1 to 01, until no two-digit suffix is left. The
        // rows have no parent_code, so a code counts as taken by its digits. This step comes last
        // because it changes the chart.
        for (int n = 1; n <= 99; ++n)
            s.append(acctChartSubjectOf(
                Json{{"code", QStringLiteral("504%1").arg(n, 2, 10, QLatin1Char('0')).toStdString()}}));
        QCOMPARE(std::get<QString>(acctPlanChild(s, s[0], {})),
                 QStringLiteral("「504 营业费用」下的科目编码已用尽，请先整理已有科目"));
    }

    void pairingCandidates() {
        const AcctChartSubjects s = acctSubjectEditorsChartOf(
            R"([{"code":"101"},{"code":"102","is_leaf":false},{"code":"103","is_active":false},
            {"code":"191"},{"code":"211"}])");
        // The result holds chart indexes, not codes. 102 drops out as no leaf, 103 as inactive and
        // 191 as the subject itself, which leaves 101 at 0 and 211 at 4.
        QCOMPARE(acctPairingCandidates(s, QStringLiteral(" 191 ")), QList<int>({0, 4}));
    }
};

MOSS_TEST(TestAcctSubjectEditors, unit)
#include "test_acct_subject_editors.moc"
