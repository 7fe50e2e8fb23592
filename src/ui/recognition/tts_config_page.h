#pragma once

#include "core/recognition/tts_config.h"
#include "core/recognition/tts_helper.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class LoadStateStack;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// "语音播报设置": the language, voice, volume, rate and pitch that texts are read aloud with. The
// voice list offers the system voices that speak the chosen language, each named with what it speaks.
// The
// settings are loaded from the service when the page opens and pushed into TtsHelper at once and on
// every change; they are stored only by "保存" or "恢复默认设置". It does not stop a reading when it
// closes.
class TtsConfigPage : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString code;
        QString label;
        bool operator==(const Option&) const = default;
    };

    explicit TtsConfigPage(QString phone, QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    const QString& language() const { return language_; }
    double rate() const { return rate_; }
    double pitch() const { return pitch_; }
    double volume() const { return volume_; }
    const QString& selectedVoice() const { return selectedVoice_; }
    bool hasSystemVoices() const { return hasSystemVoices_; }
    // The host's voice list has been read (or the load failed and none will be).
    bool voicesRead() const { return voicesRead_; }
    const QList<Option>& languageOptions() const { return languageOptions_; }
    const QList<Option>& voiceOptions() const { return voiceOptions_; }

    // The four voice kinds offered until the system's voices replace them.
    static QList<Option> voiceKinds();
    // The language's name in voice labels; the code itself outside the table.
    static QString _languageLabel(const QString& code);
    // "童声" for the age "child", else "男声"/"女声" for the gender; "" otherwise.
    static QString _voiceGenderLabel(const QString& gender, const QString& age);
    // The name, followed by "（language·gender）" with what is known.
    static QString _voiceLabel(const QString& name, const QString& locale, const QString& gender,
                               const QString& age);
    // The value texts of the sliders: "13%", "慢"/"中"/"快", "0.5x".
    static QString volumeText(double volume);
    static QString rateText(double rate);
    static QString pitchText(double pitch);
    // The sentence "试听" reads for a language.
    static QString _sampleSentence(const QString& language);

private:
    QCoro::Task<> loadConfig();
    QCoro::Task<> loadVoiceOptions();
    // The voice list of the chosen language out of the host's voices; `preferred` is chosen when
    // offered, else the chosen voice stays when still offered, else "default".
    void offerVoicesOfLanguage(const QString& preferred);
    QCoro::Task<> save();
    QCoro::Task<> testSpeak();
    void resetDefaults();
    void onChanged();
    void pushIntoHelper();
    void render();
    void tip(const QString& text);
    QWidget* buildContent();

    QString phone_;
    bool loading_ = true;
    bool saving_ = false;
    QString language_ = QStringLiteral("zh-CN");
    double rate_ = 0.5;
    double pitch_ = 1.0;
    double volume_ = 1.0;
    QString selectedVoice_ = QStringLiteral("default");
    QString savedVoice_ = QStringLiteral("default");
    bool hasSystemVoices_ = false;
    bool voicesRead_ = false;
    QList<TtsVoice> systemVoices_;
    QList<Option> languageOptions_;
    QList<Option> voiceOptions_;

    LoadStateStack* stack_ = nullptr;
    QComboBox* languageBox_ = nullptr;
    QComboBox* voiceBox_ = nullptr;
    QLabel* voiceHint_ = nullptr;
    QSlider* volumeSlider_ = nullptr;
    QSlider* rateSlider_ = nullptr;
    QSlider* pitchSlider_ = nullptr;
    QLabel* volumeValue_ = nullptr;
    QLabel* rateValue_ = nullptr;
    QLabel* pitchValue_ = nullptr;
    QPushButton* listenButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
};
