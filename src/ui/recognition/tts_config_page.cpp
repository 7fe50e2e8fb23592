/*
 * Builds the page where the read-aloud language, voice, volume, rate and pitch are chosen. The
 * fields are the source of what is shown: a control writes its field and calls onChanged, which
 * pushes the fields into TtsHelper and has render refill the controls from them. On opening,
 * loadConfig takes over the stored values, shows them, then waits for loadVoiceOptions to swap the
 * four voice kinds for the system's voices. The settings have to come first, because the voice
 * list is filtered by the loaded language and the stored voice is selected out of it.
 */
#include "ui/recognition/tts_config_page.h"

#include "base/money.h"
#include "base/spawn.h"
#include "core/foundation/startup/ui_config.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// QSlider holds whole numbers, so each range is cut into 1000 steps: one step is 0.001 of volume
// or rate and 0.0015 of pitch.
constexpr int kSliderSteps = 1000;

// Voices here come from speech-dispatcher; eSpeak NG gives it Mandarin and most other languages.
const QString kNoVoicesHint =
    u"未读取到系统语音清单，先按系统默认播报；安装 speech-dispatcher 与 eSpeak NG（sudo apt install speech-dispatcher speech-dispatcher-espeak-ng espeak-ng-data）后重进本页即可选择。"_s;
// The system has voices, none of them for the chosen language.
QString noVoiceOfLanguageHint(const QString& language) {
    return u"系统语音里没有「"_s + TtsConfigPage::_languageLabel(language) +
           u"」的音色，先按系统默认播报；可为 speech-dispatcher 安装该语种的语音后重进本页选择。"_s;
}
const QString kTtsConfigPageNote =
    u"提示：音色列表来自 speech-dispatcher 已安装的语音；想换更好听的声音，可为 speech-dispatcher 安装更多语音（如 eSpeak NG 的各语种语音），回到本页重新进入即可选择。"_s;

// The kit's icon, 22 pixels, at the left of a 24-pixel square.
QLabel* sectionIcon(const QString& name) {
    QLabel* label = iconLabel(name, AppColors::kPrimary, 22);
    label->setFixedSize(24, 24);
    return label;
}

// The slider position of a value within [low, high], and back.
int sliderPosition(double value, double low, double high) {
    // Needs high above low. Rounding loses a little: pitch 1.0 in [0.5, 2.0] lies at 333.33 and
    // becomes position 333, which sliderValue turns back into 0.9995.
    return int(std::lround((value - low) / (high - low) * kSliderSteps));
}

// The double factor comes first, so the division by the integer step count keeps its fraction.
double sliderValue(int position, double low, double high) {
    return low + (high - low) * position / kSliderSteps;
}

void fillBox(QComboBox* box, const QList<TtsConfigPage::Option>& options, const QString& current) {
    // Clearing and refilling move the current index; the blocker keeps the box from announcing
    // these steps as changes.
    const QSignalBlocker block(box);
    box->clear();
    for (const TtsConfigPage::Option& option : options) box->addItem(option.label, option.code);
    // A code that is not among the options gives index -1 and leaves the box without a selection,
    // as for a loaded language the system does not list, until loadConfig replaces it.
    box->setCurrentIndex(box->findData(current));
}

}  // namespace

// The voice kinds are set before the content is built, so the voice box has entries before the
// system has been asked for its voices.
TtsConfigPage::TtsConfigPage(QString phone, QWidget* parent)
    : QWidget(parent), phone_(std::move(phone)), voiceOptions_(voiceKinds()) {
    setObjectName(u"ttsConfigPage"_s);
    for (const TtsLanguageOption& option : ttsLanguageOptions())
        languageOptions_.append({option.code, option.label});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"语音播报设置"_s));
    stack_ = new LoadStateStack(buildContent(), LoadStateOptions{.retryText = QString()});
    layout->addWidget(stack_, 1);
    // loading_ starts out true, so this first call only shows the loading state; the controls are
    // filled once loadConfig has its answer.
    render();
    spawn(loadConfig(), this, [] {});
}

QList<TtsConfigPage::Option> TtsConfigPage::voiceKinds() {
    return {
        {u"default"_s, u"默认"_s}, {u"female"_s, u"女生"_s}, {u"male"_s, u"男生"_s}, {u"child"_s, u"小孩"_s}};
}

