/*
 * Shows one WeeklyReport in two forms: a dialog with rows of text, and a card of painted panels
 * that ends up as a QImage. Both constructors copy the figures into labels at once and keep no
 * reference to the report, so changed figures need a new widget. The small builder functions
 * return widgets without a parent, which they get once their layout is placed. Panels, pet disc
 * and bar tracks are translucent white, which lets the card's gradient show through.
 * renderWeeklyShareCard takes the card through polish, layout, resize and render, in that order,
 * without a window.
 */
#include "ui/park/weekly_report_view.h"

#include "ui/park/park_pet_widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* weeklyReportViewLine(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // QLabel guesses the format by default, so a category name containing something like "<b>"
    // could be read as markup; plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* weeklyRow(const QString& label, const QString& value) {
    auto* row = new QWidget();
    row->setObjectName(u"weeklyRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(weeklyReportViewLine(label, u"weeklyRowLabel"_s));
    // The stretch takes the spare width, which keeps the label at the left edge and the value at
    // the right.
    layout->addStretch(1);
    layout->addWidget(weeklyReportViewLine(value, u"weeklyRowValue"_s));
    return row;
}

// A panel of white at `alpha` with rounded corners.
class Frost : public QFrame {
public:
    // `alpha` runs from 0 to 255, not in percent: 36 is about 14 %, 41 about 16 % and 51 exactly
    // 20 %. A radius of 0 gives square corners, which the card's divider uses.
    Frost(int alpha, int radius) : alpha_(alpha), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, alpha_));
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    int alpha_;
    int radius_;
};

QWidget* shareTile(const QString& label, const QString& value) {
    auto* tile = new Frost(36, 14);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    column->addWidget(weeklyReportViewLine(label, u"weeklyTileLabel"_s));
    column->addWidget(weeklyReportViewLine(value, u"weeklyTileValue"_s));
    return tile;
}

QWidget* sharePill(const QString& text) {
    auto* pill = new Frost(41, 14);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(weeklyReportViewLine(text, u"weeklyPill"_s));
    return pill;
}

// The pet's picture on a disc of white at 16 %.
class PetShareSprite : public QWidget {
public:
    PetShareSprite(int stage, QString skin) : stage_(stage), skin_(std::move(skin)) { setFixedSize(58, 58); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 41));
        painter.drawEllipse(QRectF(rect()));
        // The picture gets the disc's square less 6 px on each side: 58 - 12 = 46 px. The skin
        // goes through assetSkin first, so the stored name is not used directly.
        paintPetSprite(painter, QRectF(rect()).adjusted(6, 6, -6, -6), park_pet::assetSkin(skin_), stage_,
                       26);
    }

private:
    int stage_;
    QString skin_;
};

// An 8 px bar with rounded ends, filled in yellow over white at 18 %.
class CategoryBar : public QWidget {
public:
    // `fill` is a share of the width, from 0 for an empty bar to 1 for a full one.
    explicit CategoryBar(double fill) : fill_(fill) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 46));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        // With nothing to fill, only the track painted above remains.
        if (fill_ <= 0) return;
        painter.setBrush(QColor::fromRgba(0xFFFFD54F));
        painter.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 4, 4);
    }

private:
    double fill_;
};

}  // namespace

