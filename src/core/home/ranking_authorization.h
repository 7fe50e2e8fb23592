#pragma once

#include "base/shared_read.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Whether the user takes part in the leaderboards, from GET "/mosstally/ranking/authorization/" +
// phone: with code 1000, "data"."authorized" (absent or null data, or no "authorized", count as
// false). None, meaning "keep what is known", for an empty phone, another code, a failed request, an
// unreadable reply or an "authorized" that is not a boolean; nothing is logged. Never throws.
QCoro::Task<std::optional<bool>> fetchRankingAuthorization(QString phone);

// The same answer, taken from a read of it that is in flight (another screen's) when there is one,
// or from one that `since` admits, so that screens reading it at the same time send one request.
QCoro::Task<std::optional<bool>> joinRankingAuthorization(QString phone, ReadMark since = {});
// From now on, reads of `phone`'s consent may answer a join given this mark.
ReadMark markRankingAuthorization(const QString& phone);
