/*
 * Lays a message bar over the bottom of a page, outside the page's layout, so it places itself and
 * filters the page's events to follow a resize. Each non-empty message starts its own clearing
 * timer, and generation_ tells a timer whether its message is still the newest.
 */
#include "ui/kit/bottom_banner.h"

#include "base/ticker.h"

#include <QEvent>
#include <QTimer>

BottomBanner::BottomBanner(QWidget* page, Kind kind, std::chrono::milliseconds clearAfter,
                           TickerFactory* tickers)
    : QLabel(page), page_(page), kind_(kind), clearAfter_(clearAfter), tickers_(tickers) {
    setObjectName(QStringLiteral("bottomBanner"));
    setProperty("kind", kind == Kind::error ? QStringLiteral("error") : QStringLiteral("success"));
    setAttribute(Qt::WA_StyledBackground);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setContentsMargins(16, 10, 16, 10);
    hide();
    page->installEventFilter(this);
}

void BottomBanner::showMessage(const QString& text) {
    setText(text);
    if (text.isEmpty()) {
        hide();
        return;
    }
    place();
    show();
    raise();
    const quint64 generation = ++generation_;
    const auto clearIfStill = [this, generation] {
        // With messages at 0 and 1500 ms and a delay of 2000, the first timer normally clears the
        // second message at 2000. With restarting on, its generation 1 no longer matches 2, so the
        // second message stays until 3500.
        if (!restartsClearing_ || generation == generation_) clearMessage();
    };
    // The timer belongs to the banner, so a closed page gets no late redraw.
    if (!tickers_) {
        QTimer::singleShot(clearAfter_, this, clearIfStill);
        return;
    }
    Ticker* ticker = tickers_->create(this);
    connect(ticker, &Ticker::ticked, this, [ticker, clearIfStill] {
        // Stopped on its first tick, so the ticker acts as a single shot.
        ticker->stop();
        ticker->deleteLater();
        clearIfStill();
    });
    ticker->start(clearAfter_);
}

void BottomBanner::clearMessage() {
    setText(QString());
    hide();
}

void BottomBanner::place() {
    const int width = page_->width();
    const int height = std::max(heightForWidth(width), 44);
    setGeometry(0, page_->height() - height, width, height);
}

bool BottomBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::Resize && isVisible()) place();
    return QLabel::eventFilter(watched, event);
}
