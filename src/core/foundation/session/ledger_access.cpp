/*
 * Converts share permissions and ledger kinds between the service's texts and the enum values,
 * trimming and lowering a text before it is compared.
 */
#include "core/foundation/session/ledger_access.h"

SharePermission sharePermissionFromText(const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value.isEmpty()) return SharePermission::none;
    return value == u"write" ? SharePermission::write : SharePermission::read;
}

QString sharePermissionText(SharePermission permission) {
    switch (permission) {
        case SharePermission::write:
            return QStringLiteral("write");
        case SharePermission::read:
            return QStringLiteral("read");
        case SharePermission::none:
            // none has no word of its own: it leaves the switch for the empty text, which
            // sharePermissionFromText reads as none again.
            break;
    }
    return QString();
}

LedgerKind ledgerKindFromText(const QString& text) {
    return text.trimmed().toLower() == u"business" ? LedgerKind::business : LedgerKind::personal;
}

QString ledgerKindText(LedgerKind kind) {
    return kind == LedgerKind::business ? QStringLiteral("business") : QStringLiteral("personal");
}
