#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class CodeCountdown;
class QPushButton;
class SignInField;
class Ticker;

// "换绑手机号": moves the signed-in account to another number, proven by an SMS code sent to the
// new number. Closes with the trimmed new number 800 ms after a successful change, with nothing
// when the user goes back. It stores nothing on the device: the opener takes the new number into
// the session.
class ChangePhonePage : public QWidget {
    Q_OBJECT
public:
    explicit ChangePhonePage(const QString& oldPhone, QWidget* parent = nullptr);

    // From "手机号更换成功" to the page closing.
    static inline std::chrono::milliseconds closeDelay{800};

    // The old number as the page shows it: unchanged when shorter than 11 characters, otherwise
    // its first 3 characters, "****", and everything from the eighth on.
    static QString maskedPhone(const QString& phone);
    // The rule of the new phone field.
    std::optional<QString> validateNewPhone(const QString& text) const;

private:
    QCoro::Task<> sendVerificationCode();
    QCoro::Task<> handleChangePhone();
    void startCountdown();
    void closeWith(const QString& newPhone);
    void redraw();

    QString oldPhone_;
    SignInField* newPhone_;
    SignInField* code_;
    QPushButton* codeButton_;
    QPushButton* submitButton_;
    CodeCountdown* countdown_;
    Ticker* closeTicker_ = nullptr;
    bool codeInFlight_ = false;
    bool busy_ = false;
};
