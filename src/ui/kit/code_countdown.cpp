/*
 * Counts a button's wait down by one per tick and reports each new count through changed().
 * start() stops a running ticker before it resets the count, and tick() ends the run.
 */
#include "ui/kit/code_countdown.h"

#include "core/account/sign_in_rules.h"
#include "base/ticker.h"
#include "ui/kit/navigator.h"

#include <QWidget>

CodeCountdown::CodeCountdown(QWidget* page)
    : QObject(page), page_(page), ticker_(TickerFactory::instance().create(this)) {
    connect(ticker_, &Ticker::ticked, this, &CodeCountdown::tick);
}

void CodeCountdown::start() {
    ticker_->stop();
    remaining_ = SignInRules::kCountdownSeconds;
    ticker_->start(SignInTimings::tick);
    emit changed(remaining_);
}

bool CodeCountdown::isRunning() const {
    return ticker_->isActive();
}

QString CodeCountdown::buttonText() const {
    return SignInRules::codeButtonText(remaining_);
}

void CodeCountdown::tick() {
    if (!Navigator::isShown(page_)) {
        ticker_->stop();
        return;
    }
    --remaining_;
    // Stopped before the signal, so that a slot asking isRunning() at 0 already finds the
    // countdown over.
    if (remaining_ <= 0) ticker_->stop();
    emit changed(remaining_);
}
