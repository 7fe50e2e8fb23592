#pragma once

#include "base/json_util.h"
#include "core/foundation/offline/record_request_id.h"

#include <QString>

// The trimmed text form of the "client_request_id" of `body` when that is not empty, else a new
// id, so that a retried save keeps its key. Core only.
QString recordRequestIdOf(const Json& body);
