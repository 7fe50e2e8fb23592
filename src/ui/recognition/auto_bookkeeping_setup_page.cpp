/*
 * Builds the settings page for a global capture hotkey and the dialog that records a new key
 * combination. The page copies the manager's state into its own fields at construction; after
 * that, a user action runs as a coroutine that asks the manager first and changes the fields only
 * once the manager has answered without an error. The fields are then pushed to the widgets by
 * render(). The dialog works on its own copy of the hotkey: the box turns a key press into text,
 * the dialog shows it, and Save hands it back to the page, which asks the manager to enable it.
 */
#include "ui/recognition/auto_bookkeeping_setup_page.h"

#include "base/spawn.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/recognition/desktop_hotkey.h"
#include "platform/app_lifecycle.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Stands in when the manager's state holds no hotkey. It is what the page shows and what the
// dialog starts from; switching the feature on sends manager.desktopHotkey() instead.
const QString kDefaultHotkey = u"Ctrl+Alt+A"_s;

QLabel* autoBookkeepingSetupPageTitleLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

// The hotkey's label is part of the text, so render() sets the whole text again when the hotkey
// changes.
QString instructionsText(const QString& hotkey) {
    const QString label = desktopHotkeyLabel(hotkey);
    return u"怎么用：\n"_s + u"1. 打开上面的开关，"_s + label + u" 即全局生效（应用不在前台也能用）；\n"_s +
           u"2. 在支付、订单或账单页面上按下快捷键：屏幕会变暗，按住鼠标左键拖动选出要记的金额区域；\n"_s +
           u"3. 松开鼠标即完成截屏，青禾簿自动识别并弹出确认表；按 Esc 或点右键可取消本次截屏；\n"_s +
           u"4. 确认后与「悬浮球截图记账」完全一致：保存流水、上传截图到凭证附件，经营账本还会生成合规记账凭证草稿。"_s;
}

void notify(QWidget* page, const QString& text) {
    showAppToast(page, text);
}

}  // namespace

SettingSwitch::SettingSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(u"启用快捷键记账"_s);
}

// Changes only the drawn position and emits nothing. A click does not call it, so when the manager
// refuses to enable the hotkey the switch has never moved and needs no rollback.
void SettingSwitch::setOn(bool on) {
    on_ = on;
    update();
}

void SettingSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted size of 46 x 26 the track is 44 x 20 and starts at (1, 3). The knob is 20 - 4
    // = 16 across; its left edge is at 1 + 2 = 3 when off and at 45 - 16 - 2 = 27 when on, so it
    // keeps 2 px from the track's edge on both sides.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? AppColors::kPrimary : AppColors::kDisabledGrey);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    const qreal x = on_ ? track.right() - d - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

