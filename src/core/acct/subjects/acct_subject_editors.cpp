/*
 * Supplies the fixed choices, texts, checks and save records behind adding a subject to the chart
 * and choosing its partners. For a top-level subject the picked option fixes category and
 * direction, acctNewCodeRefusal checks the code and acctNewTopLevelSave builds the record. For a
 * sub-subject acctPlanChild either answers with a refusal text or with a plan, which
 * acctNewChildSave turns into a record. The functions keep no state beyond constant tables, so a
 * result holds only for the chart that was passed in.
 */
#include "core/acct/subjects/acct_subject_editors.h"

#include "core/acct/subjects/acct_subject_tree.h"

#include <algorithm>

// The three profit and loss options share the category "PL" and differ in subCategory and
// direction, so an option is identified by its key and not by its category.
const QList<AcctCategoryOption>& acctCategoryOptions() {
    static const QList<AcctCategoryOption> kOptions{
        {QStringLiteral("ASSET"), QStringLiteral("资产类"), QStringLiteral("ASSET"), QString(),
         QStringLiteral("DEBIT")},
        {QStringLiteral("LIABILITY"), QStringLiteral("负债类"), QStringLiteral("LIABILITY"), QString(),
         QStringLiteral("CREDIT")},
        {QStringLiteral("EQUITY"), QStringLiteral("业主权益类"), QStringLiteral("EQUITY"), QString(),
         QStringLiteral("CREDIT")},
        {QStringLiteral("COST"), QStringLiteral("成本类"), QStringLiteral("COST"), QString(),
         QStringLiteral("DEBIT")},
        {QStringLiteral("PL_INCOME"), QStringLiteral("损益类·收入（营业收入、营业外收支等）"),
         QStringLiteral("PL"), QStringLiteral("PL_INCOME"), QStringLiteral("CREDIT")},
        {QStringLiteral("PL_COST"), QStringLiteral("损益类·费用（营业费用、营业成本等）"),
         QStringLiteral("PL"), QStringLiteral("PL_COST"), QStringLiteral("DEBIT")},
        {QStringLiteral("PL_TAX"), QStringLiteral("损益类·税金（营业税金等）"), QStringLiteral("PL"),
         QStringLiteral("PL_TAX"), QStringLiteral("DEBIT")},
    };
    return kOptions;
}

const AcctCategoryOption& acctCategoryOptionOf(const QString& key) {
    for (const AcctCategoryOption& option : acctCategoryOptions())
        if (option.key == key) return option;
    // Relies on ASSET being the first row of the table; reordering the rows would change this
    // fallback.
    return acctCategoryOptions().first();
}

QString acctDefaultReportLine(const QString& category) {
    if (category == u"LIABILITY") return QStringLiteral("其他负债（兜底行）");
    if (category == u"EQUITY") return QStringLiteral("其他权益（兜底行）");
    if (category == u"COST") return QStringLiteral("存货（在产品）");
    if (category == u"PL") return QStringLiteral("本年应税所得（按损益发生额）");
    return QStringLiteral("其他资产（兜底行）");
}

QString acctSubjectTemplateText(const QString& name) {
    const QString trimmed = name.trimmed();
    return QStringLiteral("本科目核算个体户") +
           (trimmed.isEmpty() ? QStringLiteral("〈科目名称〉") : trimmed) +
           QStringLiteral("的增减变动及结存情况。");
}

// Lists the chart's own fixed subjects first, in chart order, then adds the built-in top-level
// code if the chart does not hold it yet.
QString acctBuiltInCodeText(const AcctChartSubjects& subjects, bool simpleBook) {
    QStringList entries;
    for (const AcctChartSubject& s : subjects) {
        if (s.isSystemFlag || acctIsBuiltInSubject(s.code)) entries.append(s.code + u' ' + s.name);
    }
    // The width picks the built-in code that fits the books: 2 characters match only 07, 3 match
    // only 103. The children, such as 0701 and 10301, are longer and are skipped here.
    const qsizetype width = simpleBook ? 2 : 3;
    for (const AcctBuiltInSubject& builtIn : acctBuiltInSubjects()) {
        if (builtIn.code.size() != width) continue;
        // The space ends the code, so an entry "10301 …" does not count as a listing of "103".
        const QString prefix = builtIn.code + u' ';
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&prefix](const QString& e) { return e.startsWith(prefix); });
        if (!listed) entries.append(builtIn.code + u' ' + builtIn.name + QStringLiteral("（系统预置）"));
    }
    return entries.join(QStringLiteral("、"));
}