WeeklyReportDialog::WeeklyReportDialog(QWidget* parent, const WeeklyReport& report,
                                       std::function<void()> share)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true}) {
    setObjectName(u"weeklyReportDialog"_s);
    setPreferredWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(8);
    layout->addWidget(weeklyReportViewLine(u"📊 每周战报"_s, u"parkDialogTitle"_s));
    auto* body = new QWidget();
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(weeklyReportViewLine(report.weekStart + u" ~ "_s + report.weekEnd, u"weeklyRange"_s));
    rows->addSpacing(6);
    rows->addWidget(weeklyRow(u"记账笔数"_s, u"%1 笔"_s.arg(report.records)));
    rows->addWidget(weeklyRow(u"支出"_s, weeklyAmount(report.expense)));
    rows->addWidget(weeklyRow(u"收入"_s, weeklyAmount(report.income)));
    rows->addWidget(weeklyRow(u"结余"_s, weeklyAmount(report.balance)));
    rows->addWidget(weeklyRow(u"连续记账"_s, u"%1 天"_s.arg(report.streakDays)));
    rows->addWidget(weeklyRow(u"金币收入"_s, u"+%1"_s.arg(report.coinsGained)));
    // The level row appears only in a week in which the level rose; the card's level pill follows
    // the same test.
    if (report.levelRose()) rows->addWidget(weeklyRow(u"等级成长"_s, report.levelText()));
    if (!report.topCategories.isEmpty()) {
        rows->addSpacing(8);
        rows->addWidget(weeklyReportViewLine(u"支出分类 Top3"_s, u"weeklyTopHeading"_s));
        // Stops at the end of a shorter list. The explicit qsizetype is needed because std::min
        // takes two arguments of one type, and the literal 3 is an int.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, report.topCategories.size()); ++i) {
            const WeeklyCategory& c = report.topCategories[i];
            rows->addWidget(weeklyReportViewLine(u"· "_s + c.category + u"："_s + weeklyAmount(c.total),
                                                 u"weeklyTopLine"_s));
        }
    }
    // Only the rows scroll. The title and the buttons are outside the scroll area, so they stay in
    // view when the report is taller than the dialog.
    layout->addWidget(new DialogScrollArea(body), 1);
    close_ = new QPushButton(u"关闭"_s);
    close_->setObjectName(u"weeklyClose"_s);
    close_->setFlat(true);
    share_ = new QPushButton(u"分享战报"_s);
    share_->setObjectName(u"weeklyShare"_s);
    share_->setFlat(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    // The lambda owns the callback, so it lives as long as the connection. Calling an empty
    // std::function throws, hence the test: without a callback a click does nothing.
    connect(share_, &QPushButton::clicked, this, [share = std::move(share)] {
        if (share) share();
    });
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    actions->addWidget(close_);
    actions->addWidget(share_);
    layout->addLayout(actions);
}

// `report` and `share` are taken by value so that the coroutine holds its own copies; a reference
// parameter could outlive the caller's object while the dialog is awaited.
QCoro::Task<> showWeeklyReportDialog(QWidget* parent, WeeklyReport report, std::function<void()> share) {
    co_await openDialog(new WeeklyReportDialog(parent, report, std::move(share)));
}

