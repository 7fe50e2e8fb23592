#pragma once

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
