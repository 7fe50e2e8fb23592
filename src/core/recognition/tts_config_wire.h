#pragma once

// The reading-aloud settings as the service sends and takes them.

#include "base/json_util.h"
#include "core/recognition/tts_config.h"

#include <QString>
#include <optional>

// The settings of a reply's "data" (null counts as an empty object): a missing member takes its
// default, numbers are clamped to their ranges. Nothing when "data" or a member has another type.
std::optional<TtsConfigValues> ttsConfigFromData(const Json& data);

// The save body {phone, language, speech_rate, pitch, volume, voice}, numbers as decimals.
Json ttsConfigSaveBody(const QString& phone, const TtsConfigValues& values);
