#include "ui/home/home_page.h"

#include "core/foundation/session/login_manager.h"

#include <QLabel>
#include <QVBoxLayout>

HomePage::HomePage(const QString& phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent), phone_(phone), loginManager_(loginManager) {
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("青禾簿"), this);
    title->setObjectName(QStringLiteral("brandTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* phoneLabel = new QLabel(phone_, this);
    phoneLabel->setObjectName(QStringLiteral("homePhone"));
    phoneLabel->setAlignment(Qt::AlignCenter);
    phoneLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(phoneLabel);
    layout->addStretch(2);
}
