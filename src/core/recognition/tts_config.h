#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The reading-aloud settings a user keeps on the service.
struct TtsConfigValues {
    QString language = QStringLiteral("zh-CN");
    double rate = 0.5;    // 0..1
    double pitch = 1.0;   // 0.5..2
    double volume = 1.0;  // 0..1
    QString voice = QStringLiteral("default");
    bool operator==(const TtsConfigValues&) const = default;
};

// The settings stored for `phone` (GET "/mosstally/tts/config/{phone}"); nothing when the reply
// is not code 1000, cannot be read or does not come.
QCoro::Task<std::optional<TtsConfigValues>> loadTtsConfig(QString phone);

// Saves the settings (POST "/mosstally/tts/config/save") and answers the tip that tells how it
// went: "语音配置已保存"; the error table's text of another code, else "保存失败"; and
// "保存失败，请检查网络" when no readable reply came.
QCoro::Task<QString> saveTtsConfig(QString phone, TtsConfigValues values);
