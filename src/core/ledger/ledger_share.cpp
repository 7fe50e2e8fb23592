#include "core/ledger/ledger_share.h"

QString ledgerSharedFromText(const QString& ownerPhoneMasked, const QString& ownerRemark) {
    const QString phone = ownerPhoneMasked.trimmed();
    const QString remark = ownerRemark.trimmed();
    if (phone.isEmpty() && remark.isEmpty()) return QStringLiteral("其他用户");
    if (phone.isEmpty()) return remark;
    if (remark.isEmpty()) return phone;
    return remark + QStringLiteral("（") + phone + QStringLiteral("）");
}
