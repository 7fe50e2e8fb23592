// Reading-aloud settings: one row per user with the language, rate, pitch, volume and voice the
// client reads texts with.

#include "service/core/database.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/schema.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QRegularExpression>
#include <cmath>

namespace {

QList<QStringList> ttsSchema() {
    return {
        // 1: one row per user.
        {
            QStringLiteral(R"(CREATE TABLE tts_configs (
                user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                language TEXT NOT NULL,
                speech_rate REAL NOT NULL,
                pitch REAL NOT NULL,
                volume REAL NOT NULL,
                voice TEXT NOT NULL,
                updated_at TEXT NOT NULL))"),
        },
    };
}

struct TtsConfig {
    QString language = QStringLiteral("zh-CN");
    double speechRate = 0.5;
    double pitch = 1.0;
    double volume = 1.0;
    QString voice = QStringLiteral("default");
};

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
    if (!std::isfinite(number) || number < low || number > high) validate::malformed();
    return number;
}

TtsConfig readSaveBody(const Request& request) {
    TtsConfig config;
    static const QRegularExpression languageForm(QStringLiteral("^[A-Za-z0-9-]{2,35}$"));
    const Json& language = json::member(request.body(), "language");
    const Json& voice = json::member(request.body(), "voice");
    if (!language.is_string() || !voice.is_string()) validate::malformed();
    config.language = json::toQ(language.get<std::string>());
    if (!languageForm.match(config.language).hasMatch()) validate::malformed();
    config.speechRate = numberIn(request, "speech_rate", 0.0, 1.0);
    config.pitch = numberIn(request, "pitch", 0.5, 2.0);
    config.volume = numberIn(request, "volume", 0.0, 1.0);
    config.voice = json::toQ(voice.get<std::string>());
    if (config.voice.trimmed().isEmpty() || config.voice.size() > 100) validate::malformed();
    return config;
}

}  // namespace

MOSS_MODULE_SCHEMA("tts", ttsSchema)

void registerTtsModule(Routes& routes, ServiceContext& ctx) {
    // Without a saved row the client's own defaults.
    routes.get(QStringLiteral("/mosstally/tts/config/{phone}"), Access::owner, [&ctx](Request& request) {
        QSqlQuery q = ctx.db.run(
            QStringLiteral(
                "SELECT language, speech_rate, pitch, volume, voice FROM tts_configs WHERE user_id = ?"),
            {request.caller().userId});
        TtsConfig config;
        if (q.next()) {
            config.language = q.value(0).toString();
            config.speechRate = q.value(1).toDouble();
            config.pitch = q.value(2).toDouble();
            config.volume = q.value(3).toDouble();
            config.voice = q.value(4).toString();
        }
        return Reply::ok(toJson(config));
    });

    routes.post(QStringLiteral("/mosstally/tts/config/save"), Access::owner, [&ctx](Request& request) {
        validate::phoneField(request);
        const TtsConfig config = readSaveBody(request);
        ctx.db.run(
            QStringLiteral("INSERT OR REPLACE INTO tts_configs (user_id, language, speech_rate, pitch, "
                           "volume, voice, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {request.caller().userId, config.language, config.speechRate, config.pitch, config.volume,
             config.voice, nowText()});
        return Reply::ok(toJson(config));
    });
}
