/*
 * Lists the categories of a ledger with the debit and credit subjects they post to, and lets the
 * user edit, add and delete these mappings or look at the AI's reasoning. The map object holds the
 * data, the model flattens it into rows of several kinds, and the delegate measures and draws
 * them. Rows are painted, not widgets, so an event filter on the list's viewport turns clicks and
 * tooltips into actions. The dialogs collect choices in an editor state and hand one edit to
 * saveEdit(), which awaits the map and shows a toast. The list itself is redrawn on the map's
 * changed signal.
 */
#include "ui/acct/mapping/acct_category_map_page.h"

#include "base/spawn.h"
#include "core/acct/reports/acct_tax_deductibility.h"
#include "core/ledger/ledger_type_store.h"
#include "ui/acct/acct_ai_badge.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/mapping/acct_map_nav_button.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/acct_pages.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString kAcctCategoryMapPageWhere = QStringLiteral("类别映射页");
using AcctCategoryMapPagePage = AcctCategoryMapPage;
using Kind = AcctCategoryMapPage::Kind;

// These measures are shared by sizeHint() and the painting code. A row must be measured with the
// same padding and gaps it is drawn with, or its last line is cut off or leaves a hole.
constexpr int kAcctCategoryMapPagePad = 12;
constexpr int kAcctCategoryMapPageGap = 4;
constexpr int kAcctCategoryMapPageIconSize = 18;
// 52 px for the plus sign and 24 px left blank under it; paint() takes off the same 24 before
// centring the circle.
constexpr int kAddHeight = 52 + 24;

const QString kIntro = QStringLiteral(
    "本页按类别列出（与记账页同一份分类清单）：支出类别、收入类别各自成区。系统预置类别与用户自定义类别都可以"
    "点本行调整借方 / "
    "贷方科目；自定义类别的映射由 AI 优先判定，没有取到映射时点本行手工配置即可。");

// Takes an int because the tone travels through a model role. The value -1 is the model's mark for
// a category without a mapping, and tones without a case of their own fall to blue-grey.
QColor acctCategoryMapPageToneColour(int tone) {
    switch (tone) {
        case int(AcctTaxTone::nonDeductible):
            return AppColors::kError;
        case int(AcctTaxTone::deductible):
            return AppColors::kSuccess;
        case int(AcctTaxTone::limited):
            return AppColors::kWarningOrange;
        case -1:
            return AppColors::kWarningOrange;
        default:
            return AppColors::kBlueGrey;
    }
}

// The area inside the padding, 16 px at the sides and 12 px above and below: a 360 px row has 328
// px for text. sizeHint() takes its wrapping width from here too.
QRect textRect(const QRect& row) {
    return row.adjusted(16, kAcctCategoryMapPagePad, -16, -kAcctCategoryMapPagePad);
}

// The place of the badge after a tile's name.
QRect badgeRectOf(const QRect& row, const QString& name) {
    // Both the painting and the hit test use this rectangle, so the badge reacts where it is
    // drawn. It follows the name's position in paintTile(): for a name 60 px wide in a row
    // starting at 0, x is 16 + 18 + 6 + 60 + 8 = 108.
    const QRect text = textRect(row);
    const int x = text.left() + kAcctCategoryMapPageIconSize + 6 +
                  QFontMetrics(acct_parts::pixelFont(15, true)).horizontalAdvance(name) + 8;
    const QFont badge = acct_parts::pixelFont(9);
    // The extra 10 px are the room left and right of the centred badge text.
    const int w = QFontMetrics(badge).horizontalAdvance(QStringLiteral("AI 生成")) + 10;
    return QRect(x, text.top() + 1, w, 18);
}

// One row of the list. What lines holds depends on the kind: a single text for intro, error and
// add; the title and an optional note for a header; four fixed texts and an optional fifth for a
// tile. The tile member is filled for tile rows only, and isExpense has a meaning only for headers
// and tiles.
struct Item {
    Kind kind = Kind::intro;
    QStringList lines;
    bool isExpense = true;
    AcctCategoryTile tile;
};

}  // namespace

class AcctCategoryMapModel : public QAbstractListModel {
public:
    AcctCategoryMapModel(AcctCategoryMap& map, QObject* parent) : QAbstractListModel(parent), map_(map) {}

