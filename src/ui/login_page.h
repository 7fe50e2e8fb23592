#pragma once

#include <QString>
#include <QWidget>

class LoginManager;

// The sign-in screen: phone number with a password or an SMS code. A successful sign-in stores
// the session, reports the device and replaces the whole page stack by the home screen.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(LoginManager& loginManager, const QString& phone = QString(),
                       QWidget* parent = nullptr);

private:
    LoginManager& loginManager_;
};