WeeklyReportShareCard::WeeklyReportShareCard(const WeeklyReport& report, int petStage, QString petSkin,
                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"weeklyShareCard"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(new PetShareSprite(petStage, std::move(petSkin)));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(weeklyReportViewLine(u"我的青禾簿周报"_s, u"weeklyCardTitle"_s));
    titles->addWidget(
        weeklyReportViewLine(report.weekStart + u" ~ "_s + report.weekEnd, u"weeklyCardRange"_s));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto* tiles = new QGridLayout();
    tiles->setSpacing(10);
    tiles->addWidget(shareTile(u"记账笔数"_s, u"%1 笔"_s.arg(report.records)), 0, 0);
    tiles->addWidget(shareTile(u"支出"_s, weeklyCardAmount(report.expense)), 0, 1);
    tiles->addWidget(shareTile(u"收入"_s, weeklyCardAmount(report.income)), 1, 0);
    tiles->addWidget(shareTile(u"结余"_s, weeklyCardAmount(report.balance)), 1, 1);
    // Equal stretch makes the two columns equally wide whatever their figures: 360 less margins of
    // 44 and a gap of 10 leaves 153 px each, unless a long text needs more.
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(1, 1);
    layout->addLayout(tiles);

    // mid() returns what there is when the list has fewer than three entries, and the heading
    // counts the result: two categories read "Top2", and none leaves out the whole section.
    const QList<WeeklyCategory> top = report.topCategories.mid(0, 3);
    if (!top.isEmpty()) {
        layout->addWidget(weeklyReportViewLine(u"支出分类 Top%1"_s.arg(top.size()), u"weeklyCardHeading"_s));
        // Read by the same index as `top` below, so it has to hold one fill for each category, in
        // the same order.
        const QList<double> fills = weeklyBarFills(top);
        for (qsizetype i = 0; i < top.size(); ++i) {
            auto* row = new QHBoxLayout();
            row->setSpacing(8);
            auto* name = weeklyReportViewLine(QString(), u"weeklyCardCategory"_s);
            // Fixed widths for name and amount make the bars start and end at the same place in
            // each row, so their lengths can be compared. The bar gets 360 - 44 (margins) - 88 -
            // 74 - 16 (two gaps) = 138 px; a fill of 0.5 paints 69 px of it.
            name->setFixedWidth(88);
            name->setText(name->fontMetrics().elidedText(top[i].category, Qt::ElideRight, 88));
            row->addWidget(name);
            row->addWidget(new CategoryBar(fills[i]), 1, Qt::AlignVCenter);
            auto* amount =
                weeklyReportViewLine(weeklyCardAmount(top[i].total), u"weeklyCardCategoryAmount"_s);
            amount->setFixedWidth(74);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(amount);
            layout->addLayout(row);
        }
    }

    // A Frost panel 1 px high without rounding serves as a line in white at 20 %.
    auto* divider = new Frost(51, 0);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    auto* pills = new QHBoxLayout();
    pills->setSpacing(8);
    pills->addWidget(sharePill(u"🔥 连续 %1 天"_s.arg(report.streakDays)));
    pills->addWidget(sharePill(u"🪙 金币 +%1"_s.arg(report.coinsGained)));
    pills->addStretch(1);
    layout->addLayout(pills);
    if (report.levelRose()) {
        // The third pill goes on a row of its own: the card is too narrow for three.
        auto* more = new QHBoxLayout();
        more->addWidget(sharePill(u"🏆 等级 "_s + report.levelText()));
        more->addStretch(1);
        layout->addLayout(more);
    }
    auto* footer = weeklyReportViewLine(u"来和我一起记账吧！"_s, u"weeklyCardFooter"_s);
    footer->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer);
}

void WeeklyReportShareCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from the top left to the bottom right corner of the current size, so the colours
    // stretch with a card made taller by more categories or a level pill.
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, QColor::fromRgba(0xFF009688));
    gradient.setColorAt(1, QColor::fromRgba(0xFF00695C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), 28, 28);
}

// Builds real widgets, so it must run on the GUI thread. The card lives on the stack and takes its
// children with it on return; the picture does not depend on them.
QImage renderWeeklyShareCard(const WeeklyReport& report, int petStage, const QString& petSkin) {
    WeeklyReportShareCard card(report, petStage, petSkin);
    // Widgets normally receive their style and final font when first shown. This card never is, so
    // it is polished by hand, before anything is measured, or the height could come from the wrong
    // fonts.
    card.ensurePolished();
    for (QWidget* child : card.findChildren<QWidget*>()) child->ensurePolished();
    card.layout()->activate();
    // heightForWidth() gives -1 when no item's height depends on its width; the size hint then
    // supplies the height.
    const int height = card.layout()->heightForWidth(WeeklyReportShareCard::kWidth) > 0
                           ? card.layout()->heightForWidth(WeeklyReportShareCard::kWidth)
                           : card.sizeHint().height();
    card.resize(WeeklyReportShareCard::kWidth, height);
    // Lays the children out again, now for the final size, before they are painted.
    card.layout()->activate();
    constexpr double kRatio = 2.5;
    // Rounded up so that a fraction of a pixel does not cut off the last row: a card of 360 x 401
    // gives 900 x 1003 pixels, from 1002.5.
    QImage image(QSize(int(std::ceil(card.width() * kRatio)), int(std::ceil(card.height() * kRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // A QImage is null when its memory could not be allocated; it is returned before anything
    // paints on it, and the caller has to check for it.
    if (image.isNull()) return image;
    // Must be set before rendering: it lets the card paint in its own 360 units across all 900
    // pixels instead of filling only the top left part.
    image.setDevicePixelRatio(kRatio);
    // A new QImage holds undefined pixels, and the card paints nothing outside its rounded
    // corners, so they would show as noise without this.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves out the window's own background, which
    // would otherwise fill the transparent corners; the gradient still appears, since paintEvent
    // draws it.
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
