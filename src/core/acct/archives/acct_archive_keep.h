#pragma once

#include <QString>
#include <optional>

// The texts of the accounting archive: kinds, statuses, how long each is kept and whether it may
// be destroyed. Kinds and statuses compare trimmed and upper-cased. Pure; "today" is Clock's.

// Permanent: a keep-until date in year 9999 or later, or a text that is no date and begins with
// "9999". An empty text is not permanent.
bool acctIsArchiveKeepForever(const QString& keepUntil);
// "未知" when empty, "永久" when permanent, else the trimmed text.
QString acctArchiveKeepUntilText(const QString& keepUntil);
// "30 年", "永久" or "10 年" by kind (unknown kinds: 10 年).
QString acctArchiveKindKeepText(const QString& kind);
// The kind's description; "其他会计资料" for any other kind.
QString acctArchiveKindText(const QString& kind);
// "仅作记录，平台不保管档案本体" for HANDOVER, else "".
QString acctArchiveKindRecordOnlyNote(const QString& kind);
// "保管中", "已提交销毁申请", "已销毁", else "状态未知".
QString acctArchiveStatusText(const QString& status);
// Why the destroy action of a record is disabled, or nothing when it may be offered.
std::optional<QString> acctArchiveDestroyEntryText(const QString& keepUntil);
// Why a destruction request is refused, or nothing.
std::optional<QString> acctArchiveDestroyBlockReason(const QString& keepUntil);
