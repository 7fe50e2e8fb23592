#pragma once
// The base headers plus networking and concurrency: the client core (no widgets).
#include "pch_base.h"

#include <QtConcurrent>
#include <QtGui>
#include <QtNetwork>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
