#pragma once

#include "service/acct/engine/voucher.h"

#include <QString>
#include <QStringList>

namespace accounting::store {

// The statuses in the books as an SQL list ("'POSTED', 'REVERSED'"), made from the engine's one
// list so that no query spells them differently. Fixed texts only, never outside input.
inline QString inBooksStatusList() {
    QStringList quoted;
    for (const VoucherStatus status : kInBooksStatuses) quoted.append(u'\'' + voucherStatusText(status) + u'\'');
    return quoted.join(QStringLiteral(", "));
}

}  // namespace accounting::store
