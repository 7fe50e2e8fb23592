#include "support/manual_ticker.h"

void ManualTicker::start(std::chrono::milliseconds period) {
    period_ = period;
    active_ = true;
}

void ManualTicker::fire() {
    if (active_) emit ticked();
}

ManualTickerFactory::ManualTickerFactory() : previous_(TickerFactory::setInstance(this)) {}

ManualTickerFactory::~ManualTickerFactory() {
    TickerFactory::setInstance(previous_);
}

Ticker* ManualTickerFactory::create(QObject* parent) {
    auto* ticker = new ManualTicker(parent);
    tickers_.append(ticker);
    return ticker;
}

QList<ManualTicker*> ManualTickerFactory::tickers() const {
    QList<ManualTicker*> out;
    for (const QPointer<ManualTicker>& t : tickers_)
        if (t) out.append(t);
    return out;
}

QList<ManualTicker*> ManualTickerFactory::active() const {
    QList<ManualTicker*> out;
    for (ManualTicker* t : tickers())
        if (t->isActive()) out.append(t);
    return out;
}

void ManualTickerFactory::fireAll(int times) {
    for (int i = 0; i < times; ++i)
        for (ManualTicker* t : active()) t->fire();
}
