#pragma once

// The shell: the application object and main window, the hosts around the page stack, the splash
// gate, and the standard page factories. It is the one place that knows every area's pages.

#include <QWidget>

// The outermost element of the application's window. Shows its one child unchanged; while on
// screen it presents recognised batches and short messages for the screenshot-bookkeeping
// manager and reports every lifecycle change to it.
class AutoBookkeepingHost : public QWidget {
    Q_OBJECT
public:
    explicit AutoBookkeepingHost(QWidget* child, QWidget* parent = nullptr);
    ~AutoBookkeepingHost() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
