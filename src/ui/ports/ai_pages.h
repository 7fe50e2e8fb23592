#pragma once

#include "core/ai/content/ai_chat_share.h"
#include "ui/ports/hosted_tab.h"

#include <QString>
#include <QWidget>
#include <functional>

class LoginManager;

// The pages of the assistant area that other areas open; filled by the shell, emptied between tests.
struct AiPages {
    // "AI": the assistant tab of the home screen, which owns the page; `avatarTapped` runs on a tap
    // on the user's avatar. The page is made inside `parent`, where it will stay: a tree of widgets
    // put into a parent afterwards is styled anew.
    static inline std::function<HostedTab(const QString& phone, LoginManager& loginManager, int refreshTick,
                                          std::function<void()> avatarTapped, QWidget* parent)>
        aiTab;
    // The chat share card (never shown; rendered into a share picture); the caller owns it.
    static inline std::function<QWidget*(AiChatShareCardContent content)> shareCard;
};
