#pragma once

// The park result of a save as the service sends it: its "gamification" object.

#include "base/json_util.h"
#include "core/park/game_settlement.h"

#include <optional>

// Every key is optional: a number is truncated toward zero, and a missing key or a value of
// another kind reads as 0, false or an empty list. List elements are texts; a null element is
// kept as none, and any other value as its text form. Anything but an object reads as all zeros.
GameSettlement gameSettlementFromJson(const Json& object);

// The result when `object` is an object with at least one key; none otherwise (nothing to show).
std::optional<GameSettlement> nonEmptyGameSettlement(const Json& object);
