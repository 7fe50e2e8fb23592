#pragma once
// The base headers plus networking and concurrency, and the service calls' results: the client
// core (no widgets).
#include "pch_base.h"

#include <QtConcurrent>
#include <QtGui>
#include <QtNetwork>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