    // Builds the rows in display order: intro, error if there is one, a header and its tiles for
    // expense and then income, and the add row. Three expense categories, no income and no error
    // make 1 + 1 + 3 + 1 = 6 rows.
    void rebuild() {
        beginResetModel();
        items_.clear();
        // While the map loads the list has no rows at all, so the row lookups of the page find
        // nothing.
        if (!map_.isLoading()) {
            items_.append({Kind::intro, {kIntro}});
            // An error is one more row and does not end the build; tiles the map still has are
            // listed below it.
            if (!map_.errorText().isEmpty()) items_.append({Kind::error, {map_.errorText()}});
            for (bool isExpense : {true, false}) {
                const QList<AcctCategoryTile> tiles = map_.tiles(isExpense);
                // A direction without categories gets no header either, and that is how
                // headerRow() comes to return -1 for it.
                if (tiles.isEmpty()) continue;
                const AcctSectionHeader header = map_.sectionHeader(isExpense);
                Item head{Kind::header, {header.title}, isExpense};
                if (!header.note.isEmpty()) head.lines.append(header.note);
                items_.append(head);
                for (const AcctCategoryTile& each : tiles) {
                    Item tile{Kind::tile, {}, isExpense, each};
                    // The order matters: paintTile() picks the colour by position, with the source
                    // at 2, the status at 3 and the inactive note at 4. The optional note
                    // therefore has to stay last.
                    tile.lines = {tile.tile.debitLine, tile.tile.creditLine, tile.tile.sourceLine,
                                  tile.tile.statusLine};
                    if (!tile.tile.inactiveNote.isEmpty()) tile.lines.append(tile.tile.inactiveNote);
                    items_.append(tile);
                }
            }
            // Added even when there are no tiles or the read failed; openAddRow() decides whether
            // it can do anything.
            items_.append({Kind::add, {QStringLiteral("新建映射")}});
        }
        endResetModel();
    }
    // The reference is valid until the next rebuild(), which clears the items. Copy what is needed
    // before anything that waits.
    const Item& item(int row) const { return items_[row]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(items_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= items_.size()) return {};
        const Item& it = items_[index.row()];
        switch (role) {
            case Qt::DisplayRole:
                // A tile's name is not among its lines, so it is answered from the tile; the other
                // kinds use their first line.
                return it.kind == Kind::tile ? it.tile.name : it.lines.value(0);
            case Qt::ToolTipRole:
                return it.kind == Kind::add ? QStringLiteral("新建映射") : QVariant();
            case AcctCategoryMapPagePage::kKindRole:
                return int(it.kind);
            case AcctCategoryMapPagePage::kLinesRole:
                return it.lines;
            case AcctCategoryMapPagePage::kExpenseRole:
                return it.isExpense;
            case AcctCategoryMapPagePage::kAiRole:
                return it.tile.isAi;
            case AcctCategoryMapPagePage::kToneRole:
                // A category without a mapping has no tone to show, and -1 tells the delegate to
                // use the warning colour.
                return it.tile.mapped ? int(it.tile.statusTone) : -1;
            case AcctCategoryMapPagePage::kInactiveRole:
                return it.tile.inactiveNote;
            default:
                return {};
        }
    }

private:
    AcctCategoryMap& map_;
    QList<Item> items_;
};

namespace {

class AcctCategoryMapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Adds up the heights the painting code will use. Any change to the fonts, gaps or lines drawn
    // has to be made here as well.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Rows are measured at no less than 320 px, so a viewport that is still tiny before the
        // first layout does not yield extremely tall rows.
        const int rowWidth = std::max(view ? view->viewport()->width() : option.rect.width(), 320);
        // Only the width of this rectangle is used, and its height of 100 is arbitrary: a 320 px
        // row gives 288.
        const int width = textRect(QRect(0, 0, rowWidth, 100)).width();
        const QStringList lines = index.data(AcctCategoryMapPagePage::kLinesRole).toStringList();
        switch (Kind(index.data(AcctCategoryMapPagePage::kKindRole).toInt())) {
            case Kind::add:
                return {rowWidth, kAddHeight};
            case Kind::intro:
            case Kind::error:
                return {rowWidth,
                        2 * kAcctCategoryMapPagePad +
                            acct_parts::wrappedHeight(acct_parts::pixelFont(13), width, lines.value(0))};
            // The second line, if present, is the section's note in a smaller font; without it the
            // header is just the wrapped title and the padding.
            case Kind::header: {
                int h = 2 * kAcctCategoryMapPagePad +
                        acct_parts::wrappedHeight(acct_parts::pixelFont(15, true), width, lines.value(0));
                if (lines.size() > 1)
                    h += kAcctCategoryMapPageGap +
                         acct_parts::wrappedHeight(acct_parts::pixelFont(12), width, lines[1]);
                return {rowWidth, h};
            }
            // Padding, title line, then a gap and the wrapped height for each text. With a title
            // of 22 px and four texts of 18 px each that is 24 + 22 + 4 × 22 = 134; an inactive
            // note of one line makes it 156.
            case Kind::tile: {
                int h = 2 * kAcctCategoryMapPagePad +
                        std::max(kAcctCategoryMapPageIconSize + 4,
                                 QFontMetrics(acct_parts::pixelFont(15, true)).height());
                for (const QString& line : lines)
                    h += kAcctCategoryMapPageGap +
                         acct_parts::wrappedHeight(acct_parts::pixelFont(13), width, line);
                return {rowWidth, h};
            }
        }
        // Reached by a kind that has no case above.
        return {rowWidth, 40};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The painter is shared by the rows, so the render hint, font, pen and brush set here are
        // undone at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        const QRect text = textRect(rect);
        const QStringList lines = index.data(AcctCategoryMapPagePage::kLinesRole).toStringList();
        switch (Kind(index.data(AcctCategoryMapPagePage::kKindRole).toInt())) {
            case Kind::intro:
                p->setFont(acct_parts::pixelFont(13));
                p->setPen(AppColors::kMutedText);
                p->drawText(text, Qt::TextWordWrap, lines.value(0));
                break;
            case Kind::error:
                p->setFont(acct_parts::pixelFont(13));
                p->setPen(AppColors::kBlueGrey);
                p->drawText(text, Qt::TextWordWrap | Qt::AlignHCenter, lines.value(0));
                break;
            case Kind::header: {
                p->fillRect(rect, QColor(0xE8, 0xF3, 0xF1));
                p->setFont(acct_parts::pixelFont(15, true));
                p->setPen(AppColors::kTeal);
                QRect r = text;
                const int h =
                    acct_parts::wrappedHeight(acct_parts::pixelFont(15, true), text.width(), lines.value(0));
                p->drawText(r, Qt::TextWordWrap, lines.value(0));
                if (lines.size() > 1) {
                    // The note starts below the title's wrapped height plus one gap, the same sum
                    // sizeHint() reserved.
                    r.setTop(r.top() + h + kAcctCategoryMapPageGap);
                    p->setFont(acct_parts::pixelFont(12));
                    p->setPen(AppColors::kWarningOrange);
                    p->drawText(r, Qt::TextWordWrap, lines[1]);
                }
                break;
            }
            case Kind::tile:
                paintTile(p, rect, text, index, lines);
                break;
            case Kind::add: {
                // Leaves out the blank 24 px at the bottom, so the 28 px circle is centred in the
                // upper 52.
                const QRect body = rect.adjusted(0, 0, 0, -24);
                const QRect circle(body.center().x() - 14, body.center().y() - 14, 28, 28);
                p->setPen(QPen(AppColors::kTeal, 1.5));
                p->drawEllipse(circle);
                // The two strokes reach 7 px from the centre to each side, half the circle's
                // radius of 14.
                p->drawLine(circle.center().x() - 7, circle.center().y(), circle.center().x() + 7,
                            circle.center().y());
                p->drawLine(circle.center().x(), circle.center().y() - 7, circle.center().x(),
                            circle.center().y() + 7);
                break;
            }
        }
        p->restore();
    }

