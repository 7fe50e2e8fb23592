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
