/*
 * Builds a page showing just the phone number it was given, centred across the width; the
 * stretches of 1 and 2 put it about a third of the way down.
 */
#include "ui/home_page.h"

#include "function/login_manager.h"

#include <QLabel>
#include <QVBoxLayout>

HomePage::HomePage(const QString& phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent), phone_(phone), loginManager_(loginManager) {
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    auto* phoneLabel = new QLabel(phone_, this);
    phoneLabel->setObjectName(QStringLiteral("homePhone"));
    phoneLabel->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(phoneLabel);
    layout->addStretch(2);
}