private:
    // Draws a category from top to bottom: the direction arrow, name, badge and edit icon on the
    // title line, then the texts, with y moving down by what was drawn.
    static void paintTile(QPainter* p, const QRect& rect, const QRect& text, const QModelIndex& index,
                          const QStringList& lines) {
        p->fillRect(rect, Qt::white);
        p->setPen(AppColors::kCardBorder);
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        const bool isExpense = index.data(AcctCategoryMapPagePage::kExpenseRole).toBool();
        const QString name = index.data(Qt::DisplayRole).toString();
        const QFont title = acct_parts::pixelFont(15, true);
        // Must equal the title height in sizeHint(), since the texts below start from it.
        const int titleHeight = std::max(kAcctCategoryMapPageIconSize + 4, QFontMetrics(title).height());
        material_icons::paint(
            *p,
            QRectF(text.left(), text.top() + 2, kAcctCategoryMapPageIconSize, kAcctCategoryMapPageIconSize),
            isExpense ? QStringLiteral("north_east") : QStringLiteral("south_west"),
            isExpense ? AppColors::kError : AppColors::kIncomeGreen);
        p->setFont(title);
        p->setPen(QColor(0x21, 0x21, 0x21));
        p->drawText(
            QRect(text.left() + kAcctCategoryMapPageIconSize + 6, text.top(), text.width(), titleHeight),
            Qt::AlignVCenter, name);
        if (index.data(AcctCategoryMapPagePage::kAiRole).toBool()) {
            const QRect badge = badgeRectOf(rect, name);
            QColor tint = AppColors::kTeal;
            // 26 of 255 is about a tenth, so the fill is a faint tint behind the solid teal border
            // and text.
            tint.setAlpha(26);
            p->setBrush(tint);
            p->setPen(QPen(AppColors::kTeal, 1));
            p->drawRoundedRect(badge, 4, 4);
            p->setFont(acct_parts::pixelFont(9));
            p->drawText(badge, Qt::AlignCenter, QStringLiteral("AI 生成"));
            // Takes the tint away again, so that shapes drawn later in this row are not filled
            // with it.
            p->setBrush(Qt::NoBrush);
        }
        // The icon is only a hint. It has no hit area of its own, as a click anywhere on the tile
        // outside the badge opens the editor.
        material_icons::paint(*p,
                              QRectF(text.right() - kAcctCategoryMapPageIconSize, text.top() + 2,
                                     kAcctCategoryMapPageIconSize, kAcctCategoryMapPageIconSize),
                              QStringLiteral("edit"), AppColors::kBlueGrey);
        int y = text.top() + titleHeight;
        const int tone = index.data(AcctCategoryMapPagePage::kToneRole).toInt();
        // Colours go by position in the list the model built: 0 and 1 are the subjects in dark
        // grey, 2 the source, 3 the status in its tone and 4 the inactive note in red.
        for (int i = 0; i < lines.size(); ++i) {
            QColor colour(0x42, 0x42, 0x42);
            if (i == 2) colour = AppColors::kMutedText;
            if (i == 3) colour = acctCategoryMapPageToneColour(tone);
            if (i == 4) colour = AppColors::kError;
            p->setFont(acct_parts::pixelFont(13));
            p->setPen(colour);
            // Measured with the same font and width as in sizeHint(), so the sum of the steps of y
            // matches the row's height.
            const int h = acct_parts::wrappedHeight(acct_parts::pixelFont(13), text.width(), lines[i]);
            y += kAcctCategoryMapPageGap;
            p->drawText(QRect(text.left(), y, text.width(), h), Qt::TextWordWrap, lines[i]);
            y += h;
        }
    }
};

}  // namespace

