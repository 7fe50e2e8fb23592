#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class BottomBanner;
class CodeCountdown;
class LoginManager;
class QLabel;
class QPushButton;
class SignInField;

// The sign-in screen: phone number with a password or an SMS code. A successful sign-in stores
// the session, reports the device, offers to withdraw a pending account deletion and replaces the
// whole page stack by the home screen. Every step after a wait checks that the page is still
// shown before it touches it; storing the session and the device report go on regardless.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    // `phone` prefills the phone field (the stored number of a signed-out session).
    explicit LoginPage(LoginManager& loginManager, const QString& phone = QString(),
                       QWidget* parent = nullptr);

    bool isPasswordMode() const { return passwordMode_; }
    bool isBusy() const { return busy_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the page does once a login attempt has ended.
    enum class AfterLogin { stay, home, pendingDeletion };

    QWidget* buildHeader();
    QWidget* buildCard();
    QWidget* buildFooter();

    void toggleAuthMode();
    void applyMode();
    void updateCodeButton();
    void setBusy(bool busy);
    void setErrorText(const QString& text);
    void clearFieldErrors();

    QCoro::Task<> sendVerificationCode();
    // The login reading of the registration check; false when the page was closed meanwhile.
    QCoro::Task<bool> checkPhoneRegistered(QString phone);
    QCoro::Task<> handleLogin();
    QCoro::Task<AfterLogin> runLogin(QString phone, bool passwordMode, QString secret);
    QCoro::Task<> checkPendingDeletionOnEntry();
    QCoro::Task<> showCancelDeletionDialog(QString phone);
    QCoro::Task<> cancelDeletion(QString phone);
    void navigateToHome(const QString& phone);
    QCoro::Task<> openRegistration();
    QCoro::Task<> handleForgotPassword();

    LoginManager& loginManager_;
    SignInField* phoneField_ = nullptr;
    SignInField* passwordField_ = nullptr;
    SignInField* codeField_ = nullptr;
    QPushButton* codeButton_ = nullptr;
    QPushButton* forgotButton_ = nullptr;
    QPushButton* modeButton_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    CodeCountdown* countdown_ = nullptr;
    BottomBanner* banner_ = nullptr;

    bool passwordMode_ = true;
    bool busy_ = false;
    bool codeRequestInFlight_ = false;
    bool entryChecked_ = false;
};
