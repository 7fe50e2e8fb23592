#pragma once

#include <QLabel>
#include <chrono>

class TickerFactory;

// A full-width bar over the bottom edge of a page with a centred white text: red for an error,
// green for a success. Shown while its text is not empty. Each message clears the text again
// after clearAfter, whatever the text then is; the timer dies with the page.
class BottomBanner : public QLabel {
    Q_OBJECT
public:
    enum class Kind { error, success };
    static constexpr std::chrono::milliseconds kClearAfter{2000};

    // `tickers`, when given, makes the clearing timers (a test fires them by hand); a real timer
    // otherwise.
    BottomBanner(QWidget* page, Kind kind, std::chrono::milliseconds clearAfter = kClearAfter,
                 TickerFactory* tickers = nullptr);
    Kind kind() const { return kind_; }

    // Sets the text and schedules its clearing; an empty text hides the bar at once.
    void showMessage(const QString& text);
    void clearMessage();
    // When on, a new message restarts the clearing: an earlier message's timer no longer clears it.
    void setRestartsClearing(bool restarts) { restartsClearing_ = restarts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* page_;
    Kind kind_;
    std::chrono::milliseconds clearAfter_;
    TickerFactory* tickers_;
    bool restartsClearing_ = false;
    // Counts messages, so a clearing can tell whether a newer message came after it was set.
    quint64 generation_ = 0;
};
