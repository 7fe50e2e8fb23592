#pragma once

#include "base/json_util.h"
#include "core/attachment/attachment_record.h"

// The attachment lists as the service sends them, read into the records of attachment_record.h.

// The `data` of a list reply (absent or null: no rows). Each value is taken only in its JSON type:
// a value of another type (an id as text, a size as a fraction), an element that is no object or
// a `data` that is no list fails the whole list. An absent "ref_count" counts as `absentRefCount`
// (1 in the list of one record's attachments, 0 in the library).
std::optional<QList<AttachmentRecord>> readAttachmentRecords(const Json& data, qint64 absentRefCount = 0);

// The `data` of "/mosstally/attachment/all" as library entries, in the service's order; nothing
// when readAttachmentRecords fails it (a value of a wrong type anywhere).
std::optional<QList<ExistingAttachmentItem>> readExistingAttachmentItems(const Json& data);

// The `data` of the bound-records reply (absent or null: none), in the service's order. Absent or
// null members take their defaults; a member of another JSON type ("amount" as text, "id" that is
// not an integer), an element that is no object or a `data` that is no list fails the whole list.
std::optional<QList<BoundRecordItem>> readBoundRecordItems(const Json& data);

// A copy of `list` (attachment objects) sorted newest first on each object's "created_at" text
// ("" when absent) and the integer of the text of its "id" (0 when absent or not a number).
Json sortAttachmentsNewestFirst(const Json& list);
