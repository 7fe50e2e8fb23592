/*
 * Centres the brand title with a third of the spare height above it and two thirds below, by
 * stretches of 1:2.
 */
#include "ui/start_placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

StartPlaceholderPage::StartPlaceholderPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("青禾簿"));
    title->setObjectName(QStringLiteral("brandTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addStretch(2);
}
