/*
 * Holds one row of speech settings per user and registers the table for it. Reading starts from
 * the struct's defaults and overwrites them only when a row exists, while saving writes the
 * complete row in a single statement.
 */
#include "service/tts/tts_store.h"

#include "service/server/database.h"
#include "service/server/schema.h"

#include <QSqlQuery>

namespace {

// The primary key on `user_id` is what limits a user to one row, and save() relies on it to
// replace the earlier one.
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

}  // namespace

MOSS_MODULE_SCHEMA("tts", ttsSchema)

namespace tts::store {

TtsConfig configOf(Database& db, qint64 userId) {
    QSqlQuery q =
        db.run(QStringLiteral(
                   "SELECT language, speech_rate, pitch, volume, voice FROM tts_configs WHERE user_id = ?"),
               {userId});
    TtsConfig config;
    if (q.next()) {
        // The indexes follow the column order of the SELECT above, so the two must change
        // together.
        config.language = q.value(0).toString();
        config.speechRate = q.value(1).toDouble();
        config.pitch = q.value(2).toDouble();
        config.volume = q.value(3).toDouble();
        config.voice = q.value(4).toString();
    }
    return config;
}

void save(Database& db, qint64 userId, const TtsConfig& config, const QString& at) {
    // On a key conflict SQLite deletes the old row and inserts this one, so a column left out
    // would not keep its earlier value; a new column has to be added here too.
    db.run(QStringLiteral("INSERT OR REPLACE INTO tts_configs (user_id, language, speech_rate, pitch, "
                          "volume, voice, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {userId, config.language, config.speechRate, config.pitch, config.volume, config.voice, at});
}

}  // namespace tts::store
