#include "ui/shell/auto_bookkeeping_host.h"

#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/app_lifecycle.h"

#include <QHideEvent>
#include <QVBoxLayout>

AutoBookkeepingHost::AutoBookkeepingHost(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [](AppLifecycleState state) {
        AutoBookkeepingManager::instance().setAppForeground(state == AppLifecycleState::resumed);
    });
}

AutoBookkeepingHost::~AutoBookkeepingHost() { AutoBookkeepingManager::instance().unregisterPresenter(this); }

void AutoBookkeepingHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AutoBookkeepingManager::instance().registerPresenter(this);
}

void AutoBookkeepingHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising hides spontaneously; the host still presents what arrives meanwhile.
    if (!event->spontaneous()) AutoBookkeepingManager::instance().unregisterPresenter(this);
}
