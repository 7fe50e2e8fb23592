#pragma once

#include <QCheckBox>

// An on/off switch: a rounded track, green when on and grey when off, with a white knob at its
// right end when on and at its left end when off, so that the two states differ by more than
// colour. A check box underneath: checked is on, a click or Space flips it.
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole switch answers a click, not only a check box's indicator.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
