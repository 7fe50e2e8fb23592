/*
 * Returns one fixed Chinese notice, stored as a compile-time string literal.
 */
#include "base/shared_ledger_text.h"

QString sharedLedgerReadOnlyText() {
    return QStringLiteral(
        "该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。");
}
