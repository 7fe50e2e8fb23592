/*
 * Adds up typed opening rows, finds the rows that stand in an unexpected column or on a
 * profit-and-loss subject, and words the explanations. The row issues and the gap guide both take
 * their totals from acctCheckOpening, so they agree with the balance check on the same rows. Codes
 * and amounts are trimmed before use, and amounts go through one parser. Results are values
 * computed afresh from the arguments, so they have to be recomputed after the rows change.
 */
#include "core/acct/subjects/acct_opening_check.h"

#include "core/acct/subjects/acct_opening_direction_wire.h"

#include <QRegularExpression>

namespace {

QString acctOpeningCheckTyped(const Json& row, const char* key) {
    return json::text(row, key).trimmed();
}

// Text that does not parse becomes zero, so the result cannot tell "abc" from a typed "0". The
// amount is not rounded here.
Money acctOpeningCheckAmountOf(const Json& row, const char* key) {
    return acctParseTypedAmount(acctOpeningCheckTyped(row, key)).value_or(Money());
}

// Asks whether something was typed, not whether it is a number: a code with "0" or "abc" in one
// column is filled, a code with two blank columns is not.
bool isFilled(const Json& row) {
    return row.is_object() && !acctOpeningCheckTyped(row, "subject_code").isEmpty() &&
           !(acctOpeningCheckTyped(row, "debit").isEmpty() && acctOpeningCheckTyped(row, "credit").isEmpty());
}

// Any value other than "debit" reads as the credit side.
QString sideWords(const QString& side) {
    return side == u"debit" ? QStringLiteral("借方") : QStringLiteral("贷方");
}

QString yuan(Money amount) {
    return formatFixed(amount, 2);
}

}  // namespace

// Accepts an optional sign and a plain decimal: "12.", ".5" and "-3.20" pass, while an empty text,
// ".", "1,000" and "1e3" give nullopt. The pattern is static so that it is compiled once.
std::optional<Money> acctParseTypedAmount(const QString& text) {
    static const QRegularExpression kDecimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
    const QString trimmed = text.trimmed();
    if (!kDecimal.match(trimmed).hasMatch()) return std::nullopt;
    return Money::parse(trimmed);
}

AcctOpeningCheck acctCheckOpening(const Json& rows) {
    AcctOpeningCheck check;
    // Rows that are not an array give the default result, zero totals and balanced.
    if (!rows.is_array()) return check;
    for (const Json& row : rows) {
        if (!isFilled(row)) continue;
        // Each amount is rounded before it is added, which differs from rounding the sum: two
        // debits of 0.005 make 0.02, not 0.01. A negative amount lowers its own column's total.
        check.debitTotal += acctOpeningCheckAmountOf(row, "debit").roundedToCents();
        check.creditTotal += acctOpeningCheckAmountOf(row, "credit").roundedToCents();
    }
    check.difference = check.debitTotal - check.creditTotal;
    // Both totals are whole cents, so the comparison needs no tolerance and a gap of 0.01 already
    // counts as unbalanced.
    check.balanced = check.difference.isZero();
    return check;
}

// Meant for an unbalanced check. With a difference of zero the sentence would still name the
// credit side as the larger one.
QString acctOpeningGuidance(const AcctOpeningCheck& check) {
    const bool debitOver = check.difference > Money();
    return QStringLiteral("期初余额必须“借方合计 = 贷方合计”，当前借方 ") + yuan(check.debitTotal) +
           QStringLiteral(" 元、贷方 ") + yuan(check.creditTotal) + QStringLiteral(" 元，") +
           (debitOver ? QStringLiteral("借方") : QStringLiteral("贷方")) + QStringLiteral("多出 ") +
           yuan(check.difference.abs()) + QStringLiteral(" 元。\n\n合规做法（任选其一）：\n") +
           QStringLiteral(
               "1. 开业前业主自己投入的钱（含垫付、实物）：记在贷方「301 业主投资」——这是最常见的情形；\n") +
           QStringLiteral(
               "2. 手头/账上的钱：记在借方「101 现金」「102 银行存款」；库存商品记「121 "
               "存货」；设备等长期使用的记"
               "「151 固定资产」；欠供应商/客户的钱记贷方「211 应付款项」；\n") +
           QStringLiteral("3. 向别人借的钱：记在贷方「201 借入款项」；\n") +
           QStringLiteral("4. 确实没有期初余额（新开业）：不加任何行即可（0 = 0 天然平衡）。\n\n") +
           QStringLiteral("调整后再次保存即可；期初不平衡时系统不会保存，也不会让你开始记账。");
}

// Equal totals do not rule out an issue: two rows with their columns swapped still balance. The
// text therefore states the totals separately from the advice to move the amount.
QString AcctOpeningRowIssue::text() const {
    const QString totals =
        balanced ? QStringLiteral("借方合计 ") + yuan(debitTotal) + QStringLiteral(" 元 = 贷方合计 ") +
                       yuan(creditTotal) + QStringLiteral(" 元，借贷已相等")
                 : QStringLiteral("借方合计 ") + yuan(debitTotal) + QStringLiteral(" 元 ／ 贷方合计 ") +
                       yuan(creditTotal) + QStringLiteral(" 元，借贷不相等（差 ") +
                       yuan((debitTotal - creditTotal).abs()) + QStringLiteral(" 元）");
    return subjectLabel + QStringLiteral(" 是") + acctDirectionBalanceText(direction) +
           QStringLiteral("科目，现在把这 ") + yuan(amount) + QStringLiteral(" 元填在了") +
           sideWords(filledSide) + QStringLiteral("。\n") + QStringLiteral("· 应改填到「") +
           sideWords(suggestedSide) + QStringLiteral("」（点金额输入框的标签可以看到建议方向）。\n") +
           QStringLiteral("· 当前借贷合计：") + totals + QStringLiteral("。\n") +
           QStringLiteral("· 只有确实表示负数余额（银行账户透支、红字冲销）才保留在") +
           sideWords(filledSide) + QStringLiteral("。");
}

