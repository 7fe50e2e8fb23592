// Reading-aloud settings: one row per user with the language, rate, pitch, volume and voice the
// client reads texts with.

#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/tts/tts_store.h"

#include <QRegularExpression>
#include <cmath>

namespace tts::routes {

namespace {

// Uses the member names that readSaveBody() reads, so a reply has the same form as the settings
// part of a save.
Json toJson(const TtsConfig& config) {
    Json data = Json::object();
    data["language"] = json::str(config.language);
    data["speech_rate"] = config.speechRate;
    data["pitch"] = config.pitch;
    data["volume"] = config.volume;
    data["voice"] = json::str(config.voice);
    return data;
}

// A number member within [low, high]; malformed otherwise (text, NaN, out of range).
double numberIn(const Request& request, const char* key, double low, double high) {
    const Json& value = json::member(request.body(), key);
    if (!value.is_number()) validate::malformed();
    const double number = value.get<double>();
    // NaN compares false with both bounds and would slip through them, hence the separate finite
    // test. The bounds themselves are allowed: a pitch of 0.5 or 2.0 passes, 2.1 does not.
    if (!std::isfinite(number) || number < low || number > high) validate::malformed();
    return number;
}

TtsConfig readSaveBody(const Request& request) {
    TtsConfig config;
    // "zh-CN" fits; "zh_CN" fails on the underscore and "z" on its length.
    static const QRegularExpression languageForm(QStringLiteral("^[A-Za-z0-9-]{2,35}$"));
    const Json& language = json::member(request.body(), "language");
    const Json& voice = json::member(request.body(), "voice");
    // Both types are settled here because get<std::string>() further down throws on any other JSON
    // type.
    if (!language.is_string() || !voice.is_string()) validate::malformed();
    config.language = json::toQ(language.get<std::string>());
    if (!languageForm.match(config.language).hasMatch()) validate::malformed();
    config.speechRate = numberIn(request, "speech_rate", 0.0, 1.0);
    config.pitch = numberIn(request, "pitch", 0.5, 2.0);
    config.volume = numberIn(request, "volume", 0.0, 1.0);
    config.voice = json::toQ(voice.get<std::string>());
    // Trimming serves only the blank test; the voice is kept with any spaces around it. The length
    // counts UTF-16 units, so 100 pass and 101 are refused.
    if (config.voice.trimmed().isEmpty() || config.voice.size() > 100) validate::malformed();
    return config;
}

// Without a saved row the client's own defaults.
Reply getConfig(ServiceContext& ctx, Request& request) {
    return Reply::ok(toJson(tts::store::configOf(ctx.db, request.caller().userId)));
}

Reply saveConfig(ServiceContext& ctx, Request& request) {
    // Only the check matters and the returned number is dropped: the row is written under the
    // caller's user id.
    validate::phoneField(request);
    // The whole body is read before the store is touched, so a refused member leaves the saved
    // settings as they were.
    const TtsConfig config = readSaveBody(request);
    tts::store::save(ctx.db, request.caller().userId, config, nowText());
    return Reply::ok(toJson(config));
}

constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/tts/config/{phone}", Access::owner, &getConfig),
    postRoute("/mosstally/tts/config/save", Access::owner, &saveConfig),
};

}  // namespace

}  // namespace tts::routes

void registerTtsModule(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes, ctx, tts::routes::kRoutes);
}
