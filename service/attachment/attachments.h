#pragma once

class Database;

// What other modules may ask of the attachment library.
namespace attachments {

// Whether the attachment is one of the user's.
bool owns(Database& db, qint64 userId, qint64 attachmentId);

// Adds `delta` (never below 0 in all) to the number of vouchers that hold the attachment, which
// keeps it from being deleted while any does. Called by the module that binds it, within its
// transaction.
void addVoucherReferences(Database& db, qint64 attachmentId, int delta);

}  // namespace attachments
