#pragma once
// Heavy headers of every target, and the small base headers most files include; keep this list
// short and stable. Qt Core, QCoro and JSON only: the base library and the local service use it as
// it is.
#include <QtCore>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/app_error.h"
#include "base/clock.h"
#include "base/json_util.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "json_instantiations.h"
