#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class BottomBanner;
class CodeCountdown;
class QLabel;
class QPushButton;
class QToolButton;
class SignInField;
class UnmetPasswordConditions;

// Creates an account for a phone number: password twice, SMS code, age group, and both legal
// documents read in full and agreed to. Closes with the phone number (a QString) 500 ms after a
// successful registration, with nothing when the user goes back. It does not sign anyone in.
class RegisterPage : public QWidget {
    Q_OBJECT
public:
    explicit RegisterPage(QWidget* parent = nullptr);

private:
    QWidget* buildCard();
    QWidget* buildAgreementRow();
    QCoro::Task<> sendVerificationCode();
    QCoro::Task<> handleRegister();
    void toggleAgree();
    void openAgreement();
    void openPrivacyPolicy();
    void chooseAgeGroup(const QString& value);
    bool validateForm();
    std::optional<QString> validateConfirmPassword(const QString& text) const;
    bool canRegister() const;
    void setBusy(bool busy);
    void setErrorText(const QString& text);
    void setSuccessText(const QString& text);
    void redraw();

    SignInField* phone_;
    SignInField* password_;
    SignInField* confirm_;
    SignInField* code_;
    UnmetPasswordConditions* unmet_;
    QWidget* mismatch_;
    QPushButton* codeButton_;
    CodeCountdown* countdown_;
    QPushButton* adultOption_;
    QPushButton* childOption_;
    QPushButton* registerButton_;
    QToolButton* agreeCircle_;
    QLabel* hint_;
    BottomBanner* errorBanner_;
    BottomBanner* successBanner_;

    bool busy_ = false;
    bool codeInFlight_ = false;
    bool agreementRead_ = false;
    bool privacyRead_ = false;
    bool agreed_ = false;
    std::optional<QString> ageGroup_;
};