// The map is created first because the model takes a reference to it. All members that render()
// uses have to exist before the call to it near the end.
AcctCategoryMapPage::AcctCategoryMapPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent)
    : QWidget(parent), map_(new AcctCategoryMap(std::move(phone), ledgerId, std::move(ledgerName), this)) {
    setObjectName(QStringLiteral("acctCategoryMapPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("类别 → 科目映射")));

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // This band lies outside the list, so the note and the jump buttons stay in place while the
    // rows scroll.
    auto* band = new QWidget(body);
    band->setObjectName(QStringLiteral("acctCategoryMapBand"));
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 16, 6);
    bandLayout->setSpacing(4);
    // Gets the text the map has now; render() replaces it on each change, as it can differ once
    // the ledger type is read.
    note_ = new QLabel(map_->taxNote(), band);
    note_->setObjectName(QStringLiteral("acctCategoryMapNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    bandLayout->addWidget(note_);
    auto* navRow = new QHBoxLayout();
    navRow->setSpacing(2);
    QPushButton* toExpense = acctMapNavButton(QStringLiteral("支出区"), QStringLiteral("north_east"),
                                              QStringLiteral("acctCategoryMapNav_支出区"));
    QPushButton* toIncome = acctMapNavButton(QStringLiteral("收入区"), QStringLiteral("south_west"),
                                             QStringLiteral("acctCategoryMapNav_收入区"));
    QPushButton* toBottom = acctMapNavButton(QStringLiteral("到底部"), QStringLiteral("arrow_downward"),
                                             QStringLiteral("acctCategoryMapNav_到底部"));
    QPushButton* taxAdjust = acctMapNavButton(QStringLiteral("去纳税调整"), QStringLiteral("tune"),
                                              QStringLiteral("acctCategoryMapTaxAdjust"));
    navRow->addWidget(toExpense);
    navRow->addWidget(toIncome);
    navRow->addWidget(toBottom);
    navRow->addStretch(1);
    navRow->addWidget(taxAdjust);
    bandLayout->addLayout(navRow);
    QPushButton* guide =
        acctMapNavButton(QStringLiteral("能否税前扣除：各选项含义与做法"), QStringLiteral("help_outline"),
                         QStringLiteral("acctCategoryMapGuide"));
    bandLayout->addWidget(guide, 0, Qt::AlignLeft);
    bodyLayout->addWidget(band);

    model_ = new AcctCategoryMapModel(*map_, this);
    list_ = new QListView(body);
    list_->setObjectName(QStringLiteral("acctCategoryMapList"));
    list_->setModel(model_);
    list_->setItemDelegate(new AcctCategoryMapDelegate(list_));
    // A new width wraps the texts differently, so the rows are laid out and measured again on a
    // resize.
    list_->setResizeMode(QListView::Adjust);
    // Heights differ with the kind and the wrapping. With uniform sizes the view would measure one
    // row and use it for all.
    list_->setUniformItemSizes(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    // Mouse and tooltip events of an item view arrive at its viewport, so the filter has to be
    // installed there and not on the list.
    list_->viewport()->installEventFilter(this);
    bodyLayout->addWidget(list_, 1);

    // A failed read shows inside the list, above the rows it could still show.
    body_ = new LoadStateStack(body, {.retryText = QString()});
    layout->addWidget(body_, 1);

    connect(toExpense, &QPushButton::clicked, this, [this] { scrollToSection(true); });
    connect(toIncome, &QPushButton::clicked, this, [this] { scrollToSection(false); });
    connect(toBottom, &QPushButton::clicked, this, &AcctCategoryMapPage::scrollToBottom);
    connect(taxAdjust, &QPushButton::clicked, this, [this] { spawn(openTaxAdjust(), this, [] {}); });
    connect(guide, &QPushButton::clicked, this, [this] { spawn(openGuide(), this, [] {}); });
    connect(map_, &AcctCategoryMap::changed, this, &AcctCategoryMapPage::render);
    // The subjects and the tax note depend on the ledger's type, so a change made elsewhere has to
    // reach this page too.
    connect(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::changed, this,
            &AcctCategoryMapPage::onLedgerTypeChanged);
    // Shows the state before the first signal; the two reads below then report through changed.
    render();
    spawn(map_->loadLedgerType(), kAcctCategoryMapPageWhere);
    spawn(map_->load(), kAcctCategoryMapPageWhere);
}

AcctCategoryMapPage::~AcctCategoryMapPage() = default;

void AcctCategoryMapPage::onLedgerTypeChanged() {
    // Only a page that the navigator currently shows reads again.
    if (!Navigator::isShown(this)) return;
    spawn(map_->loadLedgerType(), kAcctCategoryMapPageWhere);
    spawn(map_->load(), kAcctCategoryMapPageWhere);
}

// Redraws everything from the map. A full reset is acceptable here because the rows hold no
// editors that it would close.
void AcctCategoryMapPage::render() {
    note_->setText(map_->taxNote());
    model_->rebuild();
    // The error is passed as empty and the content as present on purpose: a failed or empty read
    // must not replace the list, where the model shows the error as a row and still offers the add
    // row.
    body_->showFor(map_->isLoading(), QString(), true);
}

// Returns -1 when that direction has no categories and also while the map loads, as the model is
// empty then.
int AcctCategoryMapPage::headerRow(bool isExpense) const {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const Item& it = model_->item(row);
        if (it.kind == Kind::header && it.isExpense == isExpense) return row;
    }
    return -1;
}

// The direction is part of the lookup, so an expense and an income category of the same name are
// kept apart.
int AcctCategoryMapPage::tileRow(const QString& name, bool isExpense) const {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const Item& it = model_->item(row);
        if (it.kind == Kind::tile && it.isExpense == isExpense && it.tile.name == name) return row;
    }
    return -1;
}

// Rows outside the list and rows that are not tiles give an empty text.
QString AcctCategoryMapPage::badgeTooltip(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    const Item& it = model_->item(row);
    if (it.kind != Kind::tile) return {};
    return it.tile.aiTooltip;
}

// In viewport coordinates, so it moves with scrolling and can be compared with a mouse position
// directly. Without a badge the result is a null rectangle, which contains no point, so callers
// need no extra check.
QRect AcctCategoryMapPage::badgeRect(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    const Item& it = model_->item(row);
    if (it.kind != Kind::tile || !it.tile.isAi) return {};
    return badgeRectOf(list_->visualRect(model_->index(row)), it.tile.name);
}

void AcctCategoryMapPage::animateTo(int value) {
    auto* animation = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(list_->verticalScrollBar()->value());
    // Requests past either end stop there: -40 becomes 0, and with a maximum of 500 a target of
    // 640 becomes 500.
    animation->setEndValue(std::clamp(value, 0, list_->verticalScrollBar()->maximum()));
    // Deletes itself when it stops. A new jump on the same scroll bar makes Qt stop the one still
    // running.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AcctCategoryMapPage::scrollToSection(bool isExpense) {
    const int row = headerRow(isExpense);
    // Without a header there is nowhere to scroll, so the user gets a message instead of a dead
    // button.
    if (row < 0 || map_->isLoading()) {
        showAppToast(this,
                     isExpense ? QStringLiteral("本账套暂无支出类别") : QStringLiteral("本账套暂无收入类别"));
        return;
    }
    const QRect rect = list_->visualRect(model_->index(row));
    // The rectangle is relative to the viewport; adding the scroll value turns it into a position
    // in the whole list. At 200 with the header 350 px down, the target is 550.
    animateTo(list_->verticalScrollBar()->value() + rect.top());
}

void AcctCategoryMapPage::scrollToBottom() {
    // The list is hidden while another view of the stack is up, and its scroll range means nothing
    // to the user then.
    if (map_->isLoading() || !list_->isVisible()) return;
    animateTo(list_->verticalScrollBar()->maximum());
}

// Only a tile that has a mapping row can have details; a click for any other row ends here
// quietly.
void AcctCategoryMapPage::openAiDetail(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const Item& it = model_->item(row);
    if (it.kind != Kind::tile || !it.tile.hasRow) return;
    // The name is passed by value: a reload while the dialog is open would destroy the item it
    // comes from.
    spawn(showAiDetail(it.tile.name, it.isExpense), this, [] {});
}

// Sends a click to what its row stands for: the add row starts a new mapping, a tile opens its
// editor, and intro, error and header rows do nothing.
void AcctCategoryMapPage::openTile(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const Item& it = model_->item(row);
    if (it.kind == Kind::add) {
        openAddRow();
        return;
    }
    if (it.kind != Kind::tile) return;
    // Every save sends the whole map: without a read one, an edit would replace it with one row.
    if (!map_->hasMap()) {
        showAppToast(this, map_->errorText().isEmpty() ? QStringLiteral("映射获取失败") : map_->errorText());
        return;
    }
    // Deleting is offered only for a category that has a mapping and is a custom one in this very
    // direction; preset categories can be changed but not removed.
    const bool removable =
        it.tile.hasRow && acctMapIsCustom(map_->customCategories(), it.tile.name, it.isExpense);
    spawn(editRow(map_->editorOf(it.tile.name, it.isExpense), removable), this, [] {});
}

// Holds the same condition as openTile(), because adding a row also sends the whole map. The map's
// own error text is preferred to the general message.
void AcctCategoryMapPage::openAddRow() {
    if (!map_->hasMap()) {
        showAppToast(this, map_->errorText().isEmpty() ? QStringLiteral("映射获取失败") : map_->errorText());
        return;
    }
    spawn(addRow(), this, [] {});
}

// Stands in for the widgets the rows do not have. Returning true consumes an event; the others go
// on to the list as usual.
bool AcctCategoryMapPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = list_->indexAt(help->pos());
            // A tooltip belongs to the badge, not to the whole tile, so moving off the badge hides
            // it.
            if (index.isValid() && badgeRect(index.row()).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), badgeTooltip(index.row()), list_->viewport());
            } else {
                QToolTip::hideText();
            }
            // Consumed in both cases, so the view does not follow up with its own tooltip
            // handling.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex index = list_->indexAt(pos);
            if (!index.isValid()) return false;
            // The badge lies inside its tile, so it has to be tested first; otherwise a click on
            // it would open the editor.
            if (badgeRect(index.row()).contains(pos)) {
                openAiDetail(index.row());
                return true;
            }
            openTile(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> AcctCategoryMapPage::showAiDetail(QString name, bool isExpense) {
    const PageGuard page = guardPage(this);
    // The texts are copied into this coroutine, so a reload of the map does not change them while
    // the dialog is open. No details means no dialog.
    const std::optional<AcctAiDetailTexts> detail = map_->aiDetail(name, isExpense);
    if (!detail) co_return;
    const AcctAiDetailTexts& texts = *detail;
    // A click outside may close this dialog because it only shows texts; the editing dialogs turn
    // that off so that a stray click does not lose choices.
    auto* dialog = new AppDialog(this, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = true, .escapeDismisses = true});
    dialog->setObjectName(QStringLiteral("acctAiDetailDialog"));
    dialog->setPreferredWidth(440);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(texts.title);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("acctMapDialogTitle", true);
    head->addWidget(title, 1);
    head->addWidget(acctAiBadge(10), 0, Qt::AlignTop);
    layout->addLayout(head);

    auto* content = new QWidget();
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    // Each line is styled by its object name in the application style sheet.
    const auto line = [&](const QString& text, const QString& key) {
        auto* label = new QLabel(text);
        label->setObjectName(key);
        label->setTextFormat(Qt::PlainText);  // AI texts are never rich text
        label->setWordWrap(true);
        lines->addWidget(label);
    };
    line(texts.subjects, QStringLiteral("acctAiDetailSubjects"));
    // Reason, confidence and legal basis are optional, and an empty one leaves out its label, so
    // no blank line remains.
    if (!texts.reason.isEmpty()) line(texts.reason, QStringLiteral("acctAiDetailReason"));
    if (!texts.confidence.isEmpty()) line(texts.confidence, QStringLiteral("acctAiDetailConfidence"));
    if (!texts.basis.isEmpty()) {
        line(QStringLiteral("法规依据："), QStringLiteral("acctAiDetailBasisTitle"));
        for (const QString& item : texts.basis) line(item, QStringLiteral("acctAiDetailBasis"));
    }
    line(
        QStringLiteral(
            "该映射由 AI 判定生成；如与业务不符，可在映射行内编辑手工调整（人工改动后 AI 标识会自动清除）。"),
        QStringLiteral("acctAiDetailNote"));
    // Only the texts scroll. The title and the close button stay outside the scroll area and
    // remain reachable however long the reason is.
    layout->addWidget(new DialogScrollArea(content), 1);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("acctAiDetailClose"));
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    co_await page(openDialog(dialog));
}

