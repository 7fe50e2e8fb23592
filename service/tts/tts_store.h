#pragma once

#include <QString>
#include <QtGlobal>

class Database;

// A user's reading-aloud settings; the defaults are the client's own.
struct TtsConfig {
    QString language = QStringLiteral("zh-CN");
    double speechRate = 0.5;
    double pitch = 1.0;
    double volume = 1.0;
    QString voice = QStringLiteral("default");
};

// The reading-aloud module's SQL over "tts_configs".
namespace tts::store {

// The user's saved settings; the defaults when none are saved.
TtsConfig configOf(Database& db, qint64 userId);
// Saves the user's settings whole, stamped `at`.
void save(Database& db, qint64 userId, const TtsConfig& config, const QString& at);

}  // namespace tts::store
