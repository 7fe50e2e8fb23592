#pragma once

#include <QString>

class Routes;
struct ServiceContext;

// The leaderboards and their consent: who takes part, and the boards computed over the users who
// agreed. No phone number leaves unmasked.
void registerRankingRoutes(Routes& routes, ServiceContext& ctx);

namespace ranking {
// A nickname as a board shows it: the masked phone ("138****8000") when it is blank, and every run
// of eleven digits beginning with 1 inside it masked the same way.
QString boardName(const QString& nickname, const QString& phone);
}  // namespace ranking
