#include "ui/kit/page_scaffold.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr char kOwnWidthProperty[] = "laysOutOwnWidth";

// Sets the band of keepCentredWithin whenever its widget changes size.
class CentredBand : public QObject {
public:
    CentredBand(QWidget* widget, int maxWidth) : QObject(widget), widget_(widget), maxWidth_(maxWidth) {
        setObjectName(QStringLiteral("centredBand"));
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const int spare = std::max(0, widget_->width() - maxWidth_);
        const QMargins band(spare / 2, 0, spare - spare / 2, 0);
        if (widget_->contentsMargins() != band) widget_->setContentsMargins(band);
    }

    QWidget* widget_;
    int maxWidth_;
};

}  // namespace

void keepCentredWithin(QWidget* widget, int maxWidth) {
    if (!widget) return;
    for (QObject* child : widget->children())
        if (child->objectName() == QStringLiteral("centredBand")) delete child;
    new CentredBand(widget, maxWidth);
}

void setPageLaysOutOwnWidth(QWidget* page) {
    if (page) page->setProperty(kOwnWidthProperty, true);
}

bool pageLaysOutOwnWidth(const QWidget* page) {
    return page && page->property(kOwnWidthProperty).toBool();
}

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
    row->addWidget(columnWidget_);
    keepCentredWithin(content, maxWidth);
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
