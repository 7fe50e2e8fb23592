#pragma once

#include "base/json_util.h"
#include "core/message/message_share_card.h"

// A system message of the list reply read into its share-card entry. Core only.
MessageShareEntry messageShareEntryFrom(const Json& message);