QString TtsConfigPage::_languageLabel(const QString& code) {
    static const QHash<QString, QString> names = {
        {u"zh-CN"_s, u"普通话"_s},
        {u"zh-HK"_s, u"粤语"_s},
        {u"zh-TW"_s, u"繁体中文（台湾）"_s},
        {u"ja-JP"_s, u"日语"_s},
        {u"en-US"_s, u"英语（美）"_s},
        {u"en-GB"_s, u"英语（英）"_s},
        {u"ko-KR"_s, u"韩语"_s},
        {u"fr-FR"_s, u"法语"_s},
        {u"de-DE"_s, u"德语"_s},
        {u"es-ES"_s, u"西班牙语"_s},
        {u"ru-RU"_s, u"俄语"_s},
        {u"it-IT"_s, u"意大利语"_s},
        {u"pt-BR"_s, u"葡萄牙语（巴西）"_s},
        {u"ar-SA"_s, u"阿拉伯语"_s},
        {u"th-TH"_s, u"泰语"_s},
        {u"vi-VN"_s, u"越南语"_s},
        {u"id-ID"_s, u"印尼语"_s},
        {u"hi-IN"_s, u"印地语"_s},
        {u"tr-TR"_s, u"土耳其语"_s},
        {u"nl-NL"_s, u"荷兰语"_s},
    };
    return names.value(code, code);
}

// The age is tested before the gender, so a child's voice marked "female" is labelled 童声. Both
// texts are compared trimmed and in lower case.
QString TtsConfigPage::_voiceGenderLabel(const QString& gender, const QString& age) {
    if (age.trimmed().toLower() == u"child") return u"童声"_s;
    const QString g = gender.trimmed().toLower();
    if (g == u"male") return u"男声"_s;
    if (g == u"female") return u"女声"_s;
    return QString();
}

QString TtsConfigPage::_voiceLabel(const QString& name, const QString& locale, const QString& gender,
                                   const QString& age) {
    // With locale "zh-CN", gender "female" and no age, a voice named X becomes "X（普通话·女声）"; with
    // only the locale known it is "X（普通话）", and with nothing known the bare name.
    QStringList words;
    if (!locale.trimmed().isEmpty()) words << _languageLabel(locale.trimmed());
    if (const QString word = _voiceGenderLabel(gender, age); !word.isEmpty()) words << word;
    if (words.isEmpty()) return name;
    return name + u"（"_s + words.join(u'·') + u"）"_s;
}

QString TtsConfigPage::volumeText(double volume) {
    return formatFixed(volume * 100, 0) + u"%"_s;
}

QString TtsConfigPage::rateText(double rate) {
    // Both bounds belong to the middle word: 0.35 and 0.65 read 中, 0.34 reads 慢 and 0.66 reads 快.
    if (rate < 0.35) return u"慢"_s;
    if (rate <= 0.65) return u"中"_s;
    return u"快"_s;
}

QString TtsConfigPage::pitchText(double pitch) {
    return formatFixed(pitch, 1) + u"x"_s;
}

QString TtsConfigPage::_sampleSentence(const QString& language) {
    if (language == u"zh-HK") return u"你好，呢一段係语音播报测试。"_s;
    if (language == u"ja-JP") return u"こんにちは、これは音声読み上げのテストです。"_s;
    if (language == u"en-US") return u"Hello, this is a text to speech test."_s;
    if (language == u"ko-KR") return u"안녕하세요, 이것은 음성 읽기 테스트입니다."_s;
    // Mandarin and every code without a sentence above end up here.
    return u"你好，这是一段语音播报测试。"_s;
}

