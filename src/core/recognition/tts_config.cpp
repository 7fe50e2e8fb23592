/*
 * Loads and saves the reading-aloud settings with one service call each, and keeps the conversion
 * to and from JSON in functions that need no network. Loading is all or nothing: the reply must be
 * accepted and its members must have the right types, or the caller gets nothing. Saving turns its
 * outcome into a text for the user.
 */
#include "core/recognition/tts_config.h"
#include "core/recognition/tts_config_wire.h"

#include "base/error_code.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kTtsConfigSavePath = u"/mosstally/tts/config/save"_s;

// A number member within [low, high]; `fallback` when absent or null; nothing for another type.
std::optional<double> ttsConfigNumberMember(const Json& data, const char* key, double fallback, double low,
                                            double high) {
    const Json& value = json::member(data, key);
    // Null is tested before the type, so a missing setting takes its default and does not fail the
    // whole load.
    if (value.is_null()) return fallback;
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // std::clamp would let a NaN through, because it compares false with both bounds.
    if (std::isnan(number)) return std::nullopt;
    // A rate of 3 becomes 1 in the range 0..1, and a pitch of 0.1 becomes 0.5 in 0.5..2.
    return std::clamp(number, low, high);
}

// A text member: an empty string is kept as sent, null gives `fallback`, another type gives
// nothing.
std::optional<QString> ttsConfigTextMember(const Json& data, const char* key, const QString& fallback) {
    const Json& value = json::member(data, key);
    if (value.is_null()) return fallback;
    if (!value.is_string()) return std::nullopt;
    return json::toQ(value.get<std::string>());
}

}  // namespace

std::optional<TtsConfigValues> ttsConfigFromData(const Json& data) {
    if (!data.is_null() && !data.is_object()) return std::nullopt;
    const TtsConfigValues defaults;
    const std::optional<QString> language = ttsConfigTextMember(data, "language", defaults.language);
    const std::optional<double> rate = ttsConfigNumberMember(data, "speech_rate", defaults.rate, 0.0, 1.0);
    const std::optional<double> pitch = ttsConfigNumberMember(data, "pitch", defaults.pitch, 0.5, 2.0);
    const std::optional<double> volume = ttsConfigNumberMember(data, "volume", defaults.volume, 0.0, 1.0);
    const std::optional<QString> voice = ttsConfigTextMember(data, "voice", defaults.voice);
    // One member of the wrong type rejects them all: {"pitch": "high"} gives nothing, while
    // {"speech_rate": 0.8} gives that rate and defaults for the rest.
    if (!language || !rate || !pitch || !volume || !voice) return std::nullopt;
    return TtsConfigValues{*language, *rate, *pitch, *volume, *voice};
}

Json ttsConfigSaveBody(const QString& phone, const TtsConfigValues& values) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["language"] = json::str(values.language);
    body["speech_rate"] = double(values.rate);
    body["pitch"] = double(values.pitch);
    body["volume"] = double(values.volume);
    body["voice"] = json::str(values.voice);
    return body;
}

QCoro::Task<std::optional<TtsConfigValues>> loadTtsConfig(QString phone) {
    ServiceCallOptions options;
    options.reading.successFlagCounts = false;
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::ttsConfigPath(phone), nullptr, options);
    if (!reply.isOk()) co_return std::nullopt;
    co_return ttsConfigFromData(reply.data);
}

QCoro::Task<QString> saveTtsConfig(QString phone, TtsConfigValues values) {
    ServiceCallOptions options;
    options.reading.successFlagCounts = false;
    const ServiceResult reply = co_await callService(ServiceMethod::post, kTtsConfigSavePath,
                                                     ttsConfigSaveBody(phone, values), options);
    if (reply.isOk()) co_return u"语音配置已保存"_s;
    // The service answered but refused. A reply that is neither accepted nor refused falls through
    // to the network tip.
    if (reply.isRefused()) {
        const int code = int(reply.code);
        co_return ErrorCode::contains(code) ? ErrorCode::getMessage(code) : u"保存失败"_s;
    }
    co_return u"保存失败，请检查网络"_s;
}