AutoBookkeepingSetupPage::AutoBookkeepingSetupPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"autoBookkeepingSetupPage"_s);
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    // Read once: the fields below are copies, and nothing on this page listens for later changes
    // of this state.
    const AutoBookkeepingState& state = manager.state();
    bubbleEnabled_ = state.captureBubbleEnabled;
    guardConfirmed_ = state.backgroundGuardConfirmed;
    hotkeyEnabled_ = state.desktopHotkeyEnabled;
    hotkey_ = state.desktopHotkey.isEmpty() ? kDefaultHotkey : state.desktopHotkey;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"快捷键记账"_s));
    auto* scroll = new ScrollColumn(ScrollColumn::kReadingWidth);
    layout->addWidget(scroll, 1);
    QVBoxLayout* column = scroll->column();
    column->setSpacing(12);

    // 1. The switch.
    auto* switchCard = new Card();
    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(12);
    switchIcon_ = new QLabel();
    switchIcon_->setObjectName(u"hotkeySwitchIcon"_s);
    switchIcon_->setFixedSize(28, 28);
    switchRow->addWidget(switchIcon_, 0, Qt::AlignTop);
    auto* switchTexts = new QVBoxLayout();
    switchTexts->setSpacing(4);
    switchTexts->addWidget(autoBookkeepingSetupPageTitleLabel(u"启用快捷键记账"_s));
    switchTexts->addWidget(
        plainLabel(u"在任意应用里按下快捷键即可框选截屏；截完自动识别并弹出确认表，确认后生成记账"_s,
                   u"hotkeySwitchNote"_s));
    switchRow->addLayout(switchTexts, 1);
    switch_ = new SettingSwitch();
    switch_->setObjectName(u"hotkeySwitch"_s);
    switchRow->addWidget(switch_, 0, Qt::AlignVCenter);
    switchCard->body()->addLayout(switchRow);
    column->addWidget(switchCard);
    // The request is the opposite of the last confirmed state, not of what was last clicked. A
    // second click while the first request is pending therefore asks for the same value again.
    connect(switch_, &QAbstractButton::clicked, this,
            [this] { spawn(toggleDesktopHotkey(!hotkeyEnabled_), QStringLiteral("快捷键记账设置")); });

    // 2. The current hotkey.
    auto* hotkeyCard = new Card();
    auto* hotkeyRow = new QHBoxLayout();
    auto* hotkeyTexts = new QVBoxLayout();
    hotkeyTexts->setSpacing(4);
    hotkeyTexts->addWidget(autoBookkeepingSetupPageTitleLabel(u"当前快捷键"_s));
    // Left empty here, like the instructions further down; render() fills both before the
    // constructor ends.
    hotkeyLabel_ = plainLabel(QString(), u"currentHotkey"_s);
    hotkeyTexts->addWidget(hotkeyLabel_);
    hotkeyRow->addLayout(hotkeyTexts, 1);
    auto* change = new QPushButton(u"修改"_s);
    change->setObjectName(u"changeHotkey"_s);
    change->setCursor(Qt::PointingHandCursor);
    hotkeyRow->addWidget(change, 0, Qt::AlignVCenter);
    hotkeyCard->body()->addLayout(hotkeyRow);
    column->addWidget(hotkeyCard);
    connect(change, &QPushButton::clicked, this,
            [this] { spawn(changeDesktopHotkey(), QStringLiteral("快捷键记账设置")); });

    // 3. Capture now.
    auto* captureCard = new Card();
    auto* captureRow = new QHBoxLayout();
    auto* captureTexts = new QVBoxLayout();
    captureTexts->setSpacing(4);
    captureTexts->addWidget(autoBookkeepingSetupPageTitleLabel(u"立即截屏"_s));
    captureTexts->addWidget(plainLabel(u"不想记快捷键时，也可以在这里直接开始框选"_s, u"captureNowNote"_s));
    captureRow->addLayout(captureTexts, 1);
    auto* start = primaryButton(u"开始"_s);
    start->setObjectName(u"captureNow"_s);
    captureRow->addWidget(start, 0, Qt::AlignVCenter);
    captureCard->body()->addLayout(captureRow);
    column->addWidget(captureCard);
    connect(start, &QPushButton::clicked, this,
            [this] { spawn(captureNow(), QStringLiteral("快捷键记账设置")); });

    // 4. How it works.
    auto* helpCard = new Card();
    instructions_ = plainLabel(QString(), u"hotkeyInstructions"_s);
    instructions_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    helpCard->body()->addWidget(instructions_);
    column->addWidget(helpCard);
    column->addStretch(1);

    // Shows the copied state at once, without waiting for the platform's answers requested below.
    render();
    // The platform is asked again on each return to the foreground, since its answers can change
    // while the app is away. With the page as context object, the connection ends when the page is
    // destroyed.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) spawn(askPlatform(), QStringLiteral("快捷键记账设置"));
    });
    spawn(askPlatform(), QStringLiteral("快捷键记账设置"));
}

// Brings the switch, its icon, the hotkey label and the help text in line with hotkeyEnabled_ and
// hotkey_. Call it after changing either field, as the setters of these widgets are used nowhere
// else.
void AutoBookkeepingSetupPage::render() {
    switch_->setOn(hotkeyEnabled_);
    switchIcon_->setPixmap(
        material_icons::icon(u"keyboard", hotkeyEnabled_ ? AppColors::kPrimary : AppColors::kIdleGrey)
            .pixmap(28, 28));
    hotkeyLabel_->setText(desktopHotkeyLabel(hotkey_));
    instructions_->setText(instructionsText(hotkey_));
}

QCoro::Task<> AutoBookkeepingSetupPage::askPlatform() {
    auto page = guardPage(this);
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    // Neither answer shows anything on the desktop; they are kept as the screen's state.
    headlessLaunch_ = co_await page(manager.isHeadlessLaunchRequested());
    ignoringBatteryOptimizations_ = co_await page(manager.isIgnoringBatteryOptimizations());
}

QCoro::Task<> AutoBookkeepingSetupPage::toggleDesktopHotkey(bool on) {
    auto page = guardPage(this);
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    if (!on) {
        co_await page(manager.disableDesktopHotkeyCapture());
        // The field changes only after the manager's call has come back, so until then the switch
        // keeps showing "on".
        hotkeyEnabled_ = false;
        render();
        co_return;
    }
    const std::optional<QString> error =
        co_await page(manager.enableDesktopHotkeyCapture(manager.desktopHotkey()));
    // An empty optional means success. On an error the fields stay as they were, and since the
    // switch did not move, no render() is needed.
    if (error) {
        notify(this, *error);
        co_return;
    }
    hotkeyEnabled_ = true;
    // Read back from the manager, so that the page shows the hotkey the manager holds rather than
    // its own earlier copy.
    hotkey_ = manager.desktopHotkey();
    render();
    notify(this, u"快捷键已生效："_s + desktopHotkeyLabel(hotkey_));
}

// Recording a new combination also switches the feature on: the manager is asked to enable the
// chosen hotkey even if the switch was off. If it refuses, both the old hotkey and the old switch
// position stay.
QCoro::Task<> AutoBookkeepingSetupPage::changeDesktopHotkey() {
    auto page = guardPage(this);
    const std::optional<QString> chosen = co_await page(showDesktopHotkeyDialog(this, hotkey_));
    // No value means that the dialog was cancelled, and the manager is not contacted.
    if (!chosen) co_return;
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    const std::optional<QString> error = co_await page(manager.enableDesktopHotkeyCapture(*chosen));
    if (error) {
        notify(this, *error);
        co_return;
    }
    hotkey_ = manager.desktopHotkey();
    hotkeyEnabled_ = true;
    render();
    notify(this, u"快捷键已更新："_s + desktopHotkeyLabel(hotkey_));
}

