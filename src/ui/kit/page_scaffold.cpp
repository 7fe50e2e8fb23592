#include "ui/kit/page_scaffold.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

ScrollColumn::ScrollColumn(int maxWidth, QWidget* parent)
    : QScrollArea(parent), columnWidget_(new QWidget()), column_(new QVBoxLayout(columnWidget_)) {
    setProperty("scrollColumn", true);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("scrollColumnContent"));
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    columnWidget_->setObjectName(QStringLiteral("scrollColumnBody"));
    columnWidget_->setMaximumWidth(maxWidth);
    column_->setContentsMargins(20, 0, 20, 0);
    column_->setSpacing(0);
    row->addStretch(1);
    // Far more than the stretches: the column takes all the width up to its maximum.
    row->addWidget(columnWidget_, 1000);
    row->addStretch(1);
    setWidget(content);
}

void ScrollColumn::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The base shows or hides the bar from the range it had before this resize and corrects it
    // only on a later turn of the event loop: a page shown for the first time (laid out at the
    // window's size only then) would be drawn once with a bar it does not need. The range is
    // right by now; lay the bar out again at once.
    setViewportMargins(viewportMargins());
}

void ScrollColumn::keyPressEvent(QKeyEvent* event) {
    // The scroll area itself knows the arrows and the page keys; Home and End go to the ends.
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Home || event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    }
    QScrollArea::keyPressEvent(event);
}

namespace {
void setFocusVisible(QWidget* widget, bool visible) {
    if (widget->property("focusVisible").toBool() == visible) return;
    widget->setProperty("focusVisible", visible);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
}  // namespace

void ScrollColumn::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    setFocusVisible(this, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason);
    QScrollArea::focusInEvent(event);
}

void ScrollColumn::focusOutEvent(QFocusEvent* event) {
    setFocusVisible(this, false);
    QScrollArea::focusOutEvent(event);
}