QString acctCodeGuideText(const AcctChartSubjects& subjects, bool simpleBook) {
    const QString taken = acctBuiltInCodeText(subjects, simpleBook);
    if (simpleBook) {
        return QStringLiteral("科目编码怎么填（简易账）：一级科目用 2 位数字。法规定义已占用：") + taken +
               QStringLiteral(
                   "；自建一级科目只能用这些编码之外的空闲编码（建议 41–89 区段，如 "
                   "41、42），与已有科目重复时不能保存。");
    }
    return QStringLiteral("科目编码怎么填（复式账）：一级科目用 3 位数字。法规定义已占用：") + taken +
           QStringLiteral(
               "；自建一级科目只能用这些编码之外的空闲编码（建议各段 9 字头，如资产 191、192，负债 291，权益 "
               "391、"
               "成本 491、损益 591），与已有科目重复时不能保存。下级科目不用手工编码：点科目行「⋮ → "
               "新增下级科目」，"
               "系统按“上级编码 + 2 位序号”自动生成（如 101 → 10101 → 1010101），最多三级。");
}

const AcctChartSubject* acctChartSubjectOfCode(const AcctChartSubjects& subjects, const QString& code) {
    const QString trimmed = code.trimmed();
    // An empty code has to stop here, or it would match a loaded subject that has no code.
    if (trimmed.isEmpty()) return nullptr;
    for (const AcctChartSubject& s : subjects)
        if (s.code == trimmed) return &s;
    return nullptr;
}

std::optional<QString> acctNewCodeRefusal(const AcctChartSubjects& subjects, const QString& code) {
    const QString trimmed = code.trimmed();
    // Checked before the lookup, because the lookup answers null for an empty code and that would
    // read as a free one.
    if (trimmed.isEmpty()) return QStringLiteral("请填写科目编码");
    if (const AcctChartSubject* taken = acctChartSubjectOfCode(subjects, trimmed)) {
        return QStringLiteral("科目编码「") + trimmed + QStringLiteral("」已被「") + taken->name +
               QStringLiteral("」占用（") +
               (taken->isSystemFlag ? QStringLiteral("法规定义科目") : QStringLiteral("已有科目")) +
               QStringLiteral("），请换一个未占用的编码");
    }
    return std::nullopt;
}

AcctSubjectSave acctNewTopLevelSave(const QString& code, const QString& name,
                                    const AcctCategoryOption& option, const QString& content) {
    // Direction and subCategory come from the option, so the caller cannot combine them
    // inconsistently; parentCode is not set, as the subject has no parent.
    return {.code = code.trimmed(),
            .name = name.trimmed(),
            .category = option.category,
            .direction = option.direction,
            .subCategory = option.subCategory,
            .level = 1,
            .description = content.trimmed()};
}

// The checks run from the parent's use to its level, the closed codes and the free codes, and the
// first that fails gives the text. The caller tells success from refusal by the variant's type.
std::variant<AcctChildPlan, QString> acctPlanChild(const AcctChartSubjects& subjects,
                                                   const AcctChartSubject& parent,
                                                   const QSet<QString>& mappedCodes) {
    const QString head = QStringLiteral("「") + parent.code + u' ' + parent.name + QStringLiteral("」");
    if (acctChartIsUsed(parent, mappedCodes)) {
        return head + acctChartUsedReason(parent, mappedCodes) +
               QStringLiteral("，不能增加下级科目；如确需细分，请先调整引用它的凭证与类别映射");
    }
    if (parent.level >= 3) return head + QStringLiteral("已经是三级科目，不能再扩展下级科目");
    // The books post depreciation, disposal and the carry forward to these themselves, so they stay
    // leaves (three-digit codes of double-entry books, 22 of simple books).
    static const QSet<QString> kClosedByTheBooks{QStringLiteral("152"), QStringLiteral("153"),
                                                 QStringLiteral("311"), QStringLiteral("312"),
                                                 QStringLiteral("22")};
    if (kClosedByTheBooks.contains(parent.code))
        return head + QStringLiteral("由系统自动记账，不能增加下级科目");
    // With parent 101 and 10101 already in the chart, the next code is 10102. An empty result is
    // the failure signal and must not reach the plan.
    const QString code = acctNextChildCode(parent.code, acctChartExistingCodes(subjects));
    if (code.isEmpty()) return head + QStringLiteral("下的科目编码已用尽，请先整理已有科目");
    return AcctChildPlan{code, parent.level};
}

QString acctParentLabel(const AcctChartSubject& parent) {
    return parent.code.isEmpty() ? parent.name : parent.code + u' ' + parent.name;
}

AcctSubjectSave acctNewChildSave(const AcctChartSubject& parent, const AcctChildPlan& plan,
                                 const QString& name, const QString& content) {
    // Category and direction are inherited from the parent. A plan made for 101 at level 1 gives,
    // for instance, 10101 at level 2 with parentCode 101.
    return {.code = plan.code,
            .name = name.trimmed(),
            .category = parent.category,
            .direction = parent.direction,
            .parentCode = parent.code,
            .level = plan.parentLevel + 1,
            .description = content.trimmed()};
}

// Returns positions in `subjects`, not codes, so they must be used with the same list in the same
// order.
QList<int> acctPairingCandidates(const AcctChartSubjects& subjects, const QString& code) {
    QList<int> out;
    const QString self = code.trimmed();
    for (int i = 0; i < subjects.size(); ++i) {
        const AcctChartSubject& s = subjects[i];
        if (s.code != self && s.isLeaf && s.isActive) out.append(i);
    }
    return out;
}
