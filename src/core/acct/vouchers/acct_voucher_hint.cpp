/*
 * Builds the Chinese hint sentences for a voucher row's amount column from the arguments alone,
 * without state or look-ups. Both functions first turn the direction code into a side word; an
 * unknown code leaves that word empty and ends the call with an empty string.
 */
#include "core/acct/vouchers/acct_voucher_hint.h"

QString acctVoucherDirectionText(const QString& direction, bool amountInOtherColumn,
                                 const QString& subjectLabel) {
    QString side;
    if (direction == u"DEBIT") side = QStringLiteral("借方");
    if (direction == u"CREDIT") side = QStringLiteral("贷方");
    if (side.isEmpty()) return QString();
    if (amountInOtherColumn) {
        return subjectLabel + QStringLiteral(" 平时的余额在") + side +
               QStringLiteral(
                   "，现在金额填在另一列：如果确实是冲减（红字冲销、销货退回），可以这样填；否则请改填到「") +
               side + QStringLiteral("」。");
    }
    return subjectLabel + QStringLiteral(" 是") + side + QStringLiteral("余额科目 → 本行金额填「") + side +
           QStringLiteral("」。");
}

// Checks neither the balance nor the counterparts, yet the sentence asserts both, so the caller
// must have established them. The labels are joined inside one outer pair of brackets: A and B
// read 「A」「B」, while an empty list would leave a bare 「」.
QString acctVoucherDecreaseText(const QString& direction, const QString& subjectLabel,
                                const QStringList& counterpartLabels) {
    QString side;
    QString other;
    if (direction == u"DEBIT") {
        side = QStringLiteral("借方");
        other = QStringLiteral("贷方");
    }
    if (direction == u"CREDIT") {
        side = QStringLiteral("贷方");
        other = QStringLiteral("借方");
    }
    if (side.isEmpty()) return QString();
    return subjectLabel + QStringLiteral(" 平时的余额在") + side + QStringLiteral("，本行金额填在") + other +
           QStringLiteral("，表示它减少（付款、还款、退回等）；对方「") +
           counterpartLabels.join(QStringLiteral("」「")) + QStringLiteral("」已填在") + side +
           QStringLiteral("，借贷平衡，这样填是对的。");
}
