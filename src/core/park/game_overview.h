#pragma once

#include <QCoro/QCoroTask>
#include <QString>

struct ServiceResult;

// GET the park overview of `phone` ("/mosstally/game/overview/" + phone), read with success by
// code 1000 alone. Never throws. fetchGameOverview always sends its own request; joinGameOverview
// takes the answer of one in flight when there is one (the personal centre's summary joins the park
// tab's read at start instead of asking twice).
QCoro::Task<ServiceResult> fetchGameOverview(QString phone);
QCoro::Task<ServiceResult> joinGameOverview(QString phone);
