#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class BottomBanner;
class CodeCountdown;
class LoginManager;
class QLabel;
class QPushButton;
class SignInField;

// "注销账号": the signed-in user applies for the deletion of the account. The service keeps the
// account seven days (signing in then withdraws the application) and deletes it afterwards. The
// page sends a code to the signed-in number, has the service check it, asks a last time, applies,
// signs out and leaves only the login page. Its archive button opens the accounting ledger picker,
// from which the archive packages are exported first. It never closes with a value.
class AccountDeletionPage : public QWidget {
    Q_OBJECT
public:
    AccountDeletionPage(const QString& phone, LoginManager& loginManager, QWidget* parent = nullptr);

    // The sign-in phone rule, and this page's code rule; values as typed.
    static std::optional<QString> validatePhone(const QString& text);
    static std::optional<QString> validateCode(const QString& text);

private:
    QCoro::Task<> sendCode();
    QCoro::Task<> submitDeletion();
    QCoro::Task<> showConfirmDialog();
    QCoro::Task<> confirmDeletion();
    QCoro::Task<> executeLogout();
    void openArchiveExport();
    void showError(const QString& text);
    void showSuccess();
    void setBusy(bool busy);
    void redraw();

    QString phone_;
    LoginManager& loginManager_;
    SignInField* phoneField_;
    SignInField* codeField_;
    QPushButton* codeButton_;
    QLabel* countdownLabel_;
    QPushButton* submitButton_;
    BottomBanner* errorBanner_;
    BottomBanner* successBanner_;
    CodeCountdown* countdown_;
    bool codeInFlight_ = false;
    bool busy_ = false;
};
