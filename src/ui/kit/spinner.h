#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QTimer;

// A small turning arc. It turns only while visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Tone { accent, white };

    explicit Spinner(QWidget* parent = nullptr, Tone tone = Tone::accent, int diameter = 20);
    Tone tone() const { return tone_; }
    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Tone tone_;
    int diameter_;
    int angle_ = 0;
    QTimer* timer_;
};

// Marks a button busy: disabled, with a spinner before its text (white on a primary button);
// `busy` false enables it again.
void setButtonBusy(QAbstractButton* button, bool busy);
bool isButtonBusy(const QAbstractButton* button);
