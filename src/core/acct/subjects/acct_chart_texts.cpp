/*
 * Keeps the statutory subjects of the FULL and SIMPLE charts in fixed tables and builds from them
 * the counts, labels and sentences that screens show about a ledger's subjects. The texts look
 * names up by code and compute their counts, so an edit to a table reaches the sentences that use
 * it. Book types are compared exactly, without trimming or case folding. The tables are built on
 * first use and not changed afterwards, so the functions can be called in any order.
 */
#include "core/acct/subjects/acct_chart_texts.h"

#include "core/acct/subjects/acct_subject_codes.h"

using namespace Qt::StringLiterals;

namespace {

bool isSimple(const QString& bookType) {
    return bookType == u"SIMPLE";
}
bool isBasic(const QString& bookType) {
    return bookType == u"BASIC";
}

// The extension subjects belong to the chart whose codes have their length: 103… (three digits and
// children) to FULL books, 07… to SIMPLE books.
bool extensionOf(const AcctBuiltInSubject& subject, const QString& bookType) {
    // A child's own code is longer than its parent's, so the parent's code is measured: a child of
    // 103 yields "103", three characters, and counts for FULL. Just one level is climbed.
    const QString top = subject.parentCode.isEmpty() ? subject.code : subject.parentCode;
    // BASIC also falls to the three-digit case here, so a caller has to rule it out first.
    return top.size() == (isSimple(bookType) ? 2 : 3);
}

}  // namespace

// Returns a reference to a function-local static, so the list stays valid after the call and can
// be iterated without a copy.
const QList<AcctStatutorySubject>& acctStatutorySubjects(const QString& bookType) {
    static const QList<AcctStatutorySubject> full{
        {u"101"_s, u"现金"_s},         {u"102"_s, u"银行存款"_s},     {u"111"_s, u"应收款项"_s},
        {u"121"_s, u"存货"_s},         {u"131"_s, u"待摊费用"_s},     {u"141"_s, u"待处理财产损失"_s},
        {u"151"_s, u"固定资产"_s},     {u"152"_s, u"累计折旧"_s},     {u"153"_s, u"固定资产清理"_s},
        {u"154"_s, u"在建工程"_s},     {u"161"_s, u"无形资产"_s},     {u"201"_s, u"借入款项"_s},
        {u"211"_s, u"应付款项"_s},     {u"212"_s, u"应付工资"_s},     {u"213"_s, u"应交税金"_s},
        {u"301"_s, u"业主投资"_s},     {u"311"_s, u"本年应税所得"_s}, {u"312"_s, u"留存利润"_s},
        {u"401"_s, u"生产成本"_s},     {u"501"_s, u"营业收入"_s},     {u"502"_s, u"营业成本"_s},
        {u"503"_s, u"营业税金"_s},     {u"504"_s, u"营业费用"_s},     {u"511"_s, u"营业外收支"_s},
        {u"521"_s, u"税后列支费用"_s},
    };
    static const QList<AcctStatutorySubject> simple{
        {u"01"_s, u"现金及存款"_s}, {u"02"_s, u"应收款项"_s},     {u"03"_s, u"存货"_s},
        {u"06"_s, u"长期资产"_s},   {u"10"_s, u"应付款项"_s},     {u"11"_s, u"应交税金"_s},
        {u"21"_s, u"业主资金"_s},   {u"22"_s, u"本年应税所得"_s}, {u"31"_s, u"营业收入"_s},
        {u"32"_s, u"营业费用"_s},
    };
    // An empty list with static storage, because returning a temporary by reference would dangle.
    static const QList<AcctStatutorySubject> none;
    if (isBasic(bookType)) return none;
    return isSimple(bookType) ? simple : full;
}

int acctStartingChartSize(const QString& bookType) {
    // Without this early return a BASIC ledger would be credited with the three-digit extension
    // subjects, since extensionOf tells SIMPLE apart from everything else.
    if (isBasic(bookType)) return 0;
    int size = int(acctStatutorySubjects(bookType).size());
    // Starts from the statutory count, 25 or 10, and adds one for each extension subject whose top
    // code has the chart's length.
    for (const AcctBuiltInSubject& subject : acctBuiltInSubjects())
        if (extensionOf(subject, bookType)) ++size;
    return size;
}

