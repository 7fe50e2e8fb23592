/*
 * Sorts a business into full, simple or register-only books by comparing monthly sales and
 * registered capital with four bounds. The amounts come from a service reply filtered by
 * acctParseThresholds or from a built-in table, and acctThreshold merges the two key by key. The
 * verdict and the card conditions both take their bounds from boundsOf, so the figures in the
 * texts follow those compared.
 */
#include "core/acct/setup/acct_book_type_judge.h"
#include "core/acct/setup/acct_setup_wire.h"

#include "base/money.h"

#include <cmath>

namespace {

// Serves both as the fallback amounts and as the list of keys accepted from the service: a key
// absent here is dropped by acctParseThresholds.
const AcctThresholds& defaults() {
    static const AcctThresholds kDefaults{
        {QStringLiteral("full_capital"), 200000},  {QStringLiteral("simple_capital"), 100000},
        {QStringLiteral("service"), 40000},        {QStringLiteral("produce"), 60000},
        {QStringLiteral("retail"), 80000},         {QStringLiteral("simple_service"), 15000},
        {QStringLiteral("simple_produce"), 30000}, {QStringLiteral("simple_retail"), 40000},
    };
    return kDefaults;
}

QString whole(double value) {
    return formatFixed(value, 0);
}

// The two sales bounds depend on the business type, the two capital bounds are the same for every
// type.
struct Bounds {
    double line;
    double floor;
    double fullCapital;
    double simpleCapital;
};

Bounds boundsOf(const QString& businessType, const std::optional<AcctThresholds>& thresholds) {
    // Filled by position, so the order must follow the fields of Bounds; swapping two values would
    // still compile.
    return {acctFullBookSalesLine(businessType, thresholds),
            acctSimpleBookSalesFloor(businessType, thresholds),
            acctThreshold(thresholds, QStringLiteral("full_capital")),
            acctThreshold(thresholds, QStringLiteral("simple_capital"))};
}

}  // namespace

// Entries are judged one by one, so a bad one doesn't spoil the rest: {"service": "50000",
// "retail": -1} keeps only service = 50000, and retail later falls back to 80000. The result is
// none or a map with at least one entry.
std::optional<AcctThresholds> acctParseThresholds(const Json& data) {
    const Json& map = json::member(data, "thresholds");
    if (!map.is_object()) return std::nullopt;
    AcctThresholds kept;
    for (const auto& [key, value] : map.items()) {
        const QString name = QString::fromStdString(key);
        if (!defaults().contains(name)) continue;
        std::optional<double> number;
        if (value.is_number()) {
            number = value.get<double>();
        } else if (value.is_string()) {
            bool ok = false;
            // The flag is needed because a failed conversion also returns 0. Texts such as "inf"
            // and "nan" do convert, which the finite check below catches.
            const double parsed = json::text(value).trimmed().toDouble(&ok);
            if (ok) number = parsed;
        }
        // A bound of 0 would be met by a business with no sales at all, and an infinite one by no
        // real amount.
        if (number && std::isfinite(*number) && *number > 0) kept.insert(name, *number);
    }
    if (kept.isEmpty()) return std::nullopt;
    return kept;
}

double acctThreshold(const std::optional<AcctThresholds>& thresholds, const QString& key) {
    if (thresholds) {
        const auto it = thresholds->constFind(key);
        // Checked again because the map may not have come through acctParseThresholds.
        if (it != thresholds->constEnd() && *it > 0) return *it;
    }
    return defaults().value(key, 0);
}

double acctFullBookSalesLine(const QString& businessType, const std::optional<AcctThresholds>& thresholds) {
    if (businessType == u"PRODUCE") return acctThreshold(thresholds, QStringLiteral("produce"));
    if (businessType == u"TRADE") return acctThreshold(thresholds, QStringLiteral("retail"));
    // Any other type, an empty one included, is measured as a service.
    return acctThreshold(thresholds, QStringLiteral("service"));
}

