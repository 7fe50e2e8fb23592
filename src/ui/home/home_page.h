#pragma once

// The signed-in home screen.

#include <QString>
#include <QWidget>

class LoginManager;
class QLabel;

// The signed-in root screen. For now a plain screen that names the signed-in phone, opens the
// expense thresholds and uploads the queued records once at its start; the tabs of the home screen
// take its place later.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(const QString& phone, LoginManager& loginManager, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    LoginManager& loginManager() const { return loginManager_; }

private:
    QString phone_;
    LoginManager& loginManager_;
};
