#pragma once

#include "base/json_util.h"
#include "core/foundation/update/app_update_service.h"

// Reads the update check reply's "data" (null counts as an empty object): absent or null members
// take their defaults, and any other value is taken in its text form. Throws FormatError when
// "data" is not an object, "has_update" not a boolean or "file_size" not a number. Core only.
AppUpdateInfo appUpdateInfoFromJson(const Json& data);
