#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class Ticker;

// The 60-second wait of a "获取验证码" button, one per page. start() sets 60 and ticks once per
// SignInTimings::tick; each tick lowers the count by one until 0. A tick that finds the page no
// longer on its navigator stops the countdown without a change. The countdown never touches the
// button: the page redraws it on changed(), since pages differ in what the count disables.
class CodeCountdown : public QObject {
    Q_OBJECT
public:
    explicit CodeCountdown(QWidget* page);

    // 60 seconds from now; a running countdown starts again at 60.
    void start();
    int remaining() const { return remaining_; }
    bool isRunning() const;
    // "获取验证码" or the seconds followed by "s".
    QString buttonText() const;

signals:
    void changed(int remaining);

private:
    void tick();

    QPointer<QWidget> page_;
    Ticker* ticker_;
    int remaining_ = 0;
};
