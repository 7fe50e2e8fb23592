#pragma once

// Json in QVariant columns of test tables. Declared apart from the other table types because the
// tests' precompiled header carries it (with its costly meta-type made once, see
// cmake/pch/test_instantiations.h): a test file must not declare it again.
#include "base/json_util.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Json)
