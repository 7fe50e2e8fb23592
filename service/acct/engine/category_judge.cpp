/*
 * Places a category in debit and credit subjects by searching keywords, first in the user's
 * answers and then in the category's name. judgeCategory is the entry point and keeps no state:
 * the caller passes all answers so far on every call, and their number sets the round. A keyword
 * hit gives a Kind, which decisionOf turns into codes, a tax treatment and a reason. When nothing
 * fits, a question goes out, and after two answers defaultDecision ends the exchange.
 */
#include "service/acct/engine/category_judge.h"

namespace accounting {

namespace {

// A kind picks the subjects, the tax treatment and the reason text in decisionOf. The last two are
// for income, the others for expenses.
enum class Kind {
    fixedAsset,
    inventory,
    wages,
    rentUtilities,
    taxes,
    nonDeductible,
    limited,
    running,
    sales,
    otherIncome
};

// A rule counts only for its own direction, so one keyword may have two rows: 货款 is inventory for
// an expense and sales for an income.
struct KeywordRule {
    const char16_t* keyword;
    bool isExpense;
    Kind kind;
};

// In order: the first keyword found decides. Equipment words place a name two ways (an expense
// or a fixed asset) and are looked at separately.
constexpr KeywordRule kRules[] = {
    {u"罚款", true, Kind::nonDeductible},
    {u"罚金", true, Kind::nonDeductible},
    {u"滞纳金", true, Kind::nonDeductible},
    {u"赞助", true, Kind::nonDeductible},
    {u"捐赠", true, Kind::nonDeductible},
    {u"个人", true, Kind::nonDeductible},
    {u"家庭", true, Kind::nonDeductible},
    {u"进货", true, Kind::inventory},
    {u"采购", true, Kind::inventory},
    {u"货款", true, Kind::inventory},
    {u"原材料", true, Kind::inventory},
    {u"库存", true, Kind::inventory},
    {u"工资", true, Kind::wages},
    {u"薪", true, Kind::wages},
    {u"社保", true, Kind::wages},
    {u"劳务", true, Kind::wages},
    {u"房租", true, Kind::rentUtilities},
    {u"租金", true, Kind::rentUtilities},
    {u"水电", true, Kind::rentUtilities},
    {u"电费", true, Kind::rentUtilities},
    {u"水费", true, Kind::rentUtilities},
    {u"燃气", true, Kind::rentUtilities},
    {u"物业", true, Kind::rentUtilities},
    {u"网费", true, Kind::rentUtilities},
    {u"税", true, Kind::taxes},
    {u"招待", true, Kind::limited},
    {u"宴请", true, Kind::limited},
    {u"广告", true, Kind::limited},
    {u"宣传", true, Kind::limited},
    {u"快递", true, Kind::running},
    {u"运费", true, Kind::running},
    {u"维修", true, Kind::running},
    {u"办公", true, Kind::running},
    {u"交通", true, Kind::running},
    {u"经营费用", true, Kind::running},
    {u"日常经营", true, Kind::running},
    {u"利息", false, Kind::otherIncome},
    {u"补贴", false, Kind::otherIncome},
    {u"赔偿", false, Kind::otherIncome},
    {u"其他收入", false, Kind::otherIncome},
    {u"销售", false, Kind::sales},
    {u"营业", false, Kind::sales},
    {u"服务", false, Kind::sales},
    {u"零售", false, Kind::sales},
    {u"批发", false, Kind::sales},
    {u"加工", false, Kind::sales},
    {u"货款", false, Kind::sales},
};

// A name with one of these words leads to equipmentQuestion before the name is tried against
// kRules.
constexpr const char16_t* kEquipmentWords[] = {u"设备", u"电脑", u"机器", u"机械", u"车辆", u"装修"};

const QString kAccountingSystem = QStringLiteral("《个体工商户会计制度》（财会字〔1997〕19号）");

// The order of the table decides, not the position in the text: "个人工资" contains both 个人 and 工资,
// and becomes nonDeductible because the row for 个人 comes first.
std::optional<Kind> kindIn(const QString& text, bool isExpense) {
    for (const KeywordRule& rule : kRules) {
        if (rule.isExpense == isExpense && text.contains(QStringView(rule.keyword))) return rule.kind;
    }
    return std::nullopt;
}

bool mentionsEquipment(const QString& text) {
    for (const char16_t* word : kEquipmentWords) {
        if (text.contains(QStringView(word))) return true;
    }
    return false;
}

// Starts from a plain deductible expense paid in cash, and each kind overrides only what differs.
// Kinds that stay in running expenses change no code, while the income kinds must replace both
// sides. Simple books have one subject for cash and bank, so both codes are 01 there.
JudgeDecision decisionOf(BookType type, Kind kind, const QString& why) {
    const bool full = type == BookType::full;
    const QString cash = full ? QStringLiteral("101") : QStringLiteral("01");
    const QString bank = full ? QStringLiteral("102") : QStringLiteral("01");
    const QString expense = full ? QStringLiteral("504") : QStringLiteral("32");
    const QString income = full ? QStringLiteral("501") : QStringLiteral("31");
    // The values are positional and follow the member order of JudgeDecision. Most members are
    // strings, so reordering them there would still compile and put codes in the wrong fields.
    JudgeDecision d{QStringLiteral("seed"),       expense, cash,
                    QStringLiteral("deductible"), why,     {kAccountingSystem}};
    switch (kind) {
        case Kind::fixedAsset:
            d.debitCode = full ? QStringLiteral("151") : QStringLiteral("06");
            d.taxDeductibility = QStringLiteral("no_impact");
            d.reason = why + QStringLiteral("：长期使用的资产计入固定资产，按月计提折旧后扣除");
            break;
        case Kind::inventory:
            d.debitCode = full ? QStringLiteral("121") : QStringLiteral("03");
            d.taxDeductibility = QStringLiteral("no_impact");
            d.reason = why + QStringLiteral("：购进商品或原材料计入存货，销售时结转成本");
            break;
        case Kind::wages:
            d.reason = why + QStringLiteral("：支付的工资、劳务费计入营业费用");
            break;
        case Kind::rentUtilities:
            d.reason = why + QStringLiteral("：经营场所的房租、水电等计入营业费用");
            break;
        case Kind::taxes:
            // The simple chart has 32 as its only expense subject of profit and loss, so taxes,
            // and below them non-deductible costs, stay there; full books have 503 and 521.
            d.debitCode = full ? QStringLiteral("503") : expense;
            d.reason = why + QStringLiteral("：经营缴纳的税金及附加计入营业税金");
            break;
        case Kind::nonDeductible:
            d.debitCode = full ? QStringLiteral("521") : expense;
            d.taxDeductibility = QStringLiteral("non_deductible");
            d.reason = why + QStringLiteral("：罚款、赞助、个人或家庭支出不得税前扣除，列为税后列支");
            break;
        case Kind::limited:
            d.taxDeductibility = QStringLiteral("limited");
            d.reason = why + QStringLiteral("：业务招待、广告宣传类支出按税法限额扣除");
            break;
        case Kind::running:
            d.reason = why + QStringLiteral("：日常经营支出计入营业费用");
            break;
        case Kind::sales:
            d.debitCode = bank;
            d.creditCode = income;
            d.taxDeductibility = QStringLiteral("no_impact");
            d.reason = why + QStringLiteral("：销售商品、提供服务取得的收入计入营业收入");
            break;
        case Kind::otherIncome:
            d.debitCode = bank;
            // Simple books have no counterpart of 511, so other income shares 31 with sales.
            d.creditCode = full ? QStringLiteral("511") : income;
            d.taxDeductibility = QStringLiteral("no_impact");
            d.reason = why + QStringLiteral("：与经营无直接关系的收入计入营业外收支");
            break;
    }
    return d;
}

// The last resort once the answers are used up. Full books get 504 against 101 for an expense and
// 102 against 501 for an income; the source "default" tells this result from a keyword hit.
JudgeDecision defaultDecision(BookType type, bool isExpense) {
    const bool full = type == BookType::full;
    JudgeDecision d;
    d.source = QStringLiteral("default");
    if (isExpense) {
        d.debitCode = full ? QStringLiteral("504") : QStringLiteral("32");
        d.creditCode = full ? QStringLiteral("101") : QStringLiteral("01");
        d.taxDeductibility = QStringLiteral("deductible");
        d.reason = QStringLiteral("未能按关键词归类，按支出的默认口径计入营业费用");
    } else {
        d.debitCode = full ? QStringLiteral("102") : QStringLiteral("01");
        d.creditCode = full ? QStringLiteral("501") : QStringLiteral("31");
        d.taxDeductibility = QStringLiteral("no_impact");
        d.reason = QStringLiteral("未能按关键词归类，按收入的默认口径计入营业收入");
    }
    d.basis = {kAccountingSystem};
    return d;
}

// The options are read back by kindIn when they return as answers, so each must keep a keyword of
// its direction: "进货或原材料" matches 进货 and becomes inventory, "个人或家庭消费" matches 个人 and becomes
// nonDeductible. An option reworded without one would leave the answer unplaced.
JudgeQuestion purposeQuestion(bool isExpense, int round) {
    const QString key = QStringLiteral("purpose_%1").arg(round);
    if (isExpense) {
        return {key,
                QStringLiteral("这类支出主要用于什么？"),
                {QStringLiteral("日常经营费用"), QStringLiteral("进货或原材料"),
                 QStringLiteral("员工工资或劳务"), QStringLiteral("个人或家庭消费")},
                QStringLiteral("类别名称无法确定对应的费用或资产科目")};
    }
    return {key,
            QStringLiteral("这类收入来自哪里？"),
            {QStringLiteral("销售商品或提供服务"), QStringLiteral("其他收入（利息、补贴、赔偿等）")},
            QStringLiteral("类别名称无法确定对应的收入科目")};
}

// judgeCategory recognises these options by 固定资产, by a leading 否 and by 日常经营, so a change of
// wording has to keep those parts.
JudgeQuestion equipmentQuestion(int round) {
    return {QStringLiteral("asset_%1").arg(round),
            QStringLiteral("购买的物品是否单价较高且使用一年以上？"),
            {QStringLiteral("是，作为固定资产"), QStringLiteral("否，作为日常经营费用")},
            QStringLiteral("设备类支出既可能是费用，也可能是固定资产")};
}

}  // namespace

QString defaultCategoryBook(const QString& category) {
    for (const char16_t* word : {u"进货", u"采购", u"销售", u"批发", u"零售", u"货款"}) {
        if (category.contains(QStringView(word))) return QStringLiteral("进货销货登记簿");
    }
    return QStringLiteral("收支凭证粘贴簿");
}

// Accepts 税控装置记录 as well, which defaultCategoryBook never picks.
bool isCategoryBook(const QString& book) {
    return book.isEmpty() || book == u"收支凭证粘贴簿" || book == u"进货销货登记簿" ||
           book == u"税控装置记录";
}

JudgeOutcome judgeCategory(BookType type, const QString& category, bool isExpense,
                           const std::vector<JudgeAnswer>& answers) {
    JudgeOutcome out;
    // The outcome has neither a question nor a decision here, so callers must not take an empty
    // question list alone as decided.
    if (type == BookType::basic) return out;
    const QString name = category.trimmed();
    // The latest answer speaks first: it was given to settle what the name left open.
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
        const QString& answer = it->answer;
        // kRules has no row for 固定资产, so kindIn could not place this answer. The test for 否 keeps
        // a typed "否，不是固定资产" from being booked as an asset.
        if (isExpense && answer.contains(u"固定资产") && !answer.startsWith(u"否")) {
            out.decision = decisionOf(type, Kind::fixedAsset, QStringLiteral("按补充回答"));
            return out;
        }
        // Tested before kindIn so that another keyword in the answer, such as 采购, cannot pull a
        // clear "no" into inventory.
        if (isExpense && answer.startsWith(u"否") && answer.contains(u"日常经营")) {
            out.decision = decisionOf(type, Kind::running, QStringLiteral("按补充回答"));
            return out;
        }
        // An answer without any keyword is passed over and the one before it is tried.
        if (const auto kind = kindIn(answer, isExpense)) {
            out.decision = decisionOf(type, *kind, QStringLiteral("按补充回答"));
            return out;
        }
    }
    // The round becomes part of the question's key: with no answers yet it is purpose_1, after one
    // unplaced answer purpose_2.
    const int round = int(answers.size()) + 1;
    // This must come before the name is looked at again, or an equipment name with two unplaced
    // answers would be asked a third time.
    if (answers.size() >= 2) {
        out.decision = defaultDecision(type, isExpense);
        return out;
    }
    // Comes before the keyword rules because such names often match one too: "办公设备" contains 办公
    // and would be booked as a running cost without asking.
    if (isExpense && mentionsEquipment(name)) {
        out.questions.push_back(equipmentQuestion(round));
        return out;
    }
    if (const auto kind = kindIn(name, isExpense)) {
        out.decision = decisionOf(type, *kind, QStringLiteral("按类别名称"));
        return out;
    }
    out.questions.push_back(purposeQuestion(isExpense, round));
    return out;
}

}  // namespace accounting
