#pragma once

// Sign-in and account screens: login, registration, forgotten password, the shared sign-in
// widgets, the legal documents and the pending-deletion dialog.

#include "core/account/sign_in_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class CodeCountdown;
class PasswordChecklistView;
class QPushButton;
class SignInField;

// Sets a new password for a registered phone number proven by an SMS code. Opened over the login
// page with the text of its phone field; closes with the trimmed phone number (a QString) after a
// successful reset, with nothing when the user goes back. No request carries an access token.
class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordPage(const QString& initialPhone = QString(), QWidget* parent = nullptr);

private:
    // What the registration check says of a number.
    enum class PhoneCheck { registered, notRegistered, unreachable };

    QCoro::Task<> sendVerificationCode();
    QCoro::Task<> handleSubmit();
    QCoro::Task<PhoneCheck> checkPhoneRegistered(QString phone);
    static std::optional<QString> validatePhone(const QString& text);
    static std::optional<QString> validatePassword(const QString& text);
    std::optional<QString> validateConfirmPassword(const QString& text) const;
    bool validateForm();
    void updatePasswordConditions();
    void startCodeCountdown();
    void buildPasswordStrength();
    void showError(const QString& message);
    void showSuccess(const QString& message);
    void setBusy(bool busy);
    void redraw();

    SignInField* phone_;
    SignInField* newPassword_;
    SignInField* confirm_;
    SignInField* code_;
    PasswordChecklistView* checklist_;
    QPushButton* codeButton_;
    QPushButton* submitButton_;
    CodeCountdown* countdown_;

    PasswordChecklist conditions_;
    bool checklistShown_ = false;
    bool codeInFlight_ = false;
    bool busy_ = false;
};
