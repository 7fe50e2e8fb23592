#include "ui/shell/auto_bookkeeping_host.h"

#include "core/recognition/auto_bookkeeping_manager.h"
#include "platform/app_lifecycle.h"
#include "ui/kit/app_toast.h"

#include <QVBoxLayout>

AutoBookkeepingHost::AutoBookkeepingHost(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [](AppLifecycleState state) {
        AutoBookkeepingManager::instance().setAppForeground(state == AppLifecycleState::resumed);
    });
    AutoBookkeepingManager::instance().messageHandler = [this](const QString& text) { showMessage(text); };
}

AutoBookkeepingHost::~AutoBookkeepingHost() {
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    manager.setBatchShowHandler(nullptr);
    manager.messageHandler = nullptr;
}

void AutoBookkeepingHost::showMessage(const QString& text) {
    if (!isVisible()) return;
    if (AppToastHost* toasts = AppToastHost::existing(this)) toasts->clear();
    AppToastHost::of(this)->show(appToastBar(AppToastBar{.text = text}));
}