namespace {

// A subject drop-down over `options`; nothing chosen when the code is none of them.
QComboBox* subjectCombo(const QString& key, const QList<AcctMapSubjectOption>& options, const QString& code) {
    auto* combo = new QComboBox();
    combo->setObjectName(key);
    // A model of its own is used because single entries have to be disabled through their item
    // flags.
    auto* model = new QStandardItemModel(combo);
    for (const AcctMapSubjectOption& option : options) {
        auto* item = new QStandardItem(option.label);
        item->setData(option.code, Qt::UserRole);
        // Such a subject stays visible, which keeps the hierarchy readable, but it cannot be
        // picked.
        if (!option.selectable) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        model->appendRow(item);
    }
    combo->setModel(model);
    combo->setPlaceholderText(QStringLiteral("请选择科目"));
    // Matching is by code, not by label. The search ignores the item flags, so a stored code is
    // shown even if its entry is disabled; an unknown one gives -1 and the placeholder.
    combo->setCurrentIndex(combo->findData(code, Qt::UserRole));
    return combo;
}

QComboBox* taxCombo(const QString& setting) {
    auto* combo = new QComboBox();
    combo->setObjectName(QStringLiteral("acctMapTax"));
    for (const AcctTaxDeductibilityLabel& kind : kAcctTaxDeductibilityLabels)
        combo->addItem(kind.label, kind.kind);
    // An unknown or empty setting gives -1, which is raised to 0, so the first kind is shown
    // instead of a blank field.
    combo->setCurrentIndex(std::max(0, combo->findData(setting)));
    return combo;
}

// A grey 12 px line under a field; a report-line hint turns orange for a fallback line.
QLabel* smallLabel(const QString& text, const QString& key) {
    return acct_parts::roleLabel(text, "note", key);
}

// The name of a tax tone, as the style sheet's "acctMapTone" selectors spell it.
QString acctCategoryMapPageToneName(AcctTaxTone tone) {
    // There is no default case, so a compiler can warn when a tone is added; neutral leaves the
    // switch and gets its name below.
    switch (tone) {
        case AcctTaxTone::deductible:
            return QStringLiteral("deductible");
        case AcctTaxTone::nonDeductible:
            return QStringLiteral("nonDeductible");
        case AcctTaxTone::limited:
            return QStringLiteral("limited");
        case AcctTaxTone::neutral:
            break;
    }
    return QStringLiteral("neutral");
}

QLabel* statusLabel() {
    auto* status = new QLabel();
    status->setObjectName(QStringLiteral("acctMapStatus"));
    status->setWordWrap(true);
    return status;
}

// The status line follows the choices; its colour is the tone's, by the style sheet.
void showStatusLine(QLabel* status, const AcctMapStatusLine& line) {
    status->setText(line.text);
    // The colour hangs on a dynamic property, and Qt does not look at the style sheet's selectors
    // again when one is changed by a plain setProperty().
    setStyleProperty(status, "acctMapTone", acctCategoryMapPageToneName(line.tone));
}

QLabel* fieldTitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("acctMapFieldTitle", true);
    return label;
}

