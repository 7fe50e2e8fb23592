#include "service/core/codes.h"

#include "base/error_code.h"

namespace codes {

// The client's own table, so that "message" reads the same as what the client shows.
QString message(int code) { return ErrorCode::getMessage(code); }

}  // namespace codes
