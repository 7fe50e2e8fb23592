/*
 * Lets the user step the statistics from one period to the next and shows which one is on screen:
 * two round arrow buttons around a title of one or two lines. The bar keeps no period of its own.
 * refresh() reads HomeStats and pushes enabled flags and texts into the three child widgets, while
 * their clicks go the other way, into HomeStats or the period dialog. A click does not update the
 * bar directly, so refresh() must be called after HomeStats has changed.
 */
#include "ui/stats/stats_period_bar.h"

#include "base/spawn.h"
#include "core/stats/home_stats.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"
#include "ui/stats/period_edit_dialog.h"
#include "ui/stats/stats_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace stats_colors;

namespace {

constexpr int kArrowSize = 34;
constexpr int kBarRadius = 14;
const QColor kTitleText = AppColors::kText;
const QColor kCompareText = AppColors::kHintGrey;

// sizeHint() and paintEvent() both build their fonts here, so the measured size matches what is
// drawn.
QFont titleFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    return font;
}

QFont compareFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(11);
    return font;
}

}  // namespace

StatsPeriodArrow::StatsPeriodArrow(QString iconName, QWidget* parent)
    : QAbstractButton(parent), iconName_(std::move(iconName)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize StatsPeriodArrow::sizeHint() const {
    return QSize(kArrowSize, kArrowSize);
}

void StatsPeriodArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A disabled arrow gets no circle at all, only the grey icon; the alpha doubles from 26 to 52
    // while the button is held down.
    if (isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(kAccent, isDown() ? 52 : 26));
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(kAccent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const QColor color = isEnabled() ? kAccent : withAlpha(kIdle, 110);
    // The icon fills the middle 60 % of the circle: at the hinted 34 pixels the circle is 32 wide,
    // the inset 6.4 and the icon 19.2.
    const qreal inset = circle.width() * 0.2;
    material_icons::paint(painter, circle.adjusted(inset, inset, -inset, -inset), iconName_, color);
}

StatsPeriodTitle::StatsPeriodTitle(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatsPeriodTitle::setTitles(QString title, QString compareLine) {
    // Repeated refreshes with the same texts stop here and cause neither a new layout nor a
    // repaint.
    if (title == text() && compareLine == compareLine_) return;
    setText(title);
    // This must come before the move below, because a moved-from compareLine no longer reliably
    // holds the text.
    setAccessibleName(compareLine.isEmpty() ? title : title + u' ' + compareLine);
    compareLine_ = std::move(compareLine);
    // A compare line that appears or disappears changes the hinted height, so the layout has to
    // ask again.
    updateGeometry();
    update();
}

QSize StatsPeriodTitle::sizeHint() const {
    const QFontMetrics title(titleFont(font()));
    const QFontMetrics compare(compareFont(font()));
    int height = title.height();
    int width = title.horizontalAdvance(text());
    // The 2 pixel gap and the margins of 4 pixels on each side repeat the numbers of paintEvent();
    // change them in both places, or the texts get cut although the hint was met.
    if (!compareLine_.isEmpty()) {
        height += 2 + compare.height();
        width = std::max(width, compare.horizontalAdvance(compareLine_));
    }
    return QSize(width + 8, height + 4);
}

QSize StatsPeriodTitle::minimumSizeHint() const {
    // The width may shrink far below the text, which paintEvent() then elides, but the height
    // never drops below what the lines need.
    return QSize(40, sizeHint().height());
}

void StatsPeriodTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(kAccent, 160), 1.2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QFont titleFace = titleFont(font());
    const QFont compareFace = compareFont(font());
    const QFontMetrics title(titleFace);
    const QFontMetrics compare(compareFace);
    // Clamped because a widget narrower than the 8 pixels of margins would give a negative width.
    const int width = std::max(0, this->width() - 8);
    const int total = title.height() + (compareLine_.isEmpty() ? 0 : 2 + compare.height());
    int y = (height() - total) / 2;

    painter.setFont(titleFace);
    painter.setPen(kTitleText);
    painter.drawText(QRect(4, y, width, title.height()), Qt::AlignCenter,
                     title.elidedText(text(), Qt::ElideRight, width));
    if (compareLine_.isEmpty()) return;
    y += title.height() + 2;
    painter.setFont(compareFace);
    painter.setPen(kCompareText);
    painter.drawText(QRect(4, y, width, compare.height()), Qt::AlignCenter,
                     compare.elidedText(compareLine_, Qt::ElideRight, width));
}

// The three children are created without a parent; adding them to the layout makes the bar their
// parent, and so their owner.
StatsPeriodBar::StatsPeriodBar(HomeStats& stats, QWidget* parent)
    : QFrame(parent),
      stats_(stats),
      back_(new StatsPeriodArrow(QStringLiteral("chevron_left"))),
      title_(new StatsPeriodTitle()),
      forward_(new StatsPeriodArrow(QStringLiteral("chevron_right"))) {
    setObjectName(QStringLiteral("statsPeriodBar"));
    back_->setObjectName(QStringLiteral("stats_period_back"));
    back_->setAccessibleName(QStringLiteral("上一周期"));
    forward_->setObjectName(QStringLiteral("stats_period_forward"));
    forward_->setAccessibleName(QStringLiteral("下一周期"));
    title_->setObjectName(QStringLiteral("stats_period_title"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(back_);
    // Only the title stretches, so the arrows stay at the edges however long the text is.
    layout->addWidget(title_, 1);
    layout->addWidget(forward_);

    // Each arrow steps only while it is active: a disabled button ignores the click.
    connect(back_, &QAbstractButton::clicked, this, [this] { stats_.navigateBack(); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { stats_.navigateForward(); });
    connect(title_, &QAbstractButton::clicked, this, &StatsPeriodBar::openPeriodDialog);
    refresh();
}

void StatsPeriodBar::refresh() {
    const StatsPeriod& period = stats_.period();
    back_->setEnabled(period.canGoBack());
    forward_->setEnabled(period.canGoForward());
    // For example, the dual curve on a line chart in week mode gives "vs " and the compare title;
    // switching to day mode passes an empty string, which removes the second line.
    const bool compareShown = period.curveMode == CurveMode::dual && stats_.chartType() == ChartType::line &&
                              period.chartMode != ChartMode::day && period.chartMode != ChartMode::all;
    title_->setTitles(period.navTitle(),
                      compareShown ? QStringLiteral("vs ") + period.compareNavTitle() : QString());
}

void StatsPeriodBar::openPeriodDialog() {
    // The home screen shows the statistics' toasts.
    HomeStats& stats = stats_;
    // The callback captures HomeStats and not the bar, so a toast needs only HomeStats to be
    // alive. The dialog's bool result is ignored.
    spawn(
        showPeriodEditDialog(this, stats, [&stats](const QString& text) { emit stats.toastRequested(text); }),
        this, [](bool) {});
}

void StatsPeriodBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1 pixel outline on pixel centres and keeps it inside the
    // widget. Fill and outline share the path, so their corners coincide.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius, kBarRadius);
    painter.fillPath(path, AppColors::frost(224));
    painter.setPen(QPen(AppColors::shadow(18), 1));
    painter.drawPath(path);
}