const QString kSubjectHelp =
    QStringLiteral("按科目层级列出；只有末级启用科目可选（行尾「借/贷」是该科目的正常余额方向）");

}  // namespace

// The editor of one category's mapping, or the dialog of a new one (`fresh`): the two subjects,
// the deductibility kind and the status line that follows the choices.
QCoro::Task<> AcctCategoryMapPage::editRow(AcctMapEditor editor, bool removable) {
    const PageGuard page = guardPage(this);
    // Shared between the handlers and this coroutine. The drop-downs write into it, and after the
    // dialog has closed the result is read from here and not from the widgets.
    auto state = std::make_shared<AcctMapEditor>(std::move(editor));
    auto* dialog = new AppDialog(this, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = false, .escapeDismisses = true});
    dialog->setObjectName(QStringLiteral("acctMapEditor"));
    dialog->setPreferredWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("映射：") + state->category);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("acctMapDialogTitle", true);
    layout->addWidget(title);
    const QList<AcctMapSubjectOption> options = map_->subjectOptions(true);
    auto* debit = subjectCombo(QStringLiteral("acctMapDebit"), options, state->debit);
    auto* credit = subjectCombo(QStringLiteral("acctMapCredit"), options, state->credit);
    auto* debitHint = smallLabel(QString(), QStringLiteral("acctMapDebitHint"));
    auto* creditHint = smallLabel(QString(), QStringLiteral("acctMapCreditHint"));
    auto* tax = taxCombo(state->setting);
    auto* status = statusLabel();
    layout->addWidget(fieldTitle(QStringLiteral("借方科目")));
    layout->addWidget(smallLabel(kSubjectHelp, QStringLiteral("acctMapHelp")));
    layout->addWidget(debit);
    layout->addWidget(debitHint);
    layout->addWidget(fieldTitle(QStringLiteral("贷方科目")));
    layout->addWidget(smallLabel(kSubjectHelp, QStringLiteral("acctMapHelp")));
    layout->addWidget(credit);
    layout->addWidget(creditHint);
    layout->addWidget(fieldTitle(QStringLiteral("税前扣除提示")));
    layout->addWidget(smallLabel(QStringLiteral("仅作定性提示；限额与不得扣除的定量调整在「纳税调整」页处理"),
                                 QStringLiteral("acctMapTaxHelp")));
    layout->addWidget(tax);
    layout->addWidget(status);
    // Captured by value, since the handlers keep their own copies of it. It only changes labels
    // and never the drop-downs, so it cannot trigger itself.
    const auto redraw = [=, this] {
        for (auto [label, code] :
             {std::pair{debitHint, state->debit}, std::pair{creditHint, state->credit}}) {
            // Set back for each subject, so the flag of the debit line does not carry over to the
            // credit line.
            bool fallback = false;
            const QString hint = map_->reportLineHint(code, &fallback);
            label->setText(hint);
            // An empty hint hides its label, which also removes its gap from the layout.
            label->setVisible(!hint.isEmpty());
            setStyleProperty(label, "acctMapFallback", fallback);
        }
        // The status depends on the debit subject and the setting; a new credit subject changes
        // only its report-line hint.
        showStatusLine(status, acctMapStatusLine(state->debit, state->setting));
    };
    // The activated signal comes from the user alone, so filling the drop-downs beforehand has not
    // touched the state.
    connect(debit, &QComboBox::activated, dialog, [=](int i) {
        state->debit = debit->itemData(i, Qt::UserRole).toString();
        redraw();
    });
    connect(credit, &QComboBox::activated, dialog, [=](int i) {
        state->credit = credit->itemData(i, Qt::UserRole).toString();
        redraw();
    });
    connect(tax, &QComboBox::activated, dialog, [=](int i) {
        state->setting = tax->itemData(i).toString();
        redraw();
    });
    // Fills the hints and the status for the stored values before the dialog appears.
    redraw();

    auto* actions = new QHBoxLayout();
    // The delete button closes the dialog with reject(), just as cancel does; this flag is what
    // tells the two apart afterwards.
    auto remove = std::make_shared<bool>(false);
    if (removable) {
        auto* del = new QPushButton(QStringLiteral("删除该映射"));
        del->setObjectName(QStringLiteral("acctMapRemove"));
        del->setFlat(true);
        connect(del, &QPushButton::clicked, dialog, [dialog, remove] {
            *remove = true;
            dialog->reject();
        });
        actions->addWidget(del);
    }
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("acctMapCancel"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto* save = primaryButton(map_->isSaving() ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("acctMapSave"));
    // The button is the context object, so the connection ends with it and a change of the map
    // after closing does not reach a deleted button.
    connect(map_, &AcctCategoryMap::changed, save, [this, save] {
        save->setText(map_->isSaving() ? QStringLiteral("保存中…") : QStringLiteral("保存"));
    });
    connect(save, &QPushButton::clicked, dialog, [dialog, state] {
        // Both subjects are required. If one is blank the dialog stays open with a message, so the
        // other choices are kept.
        if (state->debit.trimmed().isEmpty() || state->credit.trimmed().isEmpty()) {
            showAppToast(dialog, QStringLiteral("请先选择借方科目与贷方科目"));
            return;
        }
        dialog->accept();
    });
    actions->addWidget(save);
    layout->addLayout(actions);

    const int code = co_await page(openDialog(dialog));
    // Has to come before the test of the result code, which is a rejection in this case as well
    // and would end the method.
    if (*remove) {
        co_await confirmRemoveRow(*state);
        co_return;
    }
    if (code != QDialog::Accepted) co_return;
    // Passes on a copy of the state. Kind::set marks it as a change to a mapping, as against add
    // and remove.
    spawn(saveEdit({AcctMapEdit::Kind::set, *state}), this, [] {});
}