QList<AcctOpeningRowIssue> acctOpeningRowIssues(const Json& rows, const Json& subjects) {
    QList<AcctOpeningRowIssue> issues;
    if (!rows.is_array()) return issues;
    const AcctOpeningCheck check = acctCheckOpening(rows);
    // Skipped rows still advance the index, so rowIndex is the position in the caller's array and
    // not among the filled rows.
    for (int index = 0; index < int(rows.size()); ++index) {
        const Json& row = rows[size_t(index)];
        if (!row.is_object()) continue;
        const Json* subject = acctSubjectByCode(subjects, acctOpeningCheckTyped(row, "subject_code"));
        if (!subject) continue;
        const QString direction = acctSubjectDirectionOf(*subject);
        // Without a known normal side there is nothing to compare the column with, so the row is
        // passed over.
        if (direction.isEmpty()) continue;
        const Money debit = acctOpeningCheckAmountOf(row, "debit");
        const Money credit = acctOpeningCheckAmountOf(row, "credit");
        // Also drops rows whose amounts do not parse, since those read as zero.
        if (debit.isZero() && credit.isZero()) continue;
        // When both columns hold an amount the debit one decides: 5 in debit and 3 in credit is
        // reported for a CREDIT subject with the amount 5, and not at all for a DEBIT subject.
        const QString filled = debit.isZero() ? QStringLiteral("credit") : QStringLiteral("debit");
        const QString suggested = acctOpeningSuggestColumn(direction);
        if (suggested == filled) continue;
        const QString label = (json::text(*subject, "code") + u' ' + json::text(*subject, "name")).trimmed();
        // The values are matched to the struct's fields by position, so this order has to follow
        // the declaration of AcctOpeningRowIssue.
        issues.append({index, label, direction, debit.isZero() ? credit : debit, filled, suggested,
                       check.debitTotal, check.creditTotal, check.balanced});
    }
    return issues;
}

// The edited row and the subjects are accepted but not read; the answer depends on the totals
// alone.
AcctOpeningGapGuide acctOpeningGapGuide(std::optional<int>, const Json& rows, const Json&) {
    const AcctOpeningCheck check = acctCheckOpening(rows);
    if (check.balanced) return {};
    // The short side is the one with the smaller total: debit 800 against credit 1000 gives a
    // difference of -200, hence a gap of 200 on the debit side.
    return {check.difference.abs(),
            check.difference.isNegative() ? QStringLiteral("debit") : QStringLiteral("credit")};
}

// One of the three signs is enough. The leading 5 covers FULL codes such as 504, whereas the
// SIMPLE codes 31 and 32 can be recognised only by their category or sub-category.
bool acctOpeningIsPnlSubject(const Json& subject) {
    return json::text(subject, "code").trimmed().startsWith(u'5') ||
           json::text(subject, "category").trimmed().toUpper() == u"PL" ||
           json::text(subject, "sub_category").trimmed().toUpper().startsWith(QStringLiteral("PL_"));
}

QList<int> acctOpeningPnlRowIndexes(const Json& rows, const Json& subjects) {
    QList<int> indexes;
    if (!rows.is_array()) return indexes;
    for (int index = 0; index < int(rows.size()); ++index) {
        const Json& row = rows[size_t(index)];
        // Uses the typed test, not the amount, so a profit-and-loss row with "0" is listed too,
        // although acctOpeningRowIssues would skip it.
        if (!isFilled(row)) continue;
        const Json* subject = acctSubjectByCode(subjects, acctOpeningCheckTyped(row, "subject_code"));
        // A code that is not found among the subjects is left out, because its kind cannot be
        // told.
        if (subject && acctOpeningIsPnlSubject(*subject)) indexes.append(index);
    }
    return indexes;
}

QString acctOpeningPnlGuidance(const QStringList& labels) {
    const QString named = labels.isEmpty() ? QStringLiteral("所选科目") : labels.join(QStringLiteral("、"));
    return QStringLiteral("期初余额不能用损益类科目（") + named + QStringLiteral("）。\n\n") +
           QStringLiteral(
               "原因：期初余额是上一年年末余额的结转，而收入、成本、税金、费用这类科目在年末已经结平、余额为 "
               "0"
               "（《个体工商户会计制度[试行]》要求年末转入\"本年应税所得\"或\"留存利润\"、结转后无余额），"
               "所以它们不会、也不能出现在期初里。把它们填进期初，会让资产负债表出现\"资产 ≠ 负债 + "
               "业主权益\"，"
               "账套也就无法正常结账。\n\n") +
           QStringLiteral("正确做法：\n") +
           QStringLiteral("1. 开业前业主自己投入的钱（含垫付、实物）→ 改填贷方「301 业主投资」；\n") +
           QStringLiteral("2. 已经发生的收入/费用属于本年度业务 → 用「记账」或凭证登记，不要放进期初；\n") +
           QStringLiteral(
               "3. 拿不准就不填本金来源那一行，先只登记手头与账上的资产（101 现金 / 102 银行存款 / 121 "
               "存货等），"
               "系统会告诉你还差多少、差额该补到哪一方。");
}
