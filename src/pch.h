#pragma once
// Heavy headers shared by every target; keep this list short and stable.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>
#include <QtConcurrent>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
