#pragma once

#include <QWidget>

// Shows its one child unchanged; applies the orientation rule once, from the first positive
// measurement of the window (or of the display it lies on).
class OrientationPolicyHost : public QWidget {
    Q_OBJECT
public:
    explicit OrientationPolicyHost(QWidget* child, QWidget* parent = nullptr);
    bool applied() const { return applied_; }
    // Measures now; does nothing once applied or while nothing measures positive.
    void measure();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchScreen();
    bool applied_ = false;
    bool screenWatched_ = false;
};
