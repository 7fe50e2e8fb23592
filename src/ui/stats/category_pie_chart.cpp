/*
 * Draws a category pie with its legend and a box describing the selected section. Data enters
 * through setTotals(), which folds the totals into sections, fills the legend and hands the
 * sections to the view, where they become angle spans for hit testing and for the painting over
 * the chart. One index therefore means the same section in the sections, the spans, the legend
 * lines and the colours. The selection is held by CategoryPieChart alone: the view turns pointer
 * events into calls of select() and reads the result back when it paints.
 */
#include "ui/stats/category_pie_chart.h"

#include "base/test_reset.h"
#include "core/stats/chart_legend.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"
#include "ui/stats/stats_colors.h"

#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool categoryPieChartAnimationsEnabled = true;

// Also the number of palette colours in use: sectionColor() indexes the palette from 0 to 14, so
// it must hold at least 15 entries.
constexpr int kMaxSections = 15;
// Half of this, 116, must exceed the largest radius painted. The selected section reaches 36 + 70
// = 106 and its badge about 109 with the outline.
constexpr int kPieHeight = 232;
constexpr int kCategoryPieChartAnimationMs = 150;
// Radii in pixels: the hole, and the ring of a section around it, wider when selected.
constexpr double kHoleRadius = 36;
// Both ring widths are added to the hole radius, so a normal section ends at 91 pixels from the
// centre and a selected one at 106.
constexpr double kRing = 55;
constexpr double kSelectedRing = 70;
constexpr double kBadgeRadius = 10;
// A section narrower than this carries no title: its text would not fit and would cover others.
constexpr double kMinTitledSpan = 11;

constexpr int kLegendRow = 20;
constexpr int kLegendSquare = 10;

QColor sectionColor(qsizetype index) {
    return stats_colors::kPiePalette.at(std::size_t(index % kMaxSections));
}

}  // namespace

MOSS_TEST_RESET(CategoryPieChart::resetForTesting)

QList<CategoryTotal> pieSections(const QList<CategoryTotal>& totals) {
    if (totals.size() <= kMaxSections) return totals;
    // The rest starts at index 14, so 16 totals give 14 sections of their own and a last one
    // summing the totals at 14 and 15. The order is kept as given, so the caller's order decides
    // which totals are folded together.
    QList<CategoryTotal> sections = totals.mid(0, kMaxSections - 1);
    QList<Money> rest;
    for (qsizetype i = kMaxSections - 1; i < totals.size(); ++i) rest.append(totals.at(i).total);
    sections.append({QStringLiteral("其他"), sumOf(rest)});
    return sections;
}

QString pieShareText(Money total, Money sum) {
    // Keeps the division below away from a zero sum. With a sum of 200, a total of 25 gives
    // "12.5".
    if (sum <= Money()) return QStringLiteral("0.0");
    return formatFixed(total.toDouble() / sum.toDouble() * 100, 1);
}

QString pieLegendText(const CategoryTotal& section, Money sum) {
    return section.category + QStringLiteral(" 元") + chartLegendAmountText(section.total.toDouble()) +
           QStringLiteral(" ") + chartLegendPercentText(section.total.toDouble(), sum.toDouble());
}

// The legend under the pie: one line per section, a small square in its colour and its text.
class CategoryPieLegend : public QWidget {
public:
    explicit CategoryPieLegend(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("categoryPieLegend"));
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
        // The legend never grows past its size hint but may become narrower, in which case
        // paintEvent() elides the lines.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    void setLines(QStringList lines) {
        lines_ = std::move(lines);
        // The tooltip carries the lines uncut, for when the painted ones are elided.
        setToolTip(lines_.join(QLatin1Char('\n')));
        // The size hint follows from the lines, so the layout has to be told to ask for it again;
        // a repaint alone would keep the old height.
        updateGeometry();
        update();
    }
    const QStringList& lines() const { return lines_; }
    // As wide as its longest line, so that it stands centred under the pie on a wide card.
    QSize sizeHint() const override {
        int width = 0;
        for (const QString& line : lines_) width = std::max(width, fontMetrics().horizontalAdvance(line));
        // The 30 pixels added cover the square and the gaps. A longest line of 100 gives a width
        // of 130, of which paintEvent() leaves 104 for text, so at this width no line is cut.
        return {width + kLegendSquare + 20, int(lines_.size()) * kLegendRow};
    }
    QSize minimumSizeHint() const override { return {kLegendSquare + 40, int(lines_.size()) * kLegendRow}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics = fontMetrics();
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const int top = int(i) * kLegendRow;
            painter.setPen(Qt::NoPen);
            // The same index picks the slice colour in the pie, which is what ties a line to its
            // section.
            painter.setBrush(sectionColor(i));
            painter.drawRoundedRect(
                QRectF(4, top + (kLegendRow - kLegendSquare) / 2.0, kLegendSquare, kLegendSquare), 2, 2);
            const QRect text(4 + kLegendSquare + 8, top, width() - kLegendSquare - 16, kLegendRow);
            painter.setPen(AppColors::kText);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(lines_.at(i), Qt::ElideRight, text.width()));
        }
    }