// The second step of a deletion, reached after the editor has closed. Declining ends it without
// any change, and the editor is not opened again.
QCoro::Task<> AcctCategoryMapPage::confirmRemoveRow(AcctMapEditor editor) {
    const PageGuard page = guardPage(this);
    const bool confirmed = co_await page(showConfirmDialog(
        this, {.title = QStringLiteral("删除该映射"),
               .message = QStringLiteral("将只删除「") + editor.category +
                          QStringLiteral("」这一条类别 → "
                                         "科目映射，其它类别不受影响。\n删除后该类别新增流水时不再有默认科目"
                                         "，需要时可再用「＋新建映射」补回。"),
               .confirmText = QStringLiteral("删除"),
               .destructive = true,
               .confirmKey = QStringLiteral("acctMapRemoveConfirm")}));
    if (!confirmed) co_return;
    co_await page(saveEdit({AcctMapEdit::Kind::remove, editor}));
}

// Offers the custom categories that have no mapping yet, then opens the dialog for the one picked.
QCoro::Task<> AcctCategoryMapPage::addRow() {
    const PageGuard page = guardPage(this);
    const QStringList names = map_->unmappedCustomNames();
    if (names.isEmpty()) {
        showAppToast(this, QStringLiteral("自定义类别都已配置映射；如需新增类别请到记账页添加"));
        co_return;
    }
    const std::optional<int> chosen =
        co_await page(showActionSheet(this, QStringLiteral("选择未配置映射的自定义类别"), names));
    // Covers a sheet closed without a pick. The index refers to the local list of names, which
    // stays the same even if the map is read again meanwhile.
    if (!chosen || *chosen < 0 || *chosen >= names.size()) co_return;
    // The direction found next is expense if the name is a custom expense category and income
    // otherwise, so a name that exists in both counts as expense.
    const QString name = names[*chosen];
    // The category's own direction, as the category list gives it.
    const bool isExpense = acctMapIsCustom(map_->customCategories(), name, true);
    co_await newMapping(name, isExpense);
}

