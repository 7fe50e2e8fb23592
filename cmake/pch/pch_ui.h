#pragma once
// The core headers plus widgets: screens, the client and the tests.
#include "pch_core.h"

#include <QtWidgets>
