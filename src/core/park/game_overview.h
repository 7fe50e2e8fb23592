#pragma once

#include "base/shared_read.h"

#include <QCoro/QCoroTask>
#include <QString>

struct ServiceResult;

// GET the park overview of `phone` ("/mosstally/game/overview/" + phone), read with success by
// code 1000 alone. Never throws. fetchGameOverview always sends its own request; joinGameOverview
// takes the answer of one in flight when there is one, or of one that `since` admits (the personal
// centre's summary takes the park tab's read at start instead of asking twice, however soon that read
// is answered).
QCoro::Task<ServiceResult> fetchGameOverview(QString phone);
QCoro::Task<ServiceResult> joinGameOverview(QString phone, ReadMark since = {});
// From now on, reads of `phone`'s overview may answer a join given this mark.
ReadMark markGameOverview(const QString& phone);
