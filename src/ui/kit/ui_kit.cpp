/*
 * Builds the widgets that pages are put together from: a top bar, a padded panel, headings, form
 * rows and primary buttons. They set object names and dynamic properties as hooks for styling. In
 * the bar only the two sides belong to the layout; the title floats between them and is placed
 * again whenever its text, the bar's size or a side's geometry changes. A click on back goes to
 * the page's own handler if one is set, else to the navigator.
 */
#include "ui/kit/ui_kit.h"

#include "ui/kit/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// One width for all captions, so the fields of stacked rows start at the same x.
constexpr int kFormLabelWidth = 84;

// A thin left chevron in the text colour, drawn rather than taken from a theme that may be missing.
QIcon backIcon() {
    QIcon icon;
    // One pixmap per scale, 22 and 44 device pixels wide. With the ratio set on the pixmap, the
    // same points on a 22 by 22 grid serve both.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(22, 22) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::kText, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(14, 4), QPointF(7, 11), QPointF(14, 18)});
        // Painting ends before the icon takes the pixmap, so no painter is active on it when it is
        // shared.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The page of `widget`: its ancestor that sits directly on the navigator.
QWidget* uiKitPageOf(QWidget* widget, Navigator* navigator) {
    // `navigator` must not be null: the climb would then stop at the top-level window and return
    // that.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->parentWidget() == navigator) return w;
    return nullptr;
}
}  // namespace

AppBar::AppBar(const QString& title, QWidget* parent, bool showBack)
    : QFrame(parent),
      back_(new QToolButton()),
      left_(new QWidget()),
      right_(new QWidget()),
      title_(new QLabel(title, this)),
      actions_(new QHBoxLayout()) {
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    back_->setObjectName(QStringLiteral("appBarBack"));
    back_->setIcon(backIcon());
    back_->setIconSize(QSize(22, 22));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    connect(back_, &QToolButton::clicked, this, &AppBar::goBack);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    // Placed by placeTitle(), not by the layout, so that it can be centred over the whole bar.

    auto* leftLayout = new QHBoxLayout(left_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(back_);
    leftLayout->addStretch(1);
    // Only once it has a parent: shown without one, it would open as a window of its own for a
    // moment and take the activation from the application's window.
    back_->setVisible(showBack);
    right_->setLayout(actions_);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(4);
    // The stretch comes first, so what addTrailing() appends is pushed to the right end, in the
    // order of the calls.
    actions_->addStretch(1);
    setSideWidths(88, 88);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(left_);
    layout->addStretch(1);
    layout->addWidget(right_);
    setFixedHeight(52);
    // A side can move or change width, by setSideWidths() for one, without a resize of the bar
    // itself.
    left_->installEventFilter(this);
    right_->installEventFilter(this);
}

void AppBar::setTitle(const QString& title) {
    title_->setText(title);
    placeTitle();
}

// With a bar 400 wide and sides of 88, the room runs from 96 to 304. A title 120 wide goes to (400
// - 120) / 2 = 140. If the right side grows to 160, the room ends at 232 and the clamp moves the
// title left to 112.
void AppBar::placeTitle() {
    // Centred over the whole bar while it fits between the two sides, else centred in the room
    // between them; never over either side.
    const int leftEdge = left_->geometry().right() + 1;
    const int rightEdge = right_->geometry().left();
    const int room = std::max(0, rightEdge - leftEdge);
    // The style sheet may set the title's font, and the size hint below has to be measured with
    // it.
    title_->ensurePolished();
    // The cap by `room` also keeps the upper bound of the next clamp from falling below
    // `leftEdge`, which std::clamp requires.
    const int wanted = std::min(title_->sizeHint().width(), room);
    const int x = std::clamp((width() - wanted) / 2, leftEdge, leftEdge + room - wanted);
    title_->setGeometry(x, 0, wanted, height());
}

void AppBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeTitle();
}

bool AppBar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == left_ || watched == right_) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeTitle();
    // The filter only looks on; the sides still get their events.
    return QFrame::eventFilter(watched, event);
}

QString AppBar::title() const {
    return title_->text();
}

void AppBar::setSideWidths(int left, int right) {
    left_->setFixedWidth(left);
    right_->setFixedWidth(right);
}

void AppBar::addTrailing(QWidget* widget) {
    actions_->addWidget(widget);
}

// A handler takes over the whole job, the pop included. Without one, the bar pops the page it
// stands on; outside a navigator, or on its only page, nothing happens.
void AppBar::goBack() {
    if (backHandler_) {
        backHandler_();
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    if (QWidget* page = uiKitPageOf(this, navigator); page && navigator->depth() > 1)
        navigator->popPage(page);
}

Card::Card(QWidget* parent) : QFrame(parent), body_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    body_->setContentsMargins(16, 12, 16, 12);
    body_->setSpacing(10);
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sectionHeader"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* formRow(const QString& label, QWidget* field, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("formRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("formLabel"));
    caption->setTextFormat(Qt::PlainText);
    caption->setFixedWidth(kFormLabelWidth);
    // The buddy lets an ampersand in the label name a shortcut key for the field, so a literal one
    // must be doubled.
    caption->setBuddy(field);
    layout->addWidget(caption);
    // The layout hands the field to `row`, which deletes it along with itself.
    layout->addWidget(field, 1);
    return row;
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void makePrimary(QPushButton* button) {
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    setStyleProperty(button, "primary", true);
}

QPushButton* primaryButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    makePrimary(button);
    return button;
}

