#pragma once

#include "base/ticker.h"

#include <QList>
#include <QPointer>
#include <chrono>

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

// Hands out ManualTickers for its own scope and keeps track of them.
class ManualTickerFactory : public TickerFactory {
public:
    ManualTickerFactory();
    ~ManualTickerFactory() override;
    Ticker* create(QObject* parent) override;

    // Tickers made so far that still exist, oldest first.
    QList<ManualTicker*> tickers() const;
    // Tickers that are running now.
    QList<ManualTicker*> active() const;
    // One tick of every running ticker, `times` over.
    void fireAll(int times = 1);

private:
    QList<QPointer<ManualTicker>> tickers_;
    TickerFactory* previous_;
};
