#pragma once

#include <QObject>
#include <chrono>

// A periodic beat for countdowns (code buttons, reading time). Code asks TickerFactory for one, so
// a test can hand out tickers that it fires by hand instead of waiting whole seconds.
class Ticker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts (or restarts) ticking every `period`.
    virtual void start(std::chrono::milliseconds period) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void ticked();
};

class TickerFactory {
public:
    virtual ~TickerFactory() = default;
    // A new stopped ticker owned by `parent`.
    virtual Ticker* create(QObject* parent);

    static TickerFactory& instance();
    static TickerFactory* setInstance(TickerFactory* fake);
};
