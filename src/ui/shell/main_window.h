#pragma once

#include <QWidget>

class Navigator;

// The application's window: the hosts of MainApp around the one page stack.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* firstPage, QWidget* parent = nullptr);
    Navigator* navigator() const { return navigator_; }

    // The main window that holds `widget`, or the application's main window.
    static MainWindow* of(const QWidget* widget);
    static MainWindow* current();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitFrameIntoScreen();

    Navigator* navigator_;
    QSize chosenSize_;
    bool fittedToScreen_ = false;
};