private:
    QStringList lines_;
};

// The pie itself. Qt Charts draws the sections at the normal ring; the selected section, wider,
// the titles and the badge are painted over them, and the pointer is mapped to a section here, by
// angle and distance from the centre. The selected section is not a second series with the other
// sections left transparent: the chart's animation blends slice colours without their alpha, so
// those sections would end up opaque black.
class CategoryPieView : public QChartView {
public:
    explicit CategoryPieView(CategoryPieChart* owner) : QChartView(new QChart()), owner_(owner) {
        setObjectName(QStringLiteral("categoryPie"));
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setBackgroundBrush(Qt::NoBrush);
        setMouseTracking(true);
        // Pointer events arrive at the viewport, so it needs tracking itself for moves without a
        // pressed button to be reported.
        viewport()->setMouseTracking(true);
        setFixedHeight(kPieHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setRubberBand(QChartView::NoRubberBand);
        setDragMode(QGraphicsView::NoDrag);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

        QChart* c = chart();
        c->legend()->hide();
        c->setBackgroundVisible(false);
        c->setPlotAreaBackgroundVisible(false);
        c->setDropShadowEnabled(false);
        c->setMargins(QMargins());
        c->setBackgroundRoundness(0);
        c->setAnimationDuration(kCategoryPieChartAnimationMs);
        c->setAnimationEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
    }

    // Replaces the slices; they open when `open` is set, else they stand whole at once.
    void showSections(const QList<CategoryTotal>& sections, bool open) {
        QChart* c = chart();
        // Set before the series are exchanged, so that the choice already holds when the new one
        // is added.
        c->setAnimationOptions(open ? QChart::SeriesAnimations : QChart::NoAnimation);
        c->removeAllSeries();
        // Removing the series deletes them, so the pointer is cleared at once; layoutPie() tests
        // it on any resize that follows.
        base_ = nullptr;
        spans_.clear();
        if (sections.isEmpty()) {
            viewport()->update();
            return;
        }
        double sum = 0;
        // Negative totals count as 0 here, in the spans and in the slices alike, so painted
        // overlay and chart agree. Totals of 30, 10 and -5 give spans of 270, 90 and 0 degrees.
        for (const CategoryTotal& s : sections) sum += std::max(0.0, s.total.toDouble());
        double angle = 0;
        for (const CategoryTotal& s : sections) {
            const double span = sum > 0 ? std::max(0.0, s.total.toDouble()) / sum * 360 : 0;
            // Empty sections get an entry too, otherwise the later indexes would no longer match
            // the sections.
            spans_.append({angle, span});
            angle += span;
        }
        base_ = new QPieSeries();
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const double value = std::max(0.0, sections.at(i).total.toDouble());
            QPieSlice* slice = base_->append(sections.at(i).category, value);
            slice->setBrush(sectionColor(i));
            slice->setPen(QPen(Qt::white, 1.5));
            slice->setLabelVisible(false);
        }
        // The chart takes ownership of the series; base_ only refers to it. layoutPie() follows
        // because a new series has default sizes until it is given the radii.
        c->addSeries(base_);
        layoutPie();
        viewport()->update();
    }

    // Which section lies under `pos` (viewport coordinates): by its angle, within the hole and the
    // section's ring (the wider one for the selected section); -1 for none.
    int sectionAt(QPointF pos) const {
        if (spans_.isEmpty()) return -1;
        const QPointF scene = mapToScene(pos.toPoint());
        const QPointF d = scene - center();
        const double distance = std::hypot(d.x(), d.y());
        // Swapping the arguments and negating y gives degrees clockwise from twelve o'clock, as in
        // spans_. A point straight to the right gives 90; one straight to the left gives -90,
        // which the next line turns into 270.
        double angle = std::atan2(d.x(), -d.y()) * 180 / std::numbers::pi;
        if (angle < 0) angle += 360;
        for (qsizetype i = 0; i < spans_.size(); ++i) {
            const auto [start, span] = spans_.at(i);
            // A span includes its start and excludes its end, so a point on a border belongs to
            // one section only. Empty sections are never hit.
            if (span <= 0 || angle < start || angle >= start + span) continue;
            // At 100 pixels from the centre a section is hit only if it is already selected, so
            // the pointer can follow the enlarged part out to 106 without losing it.
            const double outer = kHoleRadius + (i == owner_->selected_ ? kSelectedRing : kRing);
            return distance >= kHoleRadius && distance <= outer ? int(i) : -1;
        }
        return -1;
    }

