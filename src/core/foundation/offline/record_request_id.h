#pragma once

#include <QString>

// The idempotency key of one record save, sent as "client_request_id": "rec-" + microseconds since
// the epoch + "-" + 16 lowercase hexadecimal digits from the system's secure random source. The
// service answers a repeated key with the record it saved the first time.
QString newRecordRequestId();