// The type tests must match those of acctFullBookSalesLine, so that floor and line belong to the
// same kind of business.
double acctSimpleBookSalesFloor(const QString& businessType,
                                const std::optional<AcctThresholds>& thresholds) {
    if (businessType == u"PRODUCE") return acctThreshold(thresholds, QStringLiteral("simple_produce"));
    if (businessType == u"TRADE") return acctThreshold(thresholds, QStringLiteral("simple_retail"));
    return acctThreshold(thresholds, QStringLiteral("simple_service"));
}

AcctBookTypeAdvice acctJudgeBookType(const QString& businessType,
                                     const std::optional<AcctThresholds>& thresholds, double monthlySales,
                                     double registeredCapital) {
    // Tiers are tried from the top down and either measure alone is enough. With the defaults,
    // TRADE with sales of 50000 and capital of 50000 misses 80000 and 200000 but reaches the floor
    // of 40000, so it gets SIMPLE.
    const Bounds b = boundsOf(businessType, thresholds);
    // A value that is not a number compares false everywhere.
    if (registeredCapital >= b.fullCapital || monthlySales >= b.line) {
        return {QStringLiteral("FULL"),
                QStringLiteral("符合《个体工商户建账管理暂行办法》第三条应设复式账的情形：注册资金在 ") +
                    whole(b.fullCapital / 10000) +
                    QStringLiteral(" 万元以上（含本数），或者月销售（营业）额达到 ") + whole(b.line) +
                    QStringLiteral(" 元以上。")};
    }
    // No upper bounds are tested here: anything at or above them has already returned FULL.
    if (registeredCapital >= b.simpleCapital || b.floor <= monthlySales) {
        return {QStringLiteral("SIMPLE"),
                QStringLiteral("符合《个体工商户建账管理暂行办法》第四条应设简易账的情形：注册资金在 ") +
                    whole(b.simpleCapital / 10000) + QStringLiteral(" 万元以上 ") +
                    whole(b.fullCapital / 10000) + QStringLiteral(" 万元以下，或者月销售（营业）额在 ") +
                    whole(b.floor) + u'~' + whole(b.line) + QStringLiteral(" 元之间。")};
    }
    // Reached when both measures are below the simple bounds, and also when both are NaN.
    return {QStringLiteral("BASIC"), QStringLiteral("未达到建账标准（《个体工商户建账管理暂行办法》第六条）："
                                                    "经县以上税务机关批准，可以只建立收支凭证粘贴簿、"
                                                    "进货销货登记簿，或者使用税控装置。")};
}

QString acctBookTypeCondition(const QString& bookType, const QString& businessType,
                              const std::optional<AcctThresholds>& thresholds) {
    // Describes the tier it is given and judges nothing. SIMPLE for PRODUCE with the defaults
    // names 10 to 20 万元 of capital and sales of 30000~60000.
    const Bounds b = boundsOf(businessType, thresholds);
    if (bookType == u"SIMPLE") {
        return QStringLiteral("注册资金 ") + whole(b.simpleCapital / 10000) + QStringLiteral(" 万元以上 ") +
               whole(b.fullCapital / 10000) + QStringLiteral(" 万元以下，或月销售额在本类的 ") +
               whole(b.floor) + u'~' + whole(b.line) + QStringLiteral(" 元之间");
    }
    if (bookType == u"BASIC") {
        return QStringLiteral(
            "规模低于上面两档（未达建账标准），经县以上税务机关批准后，只设收支凭证粘贴簿、进货销货登记簿或使"
            "用税控装置");
    }
    return QStringLiteral("注册资金 ") + whole(b.fullCapital / 10000) +
           QStringLiteral(" 万元以上，或月销售额达到本类的 ") + whole(b.line) + QStringLiteral(" 元以上");
}

QString acctWanLabel(double amount) {
    const double quotient = amount / 10000;
    // Infinity equals its own floor, so the finite check is what keeps it out of the whole-number
    // form. 123456 gives 12.3456 and shows as "12.3".
    if (std::isfinite(quotient) && quotient == std::floor(quotient)) return formatFixed(quotient, 0);
    return formatFixed(quotient, 1);
}