// The dialog for a new mapping, close to editRow() but without the report-line hints and the
// delete button; the direction is shown as plain text because it is fixed by the category.
QCoro::Task<> AcctCategoryMapPage::newMapping(QString name, bool isExpense) {
    const PageGuard page = guardPage(this);
    // A name without a row of either direction: the editor of a new row with the defaults.
    auto state = std::make_shared<AcctMapEditor>(map_->editorOf(name, isExpense));
    auto* dialog = new AppDialog(this, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = false, .escapeDismisses = true});
    dialog->setObjectName(QStringLiteral("acctMapNew"));
    dialog->setPreferredWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("新增映射：") + name);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("acctMapDialogTitle", true);
    layout->addWidget(title);
    auto* kind =
        new QLabel(QStringLiteral("类型：") + (isExpense ? QStringLiteral("支出") : QStringLiteral("收入")));
    kind->setObjectName(QStringLiteral("acctMapKind"));
    layout->addWidget(kind);
    const QList<AcctMapSubjectOption> options = map_->subjectOptions(false);
    auto* debit = subjectCombo(QStringLiteral("acctMapDebit"), options, state->debit);
    auto* credit = subjectCombo(QStringLiteral("acctMapCredit"), options, state->credit);
    auto* tax = taxCombo(state->setting);
    auto* status = statusLabel();
    layout->addWidget(fieldTitle(QStringLiteral("借方科目")));
    layout->addWidget(debit);
    layout->addWidget(fieldTitle(QStringLiteral("贷方科目")));
    layout->addWidget(credit);
    layout->addWidget(fieldTitle(QStringLiteral("税前扣除提示")));
    layout->addWidget(smallLabel(QStringLiteral("仅作定性提示；限额与不得扣除的定量调整在「纳税调整」页处理"),
                                 QStringLiteral("acctMapTaxHelp")));
    layout->addWidget(tax);
    layout->addWidget(status);
    // Needs only the label and the shared state, so unlike the one in editRow() it does not
    // capture the page.
    const auto redraw = [=] { showStatusLine(status, acctMapStatusLine(state->debit, state->setting)); };
    connect(debit, &QComboBox::activated, dialog, [=](int i) {
        // A negative index would carry no code, so the current one is kept.
        if (i >= 0) state->debit = debit->itemData(i, Qt::UserRole).toString();
        redraw();
    });
    connect(credit, &QComboBox::activated, dialog, [=](int i) {
        if (i >= 0) state->credit = credit->itemData(i, Qt::UserRole).toString();
        redraw();
    });
    connect(tax, &QComboBox::activated, dialog, [=](int i) {
        state->setting = tax->itemData(i).toString();
        redraw();
    });
    redraw();
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("acctMapCancel"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto* save = primaryButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("acctMapSave"));
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(save);
    layout->addLayout(actions);
    const int code = co_await page(openDialog(dialog));
    // Cancel and Escape both end here, with nothing sent to the map.
    if (code != QDialog::Accepted) co_return;
    spawn(saveEdit({AcctMapEdit::Kind::add, *state}), this, [] {});
}

// The common end of setting, adding and removing. It only reports the outcome; the rows are
// redrawn when the map emits changed. A failure shows the map's own message.
QCoro::Task<> AcctCategoryMapPage::saveEdit(AcctMapEdit edit) {
    const PageGuard page = guardPage(this);
    const AcctMapSaveOutcome outcome = co_await page(map_->saveEdit(std::move(edit)));
    showAppToast(this, outcome.ok ? QStringLiteral("已保存") : outcome.message);
}

QCoro::Task<> AcctCategoryMapPage::openTaxAdjust() {
    const PageGuard page = guardPage(this);
    Navigator* navigator = Navigator::of(this);
    // The target page comes from a replaceable function that may not be set. Without it, without a
    // navigator or without a page in return, the button does nothing.
    if (!navigator || !AcctPages::acctTaxAdjust) co_return;
    QWidget* next = AcctPages::acctTaxAdjust(map_->phone(), map_->ledgerId());
    if (!next) co_return;
    co_await page(navigator->push(next));
}

// Prefers the registered guide dialog and otherwise shows the short one below. No page guard is
// taken, because nothing runs after the await.
QCoro::Task<> AcctCategoryMapPage::openGuide() {
    if (AcctPages::acctTaxDeductibilityGuideDialog) {
        co_await AcctPages::acctTaxDeductibilityGuideDialog(this);
    } else {
        co_await showAcctTaxDeductibilityGuideFallback(this);
    }
}

QCoro::Task<> showAcctTaxDeductibilityGuideFallback(QWidget* context) {
    auto* dialog = new AppDialog(context, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = true, .escapeDismisses = true});
    dialog->setObjectName(QStringLiteral("acctTaxDeductibilityGuide"));
    dialog->setPreferredWidth(440);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("「能否税前扣除」怎么选"));
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setProperty("acctMapDialogTitle", true);
    layout->addWidget(title);
    // Reads the same table as taxCombo(), so the guide lists exactly the kinds the editors offer,
    // in the same order.
    for (const AcctTaxDeductibilityLabel& kind : kAcctTaxDeductibilityLabels) {
        auto* label = new QLabel(QStringLiteral("· ") + kind.label);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setProperty("acctMapGuideKind", true);
        layout->addWidget(label);
    }
    auto* note =
        new QLabel(QStringLiteral("限额与不得扣除的定量调整在「纳税调整」页的年度纳税调整表中处理。"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setProperty("acctMapGuideNote", true);
    layout->addWidget(note);
    auto* ok = new QPushButton(QStringLiteral("知道了"));
    ok->setObjectName(QStringLiteral("acctTaxDeductibilityGuideOk"));
    ok->setCursor(Qt::PointingHandCursor);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // The dialog only informs, so its result is not looked at.
    co_await openDialog(dialog);
}
