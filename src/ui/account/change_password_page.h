#pragma once

#include "core/account/sign_in_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class CodeCountdown;
class QPushButton;
class SignInField;
class Spinner;
class UnmetPasswordConditions;

// "修改密码": a signed-in user sets a new password, proving control of the account by an SMS code
// sent to the signed-in number (there is no field for the old password). Closes with true after a
// successful change, with nothing when the user goes back. It leaves the login session alone: it
// neither signs out nor stores anything, and its requests carry no access token.
class ChangePasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordPage(const QString& phone, QWidget* parent = nullptr);

private:
    QCoro::Task<> sendVerificationCode();
    QCoro::Task<> handleChangePassword();
    void updatePasswordConditions();
    bool isPasswordMatch() const;
    std::optional<QString> validateConfirm() const;
    void startCodeCountdown();
    void showError(const QString& message);
    void showSuccess(const QString& message);
    void redraw();

    QString phone_;
    SignInField* newPassword_;
    UnmetPasswordConditions* unmet_;
    SignInField* confirm_;
    SignInField* code_;
    QPushButton* codeButton_;
    Spinner* codeSpinner_;
    QPushButton* submitButton_;
    CodeCountdown* countdown_;

    PasswordChecklist conditions_;
    bool codeInFlight_ = false;
    bool busy_ = false;
};
