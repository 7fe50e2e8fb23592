#pragma once

#include "base/json_util.h"
#include "core/ledger/ledger_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The wire side of the ledger settings screen: its list readers and change bodies. Core only.

// One entry of the list's "data". Throws FormatError when the entry is not an object, or when
// "name" or "is_system" is present (not null) with another JSON type than text or boolean.
Ledger ledgerFromJson(const Json& entry);

// The rows of the list's "data" in reply order (null: none). Throws FormatError when "data" is not
// a list or one entry is unreadable (see ledgerFromJson): one bad entry fails the whole list.
QList<Ledger> ledgersFromListData(const Json& data);

// {"phone", "name", "ledger_type"}, and for a business ledger "entity_name", "address" and
// "open_year", all three as text.
Json ledgerAddBody(const QString& phone, const LedgerAddInput& input);
// {"phone", "old_name", "new_name"}.
Json ledgerRenameBody(const QString& phone, const QString& oldName, const QString& newName);
// {"phone", "name"}.
Json ledgerDeleteBody(const QString& phone, const QString& name);
// {"phone", "ledger_id", "remark"}.
Json ledgerOwnerRemarkBody(const QString& phone, qint64 ledgerId, const QString& remark);

// Posts one change and reads only its "code". Never throws.
QCoro::Task<LedgerChangeReply> postLedgerChange(QString path, Json body);
