#pragma once

#include "base/ticker.h"
#include "core/foundation/net/http_service.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <chrono>

class FakeService;

// A ticker that ticks only when the test says so.
class ManualTicker : public Ticker {
    Q_OBJECT
public:
    using Ticker::Ticker;
    void start(std::chrono::milliseconds period) override;
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    std::chrono::milliseconds period() const { return period_; }
    // One tick, when started.
    void fire();

private:
    bool active_ = false;
    std::chrono::milliseconds period_{0};
};

// The ManualTickers one factory has made, and the test's hand on them.
class ManualTickerList {
public:
    // Tickers made so far that still exist, oldest first.
    QList<ManualTicker*> tickers() const;
    // Tickers that are running now.
    QList<ManualTicker*> active() const;
    // One tick of every running ticker, `times` over.
    void fireAll(int times = 1);

protected:
    ManualTicker* make(QObject* parent);

private:
    QList<QPointer<ManualTicker>> tickers_;
};

// Hands out ManualTickers for its own scope and keeps track of them.
class ManualTickerFactory : public TickerFactory, public ManualTickerList {
public:
    ManualTickerFactory();
    ~ManualTickerFactory() override;
    Ticker* create(QObject* parent) override;

private:
    TickerFactory* previous_;
};

// For its own scope, every request's time limit is a ManualTicker: a limit passes only when the
// test passes it (passOnceAt, once the request has reached the service), whatever the limit's
// length and however long a reply takes on a busy machine. Other tickers keep their own factory.
class ManualRequestLimits : public RequestLimitTimers, public ManualTickerList {
public:
    ManualRequestLimits();
    ~ManualRequestLimits() override;
    Ticker* create(QObject* parent) override;

    // Waits until the request `method path` has reached `service` (a failure's wait at most), then
    // passes its limit: false when it never came or another request's limit runs beside it.
    bool passOnceAt(const FakeService& service, const QByteArray& method, const QString& path);

private:
    RequestLimitTimers* previous_;
};
