/*
 * Folds the white space of a typed deletion reason and checks the folded text, so blanks neither
 * pass for a reason nor use up its limit one by one.
 */
#include "core/acct/vouchers/acct_voucher_delete_reason.h"

#include "core/acct/registers/acct_document_void.h"

QString acctVoucherDeleteReasonNormalize(const QString& reason) {
    QString folded;
    folded.reserve(reason.size());
    bool inSpace = false;
    for (const QChar c : reason) {
        if (c.isSpace()) {
            // Only the first blank of a run is written: "a", two spaces, "b" becomes "a b".
            if (!inSpace) folded.append(QLatin1Char(' '));
            inSpace = true;
        } else {
            folded.append(c);
            inSpace = false;
        }
    }
    return folded.trimmed();
}

std::optional<QString> acctVoucherDeleteReasonError(const QString& reason) {
    const QString text = acctVoucherDeleteReasonNormalize(reason);
    if (text.isEmpty()) return QStringLiteral("请填写删除原因");
    if (acctCodePointCount(text) > 50) return QStringLiteral("删除原因不能超过 50 字");
    return std::nullopt;
}
