#pragma once

#include "base/json_util.h"

#include <QString>

// The idempotency key of one record save, sent as "client_request_id": "rec-" + microseconds since
// the epoch + "-" + 16 lowercase hexadecimal digits from the system's secure random source. The
// service answers a repeated key with the record it saved the first time.
QString newRecordRequestId();

// The trimmed text form of the "client_request_id" of `body` when that is not empty, else a new
// id, so that a retried save keeps its key.
QString recordRequestIdOf(const Json& body);
