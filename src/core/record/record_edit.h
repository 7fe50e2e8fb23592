#pragma once

#include "core/record/record_entry.h"

#include <optional>

// What the record edit dialog (a dialog of the ledgers screens that other screens open through
// their page factories) closed with: exactly one of the two is set.
struct RecordEditResult {
    // The changed record ("保存修改").
    std::optional<RecordEntry> updated;
    // The id of the record whose attachments are to be opened (the paper-clip button); whatever was
    // changed in the dialog is dropped.
    std::optional<qint64> attachmentRecordId;

    bool operator==(const RecordEditResult&) const = default;
};