QString acctStatutorySubjectLabel(const QString& bookType, const QString& code) {
    // The match is exact. "504" is found in the FULL table, but with SIMPLE nothing matches and
    // the bare "504" comes back.
    for (const AcctStatutorySubject& subject : acctStatutorySubjects(bookType))
        if (subject.code == code) return subject.code + u' ' + subject.name;
    return code;
}

QString acctBookTypeOfChart(const QStringList& topLevelCodes) {
    // A single two-character code decides for the whole chart, whatever its position: "101"
    // followed by " 01 " gives SIMPLE. The length is tested, not whether the characters are
    // digits.
    for (const QString& code : topLevelCodes)
        if (code.trimmed().size() == 2) return QStringLiteral("SIMPLE");
    return QStringLiteral("FULL");
}

QString acctDebitCreditTipText(const QString& bookType) {
    const bool simple = isSimple(bookType);
    // BASIC is narrowed to FULL here, because its statutory list is empty and both labels in the
    // example would shrink to bare codes.
    const QString type = simple ? QStringLiteral("SIMPLE") : QStringLiteral("FULL");
    return QStringLiteral(
               "借/贷只是记账方向：资产、成本、费用记借方；负债、权益、收入记贷方。它不决定这笔钱算什么，"
               "归属由「科目」决定。例：房租 → 借 ") +
           acctStatutorySubjectLabel(type, simple ? u"32"_s : u"504"_s) + QStringLiteral(" / 贷 ") +
           acctStatutorySubjectLabel(type, simple ? u"01"_s : u"102"_s) + QStringLiteral("。");
}

QString acctCategoryMapTaxNote(const QString& bookType) {
    const QString limits = QStringLiteral(
        "限额类支出（业务招待费 60% 且不超过营业收入 5‰、广告与业务宣传费 15%、经营与家庭混用 40%）"
        "在年度纳税调整表按税法限额处理。");
    // Simple books have one expense subject: what may not be deducted is marked on its mapping and
    // adjusted in the year's tax adjustment.
    if (isSimple(bookType))
        return QStringLiteral("税前扣除：支出归入 ") + acctStatutorySubjectLabel(bookType, u"32"_s) +
               QStringLiteral(
                   "；不得税前扣除的也归入该科目，并在映射里标注为“税后列支（不得税前扣除）”，"
                   "年度纳税调整表中调增。") +
               limits;
    // The literal FULL is passed instead of bookType so that BASIC, which also reaches this
    // branch, still gets names beside 504 and 521.
    return QStringLiteral("税前扣除：可扣除的支出归入 ") + acctStatutorySubjectLabel(u"FULL"_s, u"504"_s) +
           QStringLiteral("等；不得税前扣除的归入 ") + acctStatutorySubjectLabel(u"FULL"_s, u"521"_s) +
           QStringLiteral("。") + limits;
}

QString acctBookTypeChartText(const QString& bookType) {
    // BASIC needs its own sentence, as the general one would announce 0 subjects.
    if (isBasic(bookType)) return QStringLiteral("不设会计科目（只登记收支粘贴簿等）");
    return QStringLiteral("%1 个会计科目").arg(acctStartingChartSize(bookType));
}

QString acctBookTypeGuideHead() {
    // Each arg() fills the lowest-numbered marker left, so the FULL count has to be supplied
    // before the SIMPLE one.
    return QStringLiteral(
               "法规按经营规模决定你要建哪种账：规模大的必须建“复式账”（%1 个科目），规模中等的建“简易账”"
               "（%2 个科目），规模很小且经税务机关批准可以只记收支粘贴簿。填这两个数并点“帮我判断应该"
               "建哪种账”，系统会告诉你哪一档、给出依据")
        .arg(acctStartingChartSize(u"FULL"_s))
        .arg(acctStartingChartSize(u"SIMPLE"_s));
}

QString acctOpeningNoSubjectsText() {
    return QStringLiteral(
               "现在还不能录金额：请先在上方点“帮我判断应该建哪种账”，系统会确定建账类型并自动生成对应科目，"
               "随后这里变成下拉选择（复式账 %1 个 / 简易账 %2 个，显示科目编码与名称）。")
        .arg(acctStartingChartSize(u"FULL"_s))
        .arg(acctStartingChartSize(u"SIMPLE"_s));
}

QString acctOpeningAffectedText(const QString& bookType, const QString& lastJoiner) {
    if (isSimple(bookType)) return QStringLiteral("账簿") + lastJoiner + QStringLiteral("应税所得");
    return QStringLiteral("账簿、资产负债表") + lastJoiner + QStringLiteral("应税所得");
}
