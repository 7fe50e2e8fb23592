#pragma once

// Recognition screens: the settings of screenshot bookkeeping (the global hotkey and an immediate
// capture) with its hotkey dialog.

#include "ui/kit/dialogs.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QWidget>
#include <optional>

class QPushButton;

// The on/off switch of the page: it shows `on` and reports taps; its position follows only what
// the page sets.
class SettingSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingSwitch(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};

// "快捷键记账": switches the global hotkey on and off, records a new combination, starts a capture
// at once, and says how the feature works. Every change goes through the screenshot-bookkeeping
// manager; the screen shows its answers.
class AutoBookkeepingSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit AutoBookkeepingSetupPage(QWidget* parent = nullptr);

    bool hotkeyEnabled() const { return hotkeyEnabled_; }
    QString hotkey() const { return hotkey_; }

private:
    QCoro::Task<> toggleDesktopHotkey(bool on);
    QCoro::Task<> changeDesktopHotkey();
    QCoro::Task<> captureNow();
    QCoro::Task<> askPlatform();
    void render();

    bool hotkeyEnabled_ = false;
    QString hotkey_;
    bool bubbleEnabled_ = false;
    bool guardConfirmed_ = false;
    bool headlessLaunch_ = true;
    std::optional<bool> ignoringBatteryOptimizations_;

    SettingSwitch* switch_ = nullptr;
    QLabel* switchIcon_ = nullptr;
    QLabel* hotkeyLabel_ = nullptr;
    QLabel* instructions_ = nullptr;
};

// The box of the hotkey dialog: it takes every key press while it has the focus and records a
// letter or digit with the modifiers held.
class HotkeyBox : public QLabel {
    Q_OBJECT
public:
    explicit HotkeyBox(QWidget* parent = nullptr);

signals:
    void recorded(const QString& hotkey);

protected:
    bool event(QEvent* event) override;
};

// "修改快捷键": records a key combination; closes with it, or with nothing when cancelled.
class DesktopHotkeyDialog : public ValueDialog<QString> {
    Q_OBJECT
public:
    DesktopHotkeyDialog(QWidget* parent, const QString& hotkey);
    QString hotkey() const { return hotkey_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    QString hotkey_;
    HotkeyBox* box_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* save_ = nullptr;
};

QCoro::Task<std::optional<QString>> showDesktopHotkeyDialog(QWidget* parent, QString hotkey);
