/*
 * Draws a quarter-strength ring with a brighter arc turning on it, and puts such a spinner on
 * buttons whose work is running. A timer advances the angle and asks for a repaint; the show and
 * hide events start and stop it, so a hidden spinner costs no ticks. A button's busy state is kept
 * nowhere but in its child spinner, found again by object name, so that name must stay the same in
 * all the functions that look for it.
 */
#include "ui/kit/spinner.h"

#include "ui/kit/ui_kit.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kFrameMs = 16;
constexpr int kDegreesPerFrame = 8;  // one turn in about 0.7 s
const char* const kSpinnerBusySpinnerName = "buttonBusySpinner";
}  // namespace

Spinner::Spinner(QWidget* parent, Tone tone, int diameter)
    : QWidget(parent), tone_(tone), diameter_(diameter), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter, diameter);
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kDegreesPerFrame) % 360;
        update();
    });
}

bool Spinner::isSpinning() const {
    return timer_->isActive();
}

QSize Spinner::sizeHint() const {
    return QSize(diameter_, diameter_);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is a ninth of the diameter but at least 2 px: 20 gives about 2.2, while 14 would
    // give 1.6 and is raised to 2.
    const qreal pen = std::max(2.0, diameter_ / 9.0);
    QColor color = tone_ == Tone::white ? QColor(Qt::white) : AppColors::kPrimary;
    // A stroke lies half on each side of its path, so the box shrinks by half a pen to keep the
    // ring inside the widget.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    color.setAlphaF(0.25);
    painter.setPen(QPen(color, pen));
    painter.drawEllipse(box);
    color.setAlphaF(1.0);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counter-clockwise; turn clockwise.
    painter.drawArc(box, (90 - angle_) * 16, -100 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void setButtonBusy(QAbstractButton* button, bool busy) {
    if (!button) return;
    auto* spinner =
        button->findChild<Spinner*>(QString::fromLatin1(kSpinnerBusySpinnerName), Qt::FindDirectChildrenOnly);
    if (!busy) {
        // Deleting null does nothing, so a button that was not busy is simply enabled.
        delete spinner;
        button->setEnabled(true);
        return;
    }
    button->setEnabled(false);
    // A second busy call keeps the spinner and only places it afresh, for a text or size changed
    // since.
    if (!spinner) {
        const int diameter = std::clamp(button->height() / 2, 14, 20);
        const bool primary = button->property("primary").toBool();
        spinner = new Spinner(button, primary ? Spinner::Tone::white : Spinner::Tone::accent, diameter);
        spinner->setObjectName(QString::fromLatin1(kSpinnerBusySpinnerName));
    }
    // Just before the text, which the style centres.
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
    // With a 200 px button, 60 px of text and an 18 px spinner, x is 70 - 18 - 8 = 44; a long text
    // stops it at 4.
    const int x = std::max(4, (button->width() - textWidth) / 2 - spinner->width() - 8);
    spinner->move(x, (button->height() - spinner->height()) / 2);
    spinner->show();
}

bool isButtonBusy(const QAbstractButton* button) {
    return button && button->findChild<Spinner*>(QString::fromLatin1(kSpinnerBusySpinnerName),
                                                 Qt::FindDirectChildrenOnly);
}
