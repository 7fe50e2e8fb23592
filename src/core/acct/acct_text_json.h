#pragma once

#include "base/json_util.h"
#include "core/acct/acct_text.h"

#include <QString>

// acctUserFacingText over a reply's value, for the readers in core.

// The same over any JSON value, read through its text form; null or absent gives "".
QString acctUserFacingText(const Json& value);
