/*
 * Holds the preset adjustments that turn a year's book profit into taxable income. An amount sent
 * for an item goes through readTaxAdjustAmount, which gives either a Money value or one problem,
 * and taxableIncome then adds the accepted amounts to the profit. Whole cents are judged by the
 * voucher rules' isWholeCents, so adjustments and entries share one precision. The item list is
 * the sole state and is constant once built.
 */
#include "service/acct/engine/acct_tax_math.h"

#include "service/acct/engine/acct_voucher_rules.h"

namespace accounting {

namespace {

const QString kBasis = QStringLiteral("《个体工商户个人所得税计税办法》（国家税务总局令第35号）");

// Built on the first call and kept until the program ends, so the span and item pointers handed
// out below stay valid without being owned.
const std::vector<TaxAdjustItem>& items() {
    static const std::vector<TaxAdjustItem> list{
        {QStringLiteral("OWNER_SALARY"), QStringLiteral("业主工资薪金支出"),
         QStringLiteral("业主本人的工资薪金不得在税前扣除；账上列作费用的，按列支金额调增。依据：") + kBasis +
             QStringLiteral("第十三条")},
        {QStringLiteral("ENTERTAINMENT_EXCESS"), QStringLiteral("业务招待费超限额部分"),
         QStringLiteral("业务招待费按发生额的 60% 扣除，且最高不超过当年销售（营业）收入的 5‰，超出部分调增。依据：") +
             kBasis + QStringLiteral("关于业务招待费的规定")},
        {QStringLiteral("AD_EXCESS"), QStringLiteral("广告费和业务宣传费超限额部分"),
         QStringLiteral("不超过当年销售（营业）收入 15% 的部分据实扣除，超过部分调增，可结转以后年度扣除。依据：") +
             kBasis + QStringLiteral("关于广告费和业务宣传费的规定")},
        {QStringLiteral("MIXED_USE"), QStringLiteral("经营与家庭混用支出"),
         QStringLiteral("生产经营与个人、家庭生活混用难以分清的费用，其 40% 视为经营费用可扣除，其余 60% 调增。依据：") +
             kBasis + QStringLiteral("第十六条")},
        {QStringLiteral("NO_VALID_VOUCHER"), QStringLiteral("无合法凭证的支出"),
         QStringLiteral("没有发票等合法有效凭证的支出不得税前扣除，按列支金额调增。依据：国家税务总局公告2018年第28号"
                        "（企业所得税税前扣除凭证管理办法，个体工商户参照执行）")},
        {QStringLiteral("AFTER_TAX_521"), QStringLiteral("税后列支费用"),
         QStringLiteral("已在账面利润中不扣除，通常填 0。依据：") + kBasis + QStringLiteral("第十四条")},
        {QStringLiteral("OTHER_ADD"), QStringLiteral("其他纳税调增"),
         QStringLiteral("按税法规定不得扣除、本页其他项目未包含的支出。依据：") + kBasis +
             QStringLiteral("第十四条、第十五条")},
        {kTaxDeductCode, QStringLiteral("其他纳税调减"),
         QStringLiteral("按税法规定可以调减的金额，按负数填写。依据：《中华人民共和国个人所得税法》第四条；") + kBasis +
             QStringLiteral("第七条、第十七条")},
    };
    return list;
}

}  // namespace

std::span<const TaxAdjustItem> taxAdjustItems() { return items(); }

const TaxAdjustItem* taxAdjustItem(const QString& code) {
    for (const TaxAdjustItem& item : items())
        if (item.code == code) return &item;
    return nullptr;
}

TaxAmountReading readTaxAdjustAmount(const QString& code, const Json& value) {
    if (!value.is_number()) return {std::nullopt, TaxAmountProblem::notNumber};
    const std::optional<Money> amount = Money::fromJson(value);
    // A number that Money::fromJson cannot turn into an amount is reported as tooLarge as well.
    // The limit itself passes: 1,000,000,000.00 is accepted in size, one cent more is not.
    if (!amount || amount->abs() > kMaxTaxAdjustAmount) return {std::nullopt, TaxAmountProblem::tooLarge};
    if (!isWholeCents(*amount)) return {std::nullopt, TaxAmountProblem::subCent};
    if (code == kTaxDeductCode && *amount > Money()) return {std::nullopt, TaxAmountProblem::positiveDeduction};
    return {*amount, std::nullopt};
}

Money taxableIncome(Money profit, std::span<const Money> amounts) {
    Money total = profit;
    for (const Money amount : amounts) total += amount;
    return total;
}

}  // namespace accounting