QCoro::Task<> AutoBookkeepingSetupPage::captureNow() {
    auto page = guardPage(this);
    const bool started = co_await page(AutoBookkeepingManager::instance().startDesktopCapture());
    if (!started) notify(this, u"无法开始截屏，请重试"_s);
}

// ---- the hotkey dialog ----

HotkeyBox::HotkeyBox(QWidget* parent) : QLabel(parent) {
    setObjectName(u"hotkeyBox"_s);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(44);
}

// Takes key presses in event() because QWidget::event() handles Tab as a focus change before
// keyPressEvent() would see it. Accepting the ShortcutOverride makes Qt deliver the same key as an
// ordinary KeyPress, which then passes through the code below.
bool HotkeyBox::event(QEvent* event) {
    // A shortcut must not take the press away from the box.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QLabel::event(event);
    auto* key = static_cast<QKeyEvent*>(event);
    QString label;
    // Letters and digits are consecutive in Qt's key codes, so the offset gives the character:
    // Key_C - Key_A = 2, and 'A' + 2 = 'C'. For other keys the label stays empty and nothing is
    // recorded.
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        label = QChar(u'A' + (key->key() - Qt::Key_A));
    else if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9)
        label = QChar(u'0' + (key->key() - Qt::Key_0));
    if (!label.isEmpty() && isValidDesktopHotkeyKey(label)) {
        // The modifiers are added in a fixed order, so one combination gives the same list
        // whichever key went down first. Ctrl and Alt held with A give the modifiers Ctrl, Alt and
        // the key A.
        const Qt::KeyboardModifiers held = key->modifiers();
        DesktopHotkey hotkey;
        if (held & Qt::ControlModifier) hotkey.modifiers << u"Ctrl"_s;
        if (held & Qt::AltModifier) hotkey.modifiers << u"Alt"_s;
        if (held & Qt::ShiftModifier) hotkey.modifiers << u"Shift"_s;
        if (held & Qt::MetaModifier) hotkey.modifiers << u"Win"_s;
        hotkey.key = label;
        emit recorded(formatDesktopHotkey(hotkey));
    }
    // Every press stays here, whatever it was (Esc and Tab included).
    event->accept();
    return true;
}

// Starts from the hotkey in force, so Save is enabled from the beginning and returns that hotkey
// unchanged if no key is recorded. Only an empty start shows the hint and disables Save.
DesktopHotkeyDialog::DesktopHotkeyDialog(QWidget* parent, const QString& hotkey)
    : ValueDialog<QString>(parent), hotkey_(hotkey) {
    setObjectName(u"desktopHotkeyDialog"_s);
    setPreferredWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = autoBookkeepingSetupPageTitleLabel(u"修改快捷键"_s);
    title->setObjectName(u"dialogTitle"_s);
    layout->addWidget(title);
    layout->addWidget(plainLabel(u"按下新的组合键（至少一个修饰键 + 一个字母或数字），例如 Ctrl+Alt+A。"_s,
                                 u"hotkeyInstruction"_s));
    box_ = new HotkeyBox();
    layout->addWidget(box_);
    hint_ = plainLabel(u"请按下要使用的组合键"_s, u"hotkeyHint"_s);
    layout->addWidget(hint_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"hotkeyCancel"_s);
    save_ = primaryButton(u"保存"_s);
    save_->setObjectName(u"hotkeySave"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!hotkey_.isEmpty()) finishWith(hotkey_);
    });
    // Each recorded press replaces the one before, so the last combination is the one that Save
    // returns.
    connect(box_, &HotkeyBox::recorded, this, [this](const QString& recorded) {
        hotkey_ = recorded;
        render();
    });
    render();
}

void DesktopHotkeyDialog::showEvent(QShowEvent* event) {
    ValueDialog<QString>::showEvent(event);
    // The box hears keys only while it has the focus, so it gets it on showing and the user can
    // press the combination without a click.
    box_->setFocus(Qt::OtherFocusReason);
}

// The box text, the hint and the Save button all follow from hotkey_; call this after each change
// of it.
void DesktopHotkeyDialog::render() {
    box_->setText(hotkey_.isEmpty() ? u"等待按键…"_s : desktopHotkeyLabel(hotkey_));
    hint_->setVisible(hotkey_.isEmpty());
    save_->setEnabled(!hotkey_.isEmpty());
}

// The text is taken by value, so the coroutine owns its copy and does not depend on the caller's
// string.
QCoro::Task<std::optional<QString>> showDesktopHotkeyDialog(QWidget* parent, QString hotkey) {
    co_return co_await openValueDialog(new DesktopHotkeyDialog(parent, hotkey));
}
