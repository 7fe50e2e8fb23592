#pragma once

// The category tables and the keyword guess live in the base library, which the local service
// shares, so that a bill import on the service guesses categories from the same keywords.
#include "base/ledger_categories.h"
