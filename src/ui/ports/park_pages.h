#pragma once

#include "core/park/game_settlement.h"
#include "ui/ports/hosted_tab.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QWidget;

// The pages of the park area that other areas open; filled by the shell, emptied between tests.
struct ParkPages {
    // "乐园": the bookkeeping park tab of the home screen, which owns the page.
    static inline std::function<HostedTab(const QString& phone, int refreshTick)> parkTab;
    // The leaderboards of `phone`, pushed over the home screen; a new page owned by the caller.
    static inline std::function<QWidget*(const QString& phone)> ranking;
    // "参与排行榜": the leaderboard consent of `phone`; a new page owned by the caller.
    static inline std::function<QWidget*(const QString& phone)> rankingAuthorization;
    // Not a page: the park's result dialog over `context` for what a save earned, after the
    // celebration of unlocked achievements; resolves when it is closed.
    static inline std::function<QCoro::Task<>(QWidget* context, GameSettlement result)> gameSettlementDialog;
};
