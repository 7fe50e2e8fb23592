#pragma once

#include "base/json_util.h"
#include "core/acct/archives/acct_backup.h"

// The backups reply's rows {id, title, created_at, size, download_url}, read once. Core only.

// The title without a date (and time) at its end, trimmed; the whole title trimmed when nothing
// else is left; "备份" when absent.
QString acctBackupDisplayTitle(const Json& backup);
// "备份_" + id + "_" + epoch milliseconds + ".json".
QString acctBackupFileName(const Json& backup, qint64 nowMs);
AcctBackupCard acctBackupCard(const Json& backup);
