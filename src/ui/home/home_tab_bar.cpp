#include "ui/home/home_tab_bar.h"

#include "base/ticker.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kHomeTabBarAccent = AppColors::kTeal;
const QColor kIdle = AppColors::kTabIdle;

constexpr int kHomeTabBarIconSize = 24;
constexpr int kLabelPixels = 12;
constexpr int kTopPadding = 7;
constexpr int kIconLabelGap = 3;
constexpr int kBottomPadding = 7;
constexpr int kTabGap = 2;
// The bar keeps this much of its width free beside the row of tabs: half of it beside the floating
// panel, half inside it.
constexpr int kSideRoom = 12;
constexpr qreal kPanelInset = kSideRoom / 2;
const QColor kPanelBorder = AppColors::kPanelBorder;

struct TabEntry {
    const char16_t* label;
    const char* icon;
    bool takesLongPress;
};

// A note with a pen, an envelope outline, a bar chart, a sparkle, a forest, a person outline.
const TabEntry kTabs[HomeTabBar::kTabCount] = {
    {u"记账", "edit_note", true},  {u"消息", "mail_outline", false}, {u"可视化", "bar_chart", true},
    {u"AI", "auto_awesome", true}, {u"乐园", "forest", false},       {u"个人中心", "person_outline", false},
};

}  // namespace

HomeTabButton::HomeTabButton(int index, const QString& label, const QString& icon, bool takesLongPress,
                             QWidget* parent)
    : QWidget(parent),
      index_(index),
      label_(label),
      icon_(icon),
      takesLongPress_(takesLongPress),
      longPress_(TickerFactory::instance().create(this)) {
    setObjectName(QStringLiteral("homeTab%1").arg(index));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Moves reach the button also where the platform reports no button held during a press.
    setMouseTracking(true);
    setToolTip(label);
    longPress_->setObjectName(kLongPressTimerName);
    connect(longPress_, &Ticker::ticked, this, [this] {
        longPress_->stop();
        if (!pressed_ || longPressFired_) return;
        longPressFired_ = true;
        emit longPressed(index_);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont HomeTabButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(kLabelPixels);
    f.setWeight(current_ ? QFont::Bold : QFont::Normal);
    return f;
}

QSize HomeTabButton::sizeHint() const {
    QFont f = font();
    f.setPixelSize(kLabelPixels);
    const QFontMetrics metrics(f);
    const int width = std::max(metrics.horizontalAdvance(label_), 24) + 24;
    return QSize(width,
                 kTopPadding + kHomeTabBarIconSize + kIconLabelGap + metrics.height() + kBottomPadding);
}

QRect HomeTabButton::iconRect() const {
    return QRect((width() - kHomeTabBarIconSize) / 2, kTopPadding, kHomeTabBarIconSize, kHomeTabBarIconSize);
}

void HomeTabButton::setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    update();
}

void HomeTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = current_ ? kHomeTabBarAccent : kIdle;
    if (hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(AppColors::kTeal, 0x14));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    material_icons::paint(painter, iconRect(), icon_, color);
    painter.setFont(labelFont());
    painter.setPen(color);
    const int top = kTopPadding + kHomeTabBarIconSize + kIconLabelGap;
    painter.drawText(QRect(0, top, width(), height() - top - kBottomPadding + 2),
                     Qt::AlignHCenter | Qt::AlignTop, label_);
}

void HomeTabButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    longPressFired_ = false;
    pressPosition_ = event->position().toPoint();
    if (takesLongPress_) longPress_->start(kLongPressTime);
    event->accept();
}

void HomeTabButton::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ &&
        (event->position().toPoint() - pressPosition_).manhattanLength() > QApplication::startDragDistance())
        endPress();
    event->accept();
}

void HomeTabButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool tap = !longPressFired_ && rect().contains(event->position().toPoint());
    endPress();
    event->accept();
    if (tap) emit tapped(index_);
}

void HomeTabButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit tapped(index_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeTabButton::endPress() {
    pressed_ = false;
    longPress_->stop();
}

// The row is made inside the scroll area that shows it: it is measured (and so styled) here, and a
// widget styled already is styled again each time it moves into a new parent.
HomeTabBar::HomeTabBar(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), row_(new QWidget(scroll_->viewport())) {
    setObjectName(QStringLiteral("homeTabBar"));
    auto* rowLayout = new QHBoxLayout(row_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kTabGap);
    for (int i = 0; i < kTabCount; ++i) {
        const TabEntry& entry = kTabs[i];
        auto* button = new HomeTabButton(i, QString::fromUtf16(entry.label), QString::fromLatin1(entry.icon),
                                         entry.takesLongPress);
        connect(button, &HomeTabButton::tapped, this, &HomeTabBar::tabTapped);
        connect(button, &HomeTabButton::longPressed, this, &HomeTabBar::tabLongPressed);
        rowLayout->addWidget(button);
        buttons_[i] = button;
    }
    row_->setObjectName(QStringLiteral("homeTabRow"));
    row_->adjustSize();

    badge_ = new QLabel(row_);
    badge_->setObjectName(QStringLiteral("homeTabBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    buttons_[1]->installEventFilter(this);

    scroll_->setObjectName(QStringLiteral("homeTabScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidget(row_);
    scroll_->viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
    layout->addWidget(scroll_);
    fitRow();
}

void HomeTabBar::setCurrentIndex(int index) {
    current_ = index;
    for (int i = 0; i < kTabCount; ++i) buttons_[i]->setCurrent(i == index);
}

QString HomeTabBar::badgeText(int count) {
    if (count < 1) return QString();
    if (count >= 100) return QStringLiteral("99+");
    return QString::number(count);
}

void HomeTabBar::setUnreadCount(int count) {
    const QString text = badgeText(count);
    badge_->setText(text);
    badge_->setVisible(!text.isEmpty());
    placeBadge();
}

void HomeTabBar::placeBadge() {
    if (badge_->isHidden()) return;
    badge_->adjustSize();
    const QSize size = badge_->sizeHint().expandedTo(QSize(18, 18));
    const HomeTabButton* message = buttons_[1];
    const QRect icon = message->iconRect().translated(message->pos());
    // Over the icon's upper right corner.
    QPoint at(icon.center().x() + 2, icon.top() - 5);
    at.setX(std::min(at.x(), row_->width() - size.width()));
    at.setY(std::max(at.y(), 0));
    badge_->setGeometry(QRect(at, size));
    badge_->raise();
}

void HomeTabBar::fitRow() {
    const int rowHeight = row_->sizeHint().height();
    const bool scrolls = row_->sizeHint().width() > width() - 2 * kSideRoom;
    const int extra = scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    scroll_->setFixedHeight(rowHeight + extra);
    setFixedHeight(rowHeight + extra);
}

bool HomeTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buttons_[1] && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBadge();
    return QWidget::eventFilter(watched, event);
}

void HomeTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kPanelBorder, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(kPanelInset + 0.5, 0.5, -kPanelInset - 0.5, -0.5), 16,
                            16);
}

void HomeTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRow();
    placeBadge();
}
