#pragma once

#include "ui/ports/hosted_tab.h"

#include <QString>
#include <functional>

class LoginManager;

// The pages of the message area that other areas open; filled by the shell, emptied between tests.
struct MessagePages {
    // "消息": the system messages tab of the home screen, which owns the page; `unreadDecreased`
    // takes how many unread items became read or were deleted there.
    static inline std::function<HostedTab(const QString& phone, LoginManager& loginManager, int refreshTick,
                                          std::function<void(int n)> unreadDecreased)>
        messageTab;
};
