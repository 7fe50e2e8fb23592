#pragma once
// Heavy headers of every target; keep this list short and stable. Qt Core, QCoro and JSON only:
// the base library and the local service use it as it is.
#include <QtCore>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/json_util.h"
#include "json_instantiations.h"
