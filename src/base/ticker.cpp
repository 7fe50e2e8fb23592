/*
 * Implements Ticker with a QTimer whose timeout is forwarded as ticked, and hands such tickers out
 * through a factory kept in a seam slot, which setInstance can replace.
 */
#include "base/ticker.h"

#include "base/seam.h"

#include <QTimer>

namespace {

class TimerTicker : public Ticker {
public:
    // The timer is a child of the ticker, so both are destroyed together.
    explicit TimerTicker(QObject* parent) : Ticker(parent), timer_(new QTimer(this)) {
        connect(timer_, &QTimer::timeout, this, &Ticker::ticked);
    }
    void start(std::chrono::milliseconds period) override { timer_->start(period); }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

private:
    QTimer* timer_;
};

}  // namespace

Ticker* TickerFactory::create(QObject* parent) {
    return new TimerTicker(parent);
}

using TickerSlot = SeamSlot<TickerFactory, TickerFactory>;

TickerFactory& TickerFactory::instance() {
    return TickerSlot::get();
}
TickerFactory* TickerFactory::setInstance(TickerFactory* fake) {
    return TickerSlot::set(fake);
}
