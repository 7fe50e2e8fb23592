/*
 * Puts tickers that tick on a test's call in place of real ones. Both factories install themselves
 * as the current instance and create through make(), which records what fireAll() later walks.
 * Their destructors put the previous instance back, so nested scopes must end in reverse order.
 */
#include "support/manual_ticker.h"

#include "support/fake_service.h"
#include "support/qtry_wait.h"

void ManualTicker::start(std::chrono::milliseconds period) {
    period_ = period;
    active_ = true;
}

void ManualTicker::fire() {
    if (active_) emit ticked();
}

ManualTicker* ManualTickerList::make(QObject* parent) {
    auto* ticker = new ManualTicker(parent);
    // Held as a QPointer, which turns null when the ticker is deleted; tickers() skips those.
    tickers_.append(ticker);
    return ticker;
}

QList<ManualTicker*> ManualTickerList::tickers() const {
    QList<ManualTicker*> out;
    for (const QPointer<ManualTicker>& t : tickers_)
        if (t) out.append(t);
    return out;
}

QList<ManualTicker*> ManualTickerList::active() const {
    QList<ManualTicker*> out;
    for (ManualTicker* t : tickers())
        if (t->isActive()) out.append(t);
    return out;
}

void ManualTickerList::fireAll(int times) {
    // The running tickers are looked up anew each round, so one started by a tick in round 1 first
    // ticks in round 2.
    for (int i = 0; i < times; ++i)
        for (ManualTicker* t : active()) t->fire();
}

ManualTickerFactory::ManualTickerFactory() : previous_(TickerFactory::setInstance(this)) {}

ManualTickerFactory::~ManualTickerFactory() {
    TickerFactory::setInstance(previous_);
}

Ticker* ManualTickerFactory::create(QObject* parent) {
    return make(parent);
}

ManualRequestLimits::ManualRequestLimits() : previous_(RequestLimitTimers::setInstance(this)) {}

ManualRequestLimits::~ManualRequestLimits() {
    RequestLimitTimers::setInstance(previous_);
}

Ticker* ManualRequestLimits::create(QObject* parent) {
    return make(parent);
}

bool ManualRequestLimits::passOnceAt(const FakeService& service, const QByteArray& method,
                                     const QString& path) {
    if (!QTest::qWaitFor([&] { return service.countOf(method, path) > 0; })) return false;
    // fireAll() would pass every running limit, so with two running nothing fires.
    if (active().size() != 1) return false;
    fireAll();
    return true;
}
