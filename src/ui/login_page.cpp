/*
 * Builds a bare, named sign-in widget that keeps a reference to the caller's login manager.
 */
#include "ui/login_page.h"

#include "function/login_manager.h"

LoginPage::LoginPage(LoginManager& loginManager, const QString& phone, QWidget* parent)
    : QWidget(parent), loginManager_(loginManager) {
    setObjectName(QStringLiteral("loginPage"));
    Q_UNUSED(phone);
}
