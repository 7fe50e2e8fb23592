#pragma once

// The accounting engine's value types that the service tests' tables carry in QVariant columns,
// declared once for every test of the area.
#include "service/acct/engine/voucher.h"

#include <QMetaType>
#include <vector>

Q_DECLARE_METATYPE(std::vector<accounting::Entry>)
