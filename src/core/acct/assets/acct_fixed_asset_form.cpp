/*
 * Checks the typed texts of the fixed-asset dialogs and answers the message to show, or nothing
 * when the text passes. A field check trims, refuses an empty text, tests the syntax, and only
 * then parses and compares with the bounds, so the parsing can rely on the syntax. The form checks
 * chain the field checks and stop at the first failure. Nothing is kept between calls; only the
 * date check looks outside its arguments, at Clock.
 */
#include "core/acct/assets/acct_fixed_asset_form.h"

#include "base/clock.h"

#include <QRegularExpression>

namespace {

// The limit itself passes, since both users compare with >. Their messages spell it out as 1 亿元,
// so the number and those texts must change together.
const double kMaxAmount = 100000000.0;

// More than two characters after the first point.
bool hasMoreThanTwoDecimals(const QString& text) {
    // Counted on the text, not the parsed number, so trailing zeros count: "12.50" has 5 − 2 − 1 =
    // 2 and passes, "1.000" has 3 and does not.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point >= 0 && text.size() - point - 1 > 2;
}

QString todayText() {
    return Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

bool acctIsPlainDecimal(const QString& text) {
    // "12", "12.", ".5" and "-3" match; ".", "1,000" and "1e3" do not. Blanks are not skipped, so
    // the callers trim first.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    return pattern.match(text).hasMatch();
}

std::optional<QDate> acctStrictIsoDate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Writing the date back must give the same characters. Callers that compare the text itself,
    // as the date check does, depend on this.
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != text) return std::nullopt;
    return date;
}

std::optional<QString> acctFixedAssetNameError(const QString& name) {
    const QString text = name.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写资产名称");
    if (text.size() > 50) return QStringLiteral("资产名称不能超过 50 字");
    return std::nullopt;
}

std::optional<QString> acctFixedAssetValueError(const QString& cost) {
    const QString text = cost.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写原值");
    if (!acctIsPlainDecimal(text)) return QStringLiteral("原值请填写数字");
    // The syntax is already known to be good, so the conversion needs no ok flag. A sign is
    // allowed by the syntax, so "-5" gets the message about being above 0, not the one about
    // digits.
    const double value = text.toDouble();
    if (!(value > 0)) return QStringLiteral("原值必须大于 0");
    if (value > kMaxAmount) return QStringLiteral("原值不能超过 1 亿元");
    // Comes after the size check, so "100000000.001" is reported as too large, not as having too
    // many decimals.
    if (hasMoreThanTwoDecimals(text)) return QStringLiteral("原值最多保留两位小数");
    return std::nullopt;
}

std::optional<QString> acctFixedAssetDateError(const QString& startDate) {
    const QString text = startDate.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写启用日期");
    if (!acctStrictIsoDate(text)) return QStringLiteral("启用日期格式应为 yyyy-MM-dd");
    // Comparing texts works because both are zero-padded yyyy-MM-dd, where text order is date
    // order: "2024-09-30" sorts before "2024-10-01". This holds only after the strict format check
    // above. Today itself passes.
    if (text > todayText()) return QStringLiteral("启用日期不能晚于今天");
    return std::nullopt;
}

std::optional<QString> acctFixedAssetLifeError(const QString& usefulLife) {
    // Stricter than the plain decimal syntax: "5.0" is refused although its value is whole, while
    // "+5" passes.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = usefulLife.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写折旧年限");
    if (!whole.match(text).hasMatch()) return QStringLiteral("折旧年限请填写整数年");
    // Through double so that a long run of digits still compares by size.
    const double years = text.toDouble();
    if (years < 1) return QStringLiteral("折旧年限至少 1 年");
    if (years > 50) return QStringLiteral("折旧年限不能超过 50 年");
    return std::nullopt;
}

std::optional<QString> acctFixedAssetResidualRateError(const QString& residualRate) {
    const QString text = residualRate.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写预计残值率");
    if (!acctIsPlainDecimal(text)) return QStringLiteral("预计残值率请填写数字");
    const double rate = text.toDouble();
    if (rate < 0) return QStringLiteral("预计残值率不能小于 0");
    if (rate > 100) return QStringLiteral("预计残值率不能超过 100");
    if (hasMoreThanTwoDecimals(text)) return QStringLiteral("预计残值率最多保留两位小数");
    return std::nullopt;
}

// All five parameters are texts, so a swapped pair compiles unnoticed; the order here differs from
// the order of the checks below.
bool acctFixedAssetFormValid(const QString& startDate, const QString& usefulLife, const QString& name,
                             const QString& residualRate, const QString& cost) {
    return !acctFixedAssetNameError(name) && !acctFixedAssetValueError(cost) &&
           !acctFixedAssetDateError(startDate) && !acctFixedAssetLifeError(usefulLife) &&
           !acctFixedAssetResidualRateError(residualRate);
}

std::optional<QString> acctFixedAssetUpdateFormError(const QString& usefulLife, const QString& name,
                                                     const QString& residualRate) {
    if (auto error = acctFixedAssetNameError(name)) return error;
    if (auto error = acctFixedAssetLifeError(usefulLife)) return error;
    return acctFixedAssetResidualRateError(residualRate);
}

std::optional<QString> acctFixedAssetClearAmountError(const QString& label, const QString& amount) {
    const QString text = amount.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写") + label + QStringLiteral("（不发生可填 0）");
    if (!acctIsPlainDecimal(text)) return label + QStringLiteral("请填写数字");
    const double value = text.toDouble();
    if (value < 0) return label + QStringLiteral("不能小于 0");
    if (value > kMaxAmount) return label + QStringLiteral("不能超过 1 亿元");
    if (hasMoreThanTwoDecimals(text)) return label + QStringLiteral("最多保留两位小数");
    return std::nullopt;
}

std::optional<QString> acctFixedAssetDisposeFormError(const QString& disposalDate,
                                                      const QString& disposalType, const QString& expense,
                                                      const QString& income) {
    const QString type = disposalType.trimmed().toUpper();
    if (type != u"SELL" && type != u"SCRAP" && type != u"DAMAGE") return QStringLiteral("请选择处置方式");
    // Borrows the start-date check and swaps the field's name in its answer. This works because
    // each message there contains 启用日期; one worded without it would reach the user unchanged.
    if (auto error = acctFixedAssetDateError(disposalDate))
        return error->replace(QStringLiteral("启用日期"), QStringLiteral("处置日期"));
    // Income is judged before expense, the reverse of the parameter order.
    if (auto error = acctFixedAssetClearAmountError(QStringLiteral("清理收入"), income)) return error;
    return acctFixedAssetClearAmountError(QStringLiteral("清理费用"), expense);
}

QString acctFixedAssetDisposeTypeText(const QString& disposalType) {
    const QString type = disposalType.trimmed().toUpper();
    if (type == u"SELL") return QStringLiteral("出售");
    if (type == u"SCRAP") return QStringLiteral("报废");
    if (type == u"DAMAGE") return QStringLiteral("毁损");
    return QStringLiteral("其他处置");
}