    std::optional<QPointF> sectionCenter(int index) const {
        // An index out of range or an empty section has no point to give.
        if (index < 0 || index >= spans_.size() || spans_.at(index).second <= 0) return std::nullopt;
        // The point lies 63.5 pixels from the centre, halfway across the normal ring, so
        // sectionAt() finds the section there whether or not it is selected.
        return QPointF(mapFromScene(polar(kHoleRadius + kRing / 2, midAngle(index))));
    }

    void paintSelection() { viewport()->update(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class resizes the chart, and layoutPie() reads the chart's size, so it has to
        // come second.
        QChartView::resizeEvent(event);
        layoutPie();
    }

    // Paints in scene coordinates on top of the chart. The enlarged section comes first because it
    // covers its normal slice, then the titles, then the badge, so neither is hidden by it.
    void drawForeground(QPainter* painter, const QRectF& rect) override {
        QChartView::drawForeground(painter, rect);
        if (spans_.isEmpty()) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const int selected = owner_->selected_;
        if (selected >= 0 && selected < spans_.size() && spans_.at(selected).second > 0) {
            painter->setPen(QPen(Qt::white, 1.5));
            painter->setBrush(sectionColor(selected));
            painter->drawPath(sectionPath(selected, kHoleRadius + kSelectedRing));
        }
        QFont titleFont = font();
        for (qsizetype i = 0; i < spans_.size(); ++i) {
            const bool isSelected = i == selected;
            // 11 degrees is a share of about 3.1 per cent. The selected section is titled down to
            // half a degree, since it is the one being asked about.
            if (spans_.at(i).second < (isSelected ? 0.5 : kMinTitledSpan)) continue;
            titleFont.setPixelSize(isSelected ? 14 : 11);
            titleFont.setWeight(QFont::Bold);
            painter->setFont(titleFont);
            const double ring = isSelected ? kSelectedRing : kRing;
            const QPointF at = polar(kHoleRadius + ring / 2, midAngle(i));
            // Reads the owner's sections with an index into spans_, so the two lists must have the
            // same length whenever a paint can happen.
            const QString title =
                pieShareText(owner_->sections_.at(i).total, owner_->sum_) + QStringLiteral("%");
            const QRectF box(at.x() - 40, at.y() - 10, 80, 20);
            // A thin dark halo keeps white text readable on the light colours of the palette.
            painter->setPen(AppColors::shadow(70));
            painter->drawText(box.translated(0, 1), Qt::AlignCenter, title);
            painter->setPen(Qt::white);
            painter->drawText(box, Qt::AlignCenter, title);
        }
        if (selected >= 0 && selected < spans_.size()) {
            // The badge centre lies at 36 + 70 - 10 + 2 = 98 pixels, so the circle runs from 88 to
            // 108 and stands 2 pixels out over the section's edge.
            const QPointF at = polar(kHoleRadius + kSelectedRing - kBadgeRadius + 2, midAngle(selected));
            const QColor color = sectionColor(selected);
            painter->setPen(QPen(color, 2));
            painter->setBrush(Qt::white);
            painter->drawEllipse(at, kBadgeRadius, kBadgeRadius);
            material_icons::paint(*painter,
                                  QRectF(at.x() - kBadgeRadius + 3, at.y() - kBadgeRadius + 3,
                                         2 * kBadgeRadius - 6, 2 * kBadgeRadius - 6),
                                  u"check", color);
        }
        painter->restore();
    }

    // Hovering selects without a press. Off the ring sectionAt() gives -1, which clears the
    // selection.
    void mouseMoveEvent(QMouseEvent* event) override { owner_->select(sectionAt(event->position())); }
    void mousePressEvent(QMouseEvent* event) override {
        owner_->select(sectionAt(event->position()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap ends the interaction; the next move over the pie selects again.
        owner_->select(-1);
        event->accept();
    }
    // The second press of a quick pair arrives as a double click instead of a press, so it is
    // handled as one and selects again.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    // Left unhandled so that the wheel goes on to the parent widget and can scroll what surrounds
    // the pie.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
    bool viewportEvent(QEvent* event) override {
        // A leave of the viewport comes through here; without this the last hovered section would
        // stay selected, as no further move arrives.
        if (event->type() == QEvent::Leave) owner_->select(-1);
        return QChartView::viewportEvent(event);
    }

private:
    QPointF center() const { return chart()->plotArea().center(); }
    double midAngle(qsizetype index) const { return spans_.at(index).first + spans_.at(index).second / 2; }
    // The reverse of the angle computed in sectionAt(): 0 degrees points up and 90 to the right,
    // with y growing downwards.
    QPointF polar(double radius, double degrees) const {
        const double radians = degrees * std::numbers::pi / 180;
        return center() + QPointF(radius * std::sin(radians), -radius * std::cos(radians));
    }
    // Section `index` from the hole out to `outer`. The painter counts degrees anticlockwise from
    // three o'clock.
    QPainterPath sectionPath(qsizetype index, double outer) const {
        const auto [start, span] = spans_.at(index);
        const QPointF c = center();
        const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
        const QRectF holeBox(c.x() - kHoleRadius, c.y() - kHoleRadius, 2 * kHoleRadius, 2 * kHoleRadius);
        QPainterPath path;
        // 90 - start converts to the painter's angles and a negative sweep runs clockwise. For
        // start 0 and span 90 the outer arc goes from 90 to 0, a line joins it to the hole, and
        // the inner arc returns from 0 to 90 before the path closes.
        path.arcMoveTo(outerBox, 90 - start);
        path.arcTo(outerBox, 90 - start, -span);
        path.arcTo(holeBox, 90 - start - span, span);
        path.closeSubpath();
        return path;
    }

    // The series sizes are shares of the plot area's smaller side; the radii stay in pixels.
    void layoutPie() {
        const QSizeF size = chart()->size();
        // Taking the whole chart as plot area leaves no room for margins and puts the centre used
        // by hit testing and painting in the middle of the view.
        chart()->setPlotArea(QRectF(QPointF(0, 0), size));
        // The lower bound of 1 avoids dividing by zero while the chart has no size. In a chart 400
        // by 232, half is 116, so the hole becomes 36 / 116 = 0.31 and the pie 91 / 116 = 0.78.
        const double half = std::max(1.0, std::min(size.width(), size.height()) / 2);
        const auto fraction = [half](double radius) { return std::min(1.0, radius / half); };
        if (base_) {
            base_->setHoleSize(fraction(kHoleRadius));
            base_->setPieSize(fraction(kHoleRadius + kRing));
        }
    }

    CategoryPieChart* owner_;
    QPieSeries* base_ = nullptr;
    // Start angle and span of each section, in degrees clockwise from twelve o'clock.
    QList<std::pair<double, double>> spans_;
};

CategoryPieChart::CategoryPieChart(QColor cardColor, QWidget* parent)
    : QWidget(parent),
      cardColor_(std::move(cardColor)),
      view_(new CategoryPieView(this)),
      legend_(new CategoryPieLegend(nullptr)),
      selectionBox_(new QWidget()),
      selectionIcon_(new QLabel()),
      selectionCategory_(new QLabel()),
      selectionAmount_(new QLabel()),
      selectionShare_(new QLabel()) {
    setObjectName(QStringLiteral("categoryPieChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(view_);
    layout->addWidget(legend_, 0, Qt::AlignHCenter);

    selectionBox_->setObjectName(QStringLiteral("categoryPieSelection"));
    selectionBox_->setAttribute(Qt::WA_StyledBackground);
    // The style rule below names the box's id, so the tint stays on the box and is not taken over
    // by the labels in it.
    const QColor tint = stats_colors::withAlpha(cardColor_, 28);
    // Run-time style: the box and the amount take the colour the card hands in.
    selectionBox_->setStyleSheet(
        QStringLiteral("QWidget#categoryPieSelection { background: rgba(%1, %2, %3, %4); }")
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue())
            .arg(tint.alpha()));
    selectionIcon_->setPixmap(material_icons::icon(u"info_outline", cardColor_).pixmap(16, 16));
    for (QLabel* label : {selectionCategory_, selectionAmount_, selectionShare_})
        label->setTextFormat(Qt::PlainText);
    selectionCategory_->setObjectName(QStringLiteral("categoryPieSelectionCategory"));
    selectionAmount_->setObjectName(QStringLiteral("categoryPieSelectionAmount"));
    // Run-time style: the card's colour.
    selectionAmount_->setStyleSheet(QStringLiteral("color: %1;").arg(cardColor_.name(QColor::HexRgb)));
    selectionShare_->setObjectName(QStringLiteral("categoryPieSelectionShare"));
    // A long category is clipped instead of widening the box; amount and share keep their full
    // width.
    selectionCategory_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* box = new QHBoxLayout(selectionBox_);
    box->setContentsMargins(10, 6, 10, 6);
    box->setSpacing(6);
    box->addWidget(selectionIcon_);
    box->addWidget(selectionCategory_, 1);
    box->addWidget(selectionAmount_);
    box->addWidget(selectionShare_);
    layout->addWidget(selectionBox_);
    selectionBox_->hide();
    hide();
}

CategoryPieChart::~CategoryPieChart() = default;

void CategoryPieChart::setTotals(const QList<CategoryTotal>& totals, int revision) {
    const QString identity = QStringLiteral("pie_") + QString::number(revision);
    // Returns before anything is touched, so a refresh with the same data keeps the current
    // selection.
    if (identity == identity_ && totals == totals_) return;
    // A pie of another identity (new data) takes the place of the one shown and stands whole from
    // its first frame; only a change within the same pie is animated.
    const bool samePie = identity == identity_;
    // samePie has to be worked out before this line. On the first call the stored identity is
    // still empty, so the first pie is not animated.
    identity_ = identity;
    totals_ = totals;
    // Cleared before the sections change, as the old index could point past the new list while the
    // view is rebuilt. select(-1) below then sees no change and only hides the box, without a
    // signal.
    selected_ = -1;
    QList<Money> values;
    for (const CategoryTotal& total : totals) values.append(total.total);
    sum_ = sumOf(values);
    // A sum of 0 or less gives no sections, which empties the legend and the pie and hides the
    // whole widget at the end.
    sections_ = sum_ > Money() ? pieSections(totals) : QList<CategoryTotal>();
    QStringList lines;
    for (const CategoryTotal& section : sections_) lines.append(pieLegendText(section, sum_));
    legend_->setLines(lines);
    view_->setProperty("chartIdentity", identity_);
    // Comes after the sections, the sum and the selection are stored, because painting the view
    // reads all three from here.
    view_->showSections(sections_, categoryPieChartAnimationsEnabled && samePie);
    select(-1);
    setVisible(!sections_.isEmpty());
}

QStringList CategoryPieChart::legendTexts() const {
    return legend_->lines();
}

QWidget* CategoryPieChart::pieBox() const {
    return view_->viewport();
}

std::optional<QPointF> CategoryPieChart::sectionCenter(int index) const {
    return view_->sectionCenter(index);
}

QString CategoryPieChart::selectionText() const {
    // Asks for the box's own state, so the answer also holds while the chart or a parent is not on
    // screen.
    if (selectionBox_->isHidden()) return {};
    return selectionCategory_->text() + QStringLiteral(" ") + selectionAmount_->text() + QStringLiteral(" ") +
           selectionShare_->text();
}

void CategoryPieChart::setAnimationsEnabled(bool enabled) {
    // Read when setTotals() runs, so a change takes effect with the next data and not on the pie
    // already shown.
    categoryPieChartAnimationsEnabled = enabled;
}

void CategoryPieChart::resetForTesting() {
    categoryPieChartAnimationsEnabled = true;
}

// The one place where pointer input changes the selection. An index outside the sections counts as
// none.
void CategoryPieChart::select(int index) {
    if (index < -1 || index >= sections_.size()) index = -1;
    const bool changed = index != selected_;
    selected_ = index;
    if (index >= 0) {
        const CategoryTotal& section = sections_.at(index);
        selectionCategory_->setText(section.category);
        selectionAmount_->setText(QStringLiteral("¥") + section.total.toFixed(2));
        selectionShare_->setText(QStringLiteral("(") + pieShareText(section.total, sum_) +
                                 QStringLiteral("%)"));
    }
    selectionBox_->setVisible(index >= 0);
    // Mouse moves call this again and again within one section; repaint and signal follow only
    // when the index really changes. By then the box and selected_ are up to date for whoever
    // receives the signal.
    if (!changed) return;
    view_->paintSelection();
    emit selectionChanged(index);
}