QWidget* TtsConfigPage::buildContent() {
    auto* scroll = new ScrollColumn();
    QVBoxLayout* column = scroll->column();
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(8);

    column->addWidget(sectionHeader(u"语种"_s));
    auto* languageCard = new Card();
    auto* languageRow = new QHBoxLayout();
    languageRow->setSpacing(10);
    languageRow->addWidget(sectionIcon(u"language"_s));
    languageRow->addWidget(plainLabel(u"播报语种"_s, QString(), false));
    languageRow->addStretch(1);
    languageBox_ = new QComboBox();
    languageBox_->setObjectName(u"ttsLanguage"_s);
    languageBox_->setMinimumWidth(140);
    languageRow->addWidget(languageBox_);
    languageCard->body()->addLayout(languageRow);
    column->addWidget(languageCard);
    // The activated signal comes from the user's choice alone, not from setCurrentIndex, so render
    // can refill the box without running this handler again.
    connect(languageBox_, &QComboBox::activated, this, [this](int index) {
        language_ = languageBox_->itemData(index).toString();
        // The voices on offer are those of the new language.
        if (voicesRead_ && hasSystemVoices_) offerVoicesOfLanguage(selectedVoice_);
        onChanged();
    });

    column->addSpacing(8);
    column->addWidget(sectionHeader(u"声音设置"_s));
    auto* voiceCard = new Card();
    auto* voiceRow = new QHBoxLayout();
    voiceRow->setSpacing(10);
    voiceRow->addWidget(sectionIcon(u"record_voice_over"_s));
    voiceRow->addWidget(plainLabel(u"音色（系统语音）"_s, QString(), false));
    voiceRow->addStretch(1);
    voiceCard->body()->addLayout(voiceRow);
    // The voices' names are long ("Chinese (Mandarin, latin as Pinyin)（普通话）"): the list takes the
    // card's width under its label, and its popup with it, inside the window.
    voiceBox_ = new QComboBox();
    voiceBox_->setObjectName(u"ttsVoice"_s);
    // The width hint follows the minimum length of 12 characters set below instead of the longest
    // entry; otherwise one long voice name would widen the whole card.
    voiceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    voiceBox_->setMinimumContentsLength(12);
    // Cutting in the middle keeps both the start of the name and the language and gender at its
    // end readable.
    voiceBox_->view()->setTextElideMode(Qt::ElideMiddle);
    voiceCard->body()->addWidget(voiceBox_);
    connect(voiceBox_, &QComboBox::activated, this, [this](int index) {
        selectedVoice_ = voiceBox_->itemData(index).toString();
        onChanged();
    });
    // The text here is only a start value; render decides on each pass whether the hint is seen
    // and which of the two texts it carries.
    voiceHint_ = plainLabel(kNoVoicesHint, u"ttsVoiceHint"_s, false);
    voiceHint_->setWordWrap(true);
    voiceCard->body()->addWidget(voiceHint_);
    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(u"ttsDivider"_s);
    voiceCard->body()->addWidget(divider);

    // Builds one slider row and ties it to a field. The slider and label pointers are written
    // through the last two arguments, so render can reach them later.
    auto addSlider = [&](const QString& label, const QString& key, double low, double high, double* field,
                         QSlider** slider, QLabel** value) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        auto* caption = plainLabel(label, QString(), false);
        caption->setFixedWidth(40);
        row->addWidget(caption);
        *slider = new QSlider(Qt::Horizontal);
        (*slider)->setObjectName(key);
        (*slider)->setRange(0, kSliderSteps);
        row->addWidget(*slider, 1);
        *value = plainLabel(QString(), key + u"Value"_s, false);
        (*value)->setFixedWidth(44);
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(*value);
        voiceCard->body()->addLayout(row);
        // The inner lambda outlives this function, so it copies the field's address and the bounds
        // instead of referring to the locals. Unlike activated, valueChanged also fires when the
        // program moves the slider, which is why render blocks it.
        connect(*slider, &QSlider::valueChanged, this, [this, field, low, high](int position) {
            *field = sliderValue(position, low, high);
            onChanged();
        });
    };
    // The bounds of the three sliders are repeated in render and must stay the same there, or a
    // slider would stand at a place that does not match its value.
    addSlider(u"音量"_s, u"ttsVolume"_s, 0.0, 1.0, &volume_, &volumeSlider_, &volumeValue_);
    addSlider(u"语速"_s, u"ttsRate"_s, 0.0, 1.0, &rate_, &rateSlider_, &rateValue_);
    addSlider(u"音调"_s, u"ttsPitch"_s, 0.5, 2.0, &pitch_, &pitchSlider_, &pitchValue_);
    column->addWidget(voiceCard);

    column->addSpacing(12);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    listenButton_ = new QPushButton(material_icons::icon(u"volume_up"_s, AppColors::kPrimary), u"试听"_s);
    listenButton_->setObjectName(u"ttsListen"_s);
    saveButton_ = primaryButton(u"保存"_s);
    saveButton_->setIcon(material_icons::icon(u"save"_s, Qt::white));
    saveButton_->setObjectName(u"ttsSave"_s);
    for (QPushButton* button : {listenButton_, saveButton_}) {
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    connect(listenButton_, &QPushButton::clicked, this, [this] { spawn(testSpeak(), this, [] {}); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { spawn(save(), this, [] {}); });

    resetButton_ =
        new QPushButton(material_icons::icon(u"restart_alt"_s, AppColors::kPrimary), u"恢复默认设置"_s);
    resetButton_->setObjectName(u"ttsReset"_s);
    resetButton_->setProperty("link", true);
    resetButton_->setCursor(Qt::PointingHandCursor);
    column->addWidget(resetButton_, 0, Qt::AlignHCenter);
    connect(resetButton_, &QPushButton::clicked, this, &TtsConfigPage::resetDefaults);

    auto* note = plainLabel(kTtsConfigPageNote, u"ttsNote"_s, false);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    return scroll;
}

// Brings every control in line with the fields. It runs after each change, also from within a
// control's own handler, so nothing in it may set off onChanged again.
void TtsConfigPage::render() {
    // While loading, the controls are left as they are; the call after the load fills them.
    if (loading_) {
        stack_->showLoading();
        return;
    }
    stack_->showContent();
    fillBox(languageBox_, languageOptions_, language_);
    fillBox(voiceBox_, voiceOptions_, selectedVoice_);
    // While the host's list is being read nothing is said about it. After a failed load, which asks
    // the host nothing, the first hint stands.
    const bool noneOfLanguage = voiceOptions_.size() <= 1;
    voiceHint_->setVisible(voicesRead_ && (!hasSystemVoices_ || noneOfLanguage));
    voiceHint_->setText(hasSystemVoices_ ? noVoiceOfLanguageHint(language_) : kNoVoicesHint);
    for (auto [slider, value, low, high] :
         {std::tuple{volumeSlider_, volume_, 0.0, 1.0}, std::tuple{rateSlider_, rate_, 0.0, 1.0},
          std::tuple{pitchSlider_, pitch_, 0.5, 2.0}}) {
        // The field keeps its exact value; the slider only shows where it lies.
        const QSignalBlocker block(slider);
        // Without the blocker, moving the slider would write the rounded position back into the
        // field: a loaded pitch of 1.0 would turn into 0.9995 and be pushed into the helper
        // without the user touching anything.
        slider->setValue(sliderPosition(value, low, high));
    }
    volumeValue_->setText(volumeText(volume_));
    rateValue_->setText(rateText(rate_));
    pitchValue_->setText(pitchText(pitch_));
    saveButton_->setText(saving_ ? u"保存中..."_s : u"保存"_s);
    saveButton_->setEnabled(!saving_);
}

void TtsConfigPage::tip(const QString& text) {
    showAppToast(this, text, {.centered = true, .duration = 2s});
}

void TtsConfigPage::pushIntoHelper() {
    // The order here is pitch, then rate, while TtsConfigValues takes rate, then pitch. Both are
    // doubles, so a swap would compile without a word.
    TtsHelper::instance().setConfig(language_, selectedVoice_, pitch_, rate_, volume_);
}

void TtsConfigPage::onChanged() {
    pushIntoHelper();
    render();
}

QCoro::Task<> TtsConfigPage::loadConfig() {
    auto page = guardPage(this);
    loading_ = true;
    render();
    const std::optional<TtsConfigValues> loaded = co_await page(loadTtsConfig(phone_));
    // On a failed load the fields keep their initial values and the four voice kinds stay on
    // offer. Setting voicesRead_ ends the waiting for a list and lets the hint appear.
    if (!loaded) {
        loading_ = false;
        voicesRead_ = true;
        render();
        co_return;
    }
    language_ = loaded->language;
    rate_ = loaded->rate;
    pitch_ = loaded->pitch;
    volume_ = loaded->volume;
    savedVoice_ = loaded->voice;
    // The options are still the four kinds at this point. A stored system voice is not among them,
    // so "default" is shown for now and savedVoice_ keeps the name for loadVoiceOptions.
    const bool isKind = std::any_of(voiceOptions_.begin(), voiceOptions_.end(),
                                    [this](const Option& o) { return o.code == savedVoice_; });
    selectedVoice_ = isKind ? savedVoice_ : u"default"_s;
    // The content appears before the host's voices are read, so a slow voice list does not hold
    // back the other settings.
    loading_ = false;
    render();
    co_await loadVoiceOptions();
    // The loaded language reaches the helper as it is, even when this system does not list it.
    pushIntoHelper();
    languageOptions_.clear();
    for (const TtsLanguageOption& option : ttsLanguageOptions())
        languageOptions_.append({option.code, option.label});
    const bool listed = std::any_of(languageOptions_.begin(), languageOptions_.end(),
                                    [this](const Option& o) { return o.code == language_; });
    // A language missing from the list would leave its box blank, so the page falls back to
    // Mandarin, and the voices are filtered again because they belonged to the former language.
    if (!listed) {
        language_ = u"zh-CN"_s;
        if (hasSystemVoices_) offerVoicesOfLanguage(selectedVoice_);
    }
    render();
}

QCoro::Task<> TtsConfigPage::loadVoiceOptions() {
    auto page = guardPage(this);
    systemVoices_ = co_await page(TtsHelper::instance().getAvailableVoices());
    hasSystemVoices_ = !systemVoices_.isEmpty();
    voicesRead_ = true;
    // Reset first, so that the result is either the stored voice or "default"; a voice kind such
    // as "female" does not linger as the selection.
    selectedVoice_ = u"default"_s;
    offerVoicesOfLanguage(savedVoice_);
    render();
}

// Callers may pass selectedVoice_ itself as `preferred`, so the field must not be changed before
// both tests below have read it. Switching from Mandarin to Japanese with a Mandarin voice chosen
// ends at "default", unless that voice is offered for Japanese too.
void TtsConfigPage::offerVoicesOfLanguage(const QString& preferred) {
    voiceOptions_ = {{u"default"_s, u"系统默认"_s}};
    for (const TtsVoice& voice : ttsVoicesOf(systemVoices_, language_)) {
        const QString name = voice.name.trimmed();
        // The name serves as the option's code, so a voice without one could not be selected or
        // stored and is left out.
        if (name.isEmpty()) continue;
        voiceOptions_.append({name, _voiceLabel(name, voice.locale, voice.gender, voice.age)});
    }
    const auto offered = [this](const QString& code) {
        return std::any_of(voiceOptions_.begin(), voiceOptions_.end(),
                           [&code](const Option& o) { return o.code == code; });
    };
    if (offered(preferred))
        selectedVoice_ = preferred;
    else if (!offered(selectedVoice_))
        selectedVoice_ = u"default"_s;
}

QCoro::Task<> TtsConfigPage::save() {
    if (saving_) co_return;
    auto page = guardPage(this);
    saving_ = true;
    render();
    // The values are gathered before the wait. A slider moved while the save runs still reaches
    // the helper, but is not part of what this call stores.
    const QString text = co_await page(
        saveTtsConfig(phone_, TtsConfigValues{language_, rate_, pitch_, volume_, selectedVoice_}));
    // The returned text is shown as it stands; the page itself does not tell success from failure.
    tip(text);
    saving_ = false;
    render();
}

void TtsConfigPage::resetDefaults() {
    const TtsConfigValues defaults;
    language_ = defaults.language;
    rate_ = defaults.rate;
    pitch_ = defaults.pitch;
    volume_ = defaults.volume;
    selectedVoice_ = defaults.voice;
    // The helper gets the defaults here because setting the fields directly goes past onChanged.
    pushIntoHelper();
    render();
    spawn(save(), this, [] {});
}

QCoro::Task<> TtsConfigPage::testSpeak() {
    auto page = guardPage(this);
    // Only the sentence is handed over, in the language now chosen; voice, pitch, rate and volume
    // reach the helper through pushIntoHelper.
    const bool spoken = co_await page(TtsHelper::instance().speak(_sampleSentence(language_)));
    if (!spoken) tip(u"语音播报失败，请检查系统语音引擎"_s);
}
