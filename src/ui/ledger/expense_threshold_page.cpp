/*
 * Lists spending categories with what was spent this month, lets the user edit each limit in place
 * and saves every accepted change. The page loads limits and sums together and puts them into the
 * model in one reset; the delegate paints each row from the model's roles and opens an editor over
 * the painted field. A keystroke travels from the editor through the delegate's commit to
 * setData(), whose thresholdChanged signal makes the page recompute the totals and save. Painting,
 * editor placement and hit testing share one row geometry, because the field and the reset icon
 * are drawn rather than being widgets.
 */
#include "ui/ledger/expense_threshold_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/threshold/expense_threshold_load.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kExpenseThresholdPageWhere = u"支出阈值设置页"_s;
const QColor kOverSpentText = AppColors::kExpenseRed;
const QColor kSpentText = AppColors::kSpentText;
const QColor kIconTint = AppColors::kIconTint;
const QColor kFieldBorder = AppColors::kFieldBorder;
const QColor kExpenseThresholdPageCardBorder = AppColors::kCardBorder;
constexpr int kRowHeight = 74;

QString yuanText(Money value) {
    return u"¥"_s + expenseThresholdWholeText(value);
}

// The parts of one row, laid out from both ends of its card.
struct RowGeometry {
    QRect card;
    QRect icon;
    QRect name;
    QRect spent;
    QRect field;
    QRect reset;
};

// Fixed parts are placed from both edges and the name gets what is left. For a row 360 wide the
// card spans 12 to 347, the icon 22 to 53, the reset icon starts at 311, the field at 227 and the
// spent column at 155, which leaves the name 83 pixels from 64 on. paint(), fieldRect() and
// resetRect() all depend on these numbers, so a change here moves the drawing and the click areas
// together.
RowGeometry rowGeometry(const QRect& row) {
    RowGeometry g;
    g.card = row.adjusted(12, 4, -12, -4);
    const int middle = g.card.center().y();
    g.icon = QRect(g.card.left() + 10, middle - 16, 32, 32);
    g.reset = QRect(g.card.right() - 8 - 28, middle - 14, 28, 28);
    g.field = QRect(g.reset.left() - 6 - 78, middle - 18, 78, 36);
    g.spent = QRect(g.field.left() - 8 - 64, g.card.top() + 8, 64, g.card.height() - 16);
    // QRect::right() is the last pixel inside the rectangle, so adding 11 leaves a gap of 10.
    const int nameLeft = g.icon.right() + 11;
    // Below a row width of 277 nothing is left for the name; the width then stays 0 rather than
    // turning negative.
    g.name =
        QRect(nameLeft, g.card.top() + 8, std::max(0, g.spent.left() - 8 - nameLeft), g.card.height() - 16);
    return g;
}

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The amount field's editor: "¥" at its left, the text centred, digits and one point only.
class ThresholdFieldEditor : public QLineEdit {
public:
    explicit ThresholdFieldEditor(QWidget* parent) : QLineEdit(parent) {
        setObjectName(u"expense_threshold_field"_s);
        setAlignment(Qt::AlignCenter);
        // Up to 12 digits, then optionally a point with up to 6 more. Both parts may be missing,
        // so an empty field and a lone point can be typed, and setData() has to cope with them.
        setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,12}(\\.\\d{0,6})?"_s), this));
        // This margin and the prefix position of 8 below repeat the offsets used in paint(), so
        // the text doesn't shift when the editor opens over the painted field.
        setTextMargins(10, 0, 0, 0);
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        auto* prefix = new QLabel(u"¥"_s, this);
        prefix->setObjectName(u"expenseThresholdFieldPrefix"_s);
        // Clicks on the sign pass through to the line edit and place the cursor there.
        prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
        prefix->move(8, 0);
        prefix_ = prefix;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        // The label is as tall as the editor, which centres the sign vertically as in the painted
        // field.
        prefix_->setFixedHeight(height());
    }

private:
    QLabel* prefix_;
};

}  // namespace

// ---- ExpenseThresholdModel ----

void ExpenseThresholdModel::setContent(ExpenseThresholds thresholds,
                                       std::optional<QStringList> customCategories, MonthlySpent spent,
                                       QString monthLabel) {
    // The reset tells the attached view to forget its indexes and open editors, as rows may come,
    // go or move. No thresholdChanged is emitted, so freshly loaded limits are not saved straight
    // back.
    beginResetModel();
    thresholds_ = std::move(thresholds);
    custom_ = std::move(customCategories);
    spent_ = std::move(spent);
    monthLabel_ = std::move(monthLabel);
    // Needs both thresholds_ and spent_ in place already. The order is worked out only here, so a
    // row doesn't move away while its limit is being edited.
    rows_ = expenseThresholdRowOrder(thresholds_, spent_);
    fieldTexts_.clear();
    // Categories without a limit of their own get no entry, and their field shows empty.
    for (const auto& [category, value] : thresholds_.entries())
        fieldTexts_.insert(category, expenseThresholdWholeText(value));
    endResetModel();
}

QModelIndex ExpenseThresholdModel::indexOf(const QString& category) const {
    const qsizetype row = rows_.indexOf(category);
    // A category that isn't listed gives an invalid index, which the other methods here reject.
    return row < 0 ? QModelIndex() : index(int(row));
}

// Looks for a built-in default first, then for the common default of custom categories, which
// applies only if the list of them is present and contains this one. Without either it returns
// false and changes nothing.
bool ExpenseThresholdModel::resetToDefault(const QModelIndex& index) {
    if (!index.isValid() || index.row() >= rows_.size()) return false;
    const QString category = rows_[index.row()];
    std::optional<Money> value = defaultExpenseThreshold(category);
    if (!value && custom_ && custom_->contains(category)) value = customExpenseThreshold();
    if (!value) return false;
    thresholds_.set(category, *value);
    // The field shows this text and not the limit itself, so both have to be set together.
    fieldTexts_.insert(category, expenseThresholdWholeText(*value));
    // Makes the view refresh the row, including an editor that is open on it.
    emit dataChanged(index, index);
    // Emitted even when the limit already had its default value, so a reset always leads to a
    // save.
    emit thresholdChanged(category);
    return true;
}

int ExpenseThresholdModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children of their own.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ExpenseThresholdModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const QString& category = rows_[index.row()];
    const Money spent = spent_.value(category);
    // A category without a limit counts as having a limit of 0, so any positive spending there is
    // over it.
    const Money threshold = thresholds_.value(category).value_or(Money());
    switch (role) {
        case Qt::DisplayRole:
        case CategoryRole:
            return category;
        case IconRole:
            return expenseThresholdIcon(category);
        case CustomRole:
            return !defaultExpenseThreshold(category).has_value();
        case SpentRole:
            // Amounts leave the model as whole micros, which a QVariant holds without loss;
            // paint() turns them back into Money.
            return spent.micros();
        case ThresholdRole:
            return threshold.micros();
        case OverRole:
            // Spending exactly the limit is not over it. recalcTotal() draws the same line for the
            // totals.
            return spent > threshold;
        case Qt::EditRole:
        case FieldTextRole:
            // The text as typed, not the limit formatted anew; otherwise half-typed input would be
            // rewritten under the user's cursor.
            return fieldTexts_.value(category);
        case SpentCaptionRole:
            return monthLabel_ + u"已支出"_s;
        default:
            return {};
    }
}

bool ExpenseThresholdModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size()) return false;
    // This refers into rows_ and is passed on to the signals below, so a slot connected to them
    // must not reset the model.
    const QString& category = rows_[index.row()];
    const QString text = value.toString();
    // A field that closes commits its text once more: nothing changed, nothing to save.
    if (fieldTexts_.value(category) == text) return true;
    // Stored before parsing, so the text and the limit can differ for a while: after the field is
    // cleared the text is empty, while the old limit still counts in the totals.
    fieldTexts_.insert(category, text);
    // Text that is not a threshold (cleared, a lone point) leaves the value as it was.
    const std::optional<Money> threshold = parseExpenseThresholdInput(text);
    if (!threshold) return false;
    thresholds_.set(category, *threshold);
    // The view answers by calling setEditorData() on the open field, which leaves equal text
    // alone.
    emit dataChanged(index, index);
    emit thresholdChanged(category);
    return true;
}

Qt::ItemFlags ExpenseThresholdModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// ---- ExpenseThresholdDelegate ----

QRect ExpenseThresholdDelegate::fieldRect(const QRect& row) {
    return rowGeometry(row).field;
}

QRect ExpenseThresholdDelegate::resetRect(const QRect& row) {
    return rowGeometry(row).reset;
}

void ExpenseThresholdDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const RowGeometry g = rowGeometry(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    // Moved in by half a pixel so that the border, 1 pixel wide, falls on whole pixels instead of
    // blurring over two.
    card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(card, Qt::white);
    painter->setPen(QPen(kExpenseThresholdPageCardBorder, 1));
    painter->drawPath(card);

    painter->setPen(Qt::NoPen);
    painter->setBrush(kIconTint);
    painter->drawEllipse(g.icon);
    // 7 pixels off each side of the 32 pixel disc leave an 18 pixel glyph. The reset icon comes to
    // the same size: 28 less 5 on each side.
    material_icons::paint(*painter, QRectF(g.icon).adjusted(7, 7, -7, -7),
                          index.data(ExpenseThresholdModel::IconRole).toString(), AppColors::kPrimary);

    const bool custom = index.data(ExpenseThresholdModel::CustomRole).toBool();
    const QString name = index.data(ExpenseThresholdModel::CategoryRole).toString();
    const QFont nameFont = sizedFont(option.font, 15, QFont::Bold);
    painter->setFont(nameFont);
    painter->setPen(AppColors::kText);
    // Measured with the same bold font it is drawn in; another font would cut the name too early
    // or too late.
    const QString shownName = QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, g.name.width());
    if (custom) {
        // Splits the column into two lines that meet near the middle. With a height of 50, half is
        // 25: the name sits at the bottom of the upper 27 pixels and the caption starts at 28 with
        // 22 left.
        const int half = g.name.height() / 2;
        painter->drawText(QRect(g.name.left(), g.name.top(), g.name.width(), half + 2),
                          Qt::AlignLeft | Qt::AlignBottom, shownName);
        painter->setFont(sizedFont(option.font, 11));
        painter->setPen(AppColors::kMutedText);
        painter->drawText(QRect(g.name.left(), g.name.top() + half + 3, g.name.width(), half - 3),
                          Qt::AlignLeft | Qt::AlignTop, u"自定义"_s);
    } else {
        painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    }

    // The same split as for a custom name, so that the amount and its caption line up with the
    // name and its caption.
    const int half = g.spent.height() / 2;
    const Money spent = Money::fromMicros(index.data(ExpenseThresholdModel::SpentRole).toLongLong());
    painter->setFont(sizedFont(option.font, 15, QFont::Bold));
    painter->setPen(index.data(ExpenseThresholdModel::OverRole).toBool() ? kOverSpentText : kSpentText);
    painter->drawText(QRect(g.spent.left(), g.spent.top(), g.spent.width(), half + 2),
                      Qt::AlignRight | Qt::AlignBottom, yuanText(spent));
    painter->setFont(sizedFont(option.font, 11));
    painter->setPen(AppColors::kMutedText);
    painter->drawText(QRect(g.spent.left(), g.spent.top() + half + 3, g.spent.width(), half - 3),
                      Qt::AlignRight | Qt::AlignTop,
                      index.data(ExpenseThresholdModel::SpentCaptionRole).toString());

    QPainterPath field;
    field.addRoundedRect(QRectF(g.field).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->fillPath(field, AppColors::kBackground);
    painter->setPen(QPen(kFieldBorder, 1));
    painter->drawPath(field);
    painter->setFont(sizedFont(option.font, 14));
    painter->setPen(AppColors::kMutedText);
    painter->drawText(g.field.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"¥"_s);
    painter->setPen(AppColors::kText);
    // Drawn even while the row is being edited; the editor has the same rectangle and lies on top.
    painter->drawText(g.field.adjusted(10, 0, 0, 0), Qt::AlignCenter,
                      index.data(ExpenseThresholdModel::FieldTextRole).toString());

    material_icons::paint(*painter, QRectF(g.reset).adjusted(5, 5, -5, -5), u"restart_alt"_s,
                          AppColors::kMutedText);
    painter->restore();
}

QSize ExpenseThresholdDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The same height for every row, which the list's uniform item sizes depend on.
    return QSize(option.rect.width(), kRowHeight);
}

QWidget* ExpenseThresholdDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex&) const {
    auto* editor = new ThresholdFieldEditor(parent);
    // Every keystroke reaches the model, as the field's own controller would.
    connect(editor, &QLineEdit::textEdited, this,
            [this, editor] { emit const_cast<ExpenseThresholdDelegate*>(this)->commitData(editor); });
    return editor;
}

void ExpenseThresholdDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The cast holds because createEditor() makes nothing but line edits.
    auto* field = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // The model echoes each keystroke back; rewriting the same text would move the cursor.
    if (field->text() != text) field->setText(text);
}

// The view calls this for the commit after each keystroke and again when the editor closes;
// setData() recognises the unchanged text of the second call.
void ExpenseThresholdDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                            const QModelIndex& index) const {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void ExpenseThresholdDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const {
    editor->setGeometry(fieldRect(option.rect));
}

bool ExpenseThresholdDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The icon is only painted, so there is no widget to carry a tooltip. The event position and
    // the row rectangle are both in viewport coordinates and can be compared directly.
    if (event->type() == QEvent::ToolTip && resetRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"恢复默认"_s, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- ExpenseThresholdPage ----

ExpenseThresholdPage::ExpenseThresholdPage(const QString& phone, const QString& ledger, QWidget* parent)
    : QWidget(parent), phone_(phone), ledger_(ledger), model_(new ExpenseThresholdModel(this)) {
    setObjectName(u"expenseThresholdPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"支出阈值设置"_s));

    auto* content = new QWidget();
    content->setObjectName(u"expenseThresholdContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto* summaryRow = new QHBoxLayout();
    summaryRow->setContentsMargins(12, 0, 12, 0);
    // Creates the four labels that recalcTotal() writes to, so it has to run before the call at
    // the end of this constructor.
    summaryRow->addWidget(buildSummary());
    column->addLayout(summaryRow);

    list_ = new QListView();
    list_->setObjectName(u"expense_threshold_list"_s);
    list_->setModel(model_);
    // A view doesn't take ownership of its delegate, so the list is passed as the parent to delete
    // it.
    list_->setItemDelegate(new ExpenseThresholdDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    // Turns off selection only. The current row still exists, and keyboard editing works on it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and the cursor over the reset
    // icon would not change.
    list_->setMouseTracking(true);
    // Clicks go through eventFilter; keys edit the current row, Tab moves to the next one.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Set on the viewport, because that is where the list's mouse events arrive.
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_, 1);
    stack_ = new LoadStateStack(content, {.spinnerSize = 28});
    layout->addWidget(stack_, 1);

    // Typed limits and resets both end here, so the totals on screen are updated before the save
    // is started.
    connect(model_, &ExpenseThresholdModel::thresholdChanged, this, [this] {
        recalcTotal();
        saveThresholds();
    });
    // Fills in the month captions while the model is still empty; loadData() calls it again with
    // the real figures.
    recalcTotal();
    // Once the page stands on the navigator.
    QTimer::singleShot(0, this, [this] { spawn(loadData(), kExpenseThresholdPageWhere); });
}

bool ExpenseThresholdPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        // The view's own handling (hover) goes on; only the cursor is set here.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        const bool onReset =
            index.isValid() && ExpenseThresholdDelegate::resetRect(list_->visualRect(index)).contains(pos);
        list_->viewport()->setCursor(onReset ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = list_->indexAt(pos);
    // Other buttons and clicks below the last row are left to the view.
    if (mouse->button() != Qt::LeftButton || !index.isValid()) return false;
    // The view ignores clicks on a row whose field is open; these are taken here first.
    if (type == QEvent::MouseButtonRelease) {
        if (ExpenseThresholdDelegate::resetRect(list_->visualRect(index)).contains(pos)) {
            model_->resetToDefault(index);
        } else if (!list_->indexWidget(index)) {
            // Moving the current row makes the view commit and close the field that was open on
            // another row. It also lets the keyboard carry on from here.
            list_->setCurrentIndex(index);
            // A call from code opens the field whatever the edit triggers are, and those set on
            // the list include no click.
            list_->edit(index);
        }
    }
    // Press and double click on a row are swallowed too, so the view never begins a click of its
    // own that would compete with the handling on release.
    return true;
}

QWidget* ExpenseThresholdPage::buildSummary() {
    auto* summary = new QFrame();
    summary->setObjectName(u"expenseThresholdSummary"_s);
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* wallet = new QLabel();
    wallet->setObjectName(u"expenseThresholdWallet"_s);
    wallet->setPixmap(material_icons::icon("account_balance_wallet"_L1, Qt::white).pixmap(30, 30));
    wallet->setFixedSize(30, 30);
    row->addWidget(wallet, 0, Qt::AlignVCenter);

    // The label pointers are taken by reference, so the lambda fills the page's members while
    // building each caption and amount pair.
    auto figure = [](QLabel*& caption, QLabel*& amount, const QString& captionName, const QString& amountName,
                     Qt::Alignment alignment) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        caption = plainLabel(QString(), captionName, false);
        amount = plainLabel(QString(), amountName, false);
        caption->setAlignment(alignment);
        amount->setAlignment(alignment);
        box->addWidget(caption);
        box->addWidget(amount);
        return box;
    };
    row->addLayout(figure(totalThresholdCaption_, totalThreshold_, u"expenseThresholdTotalCaption"_s,
                          u"expenseThresholdTotal"_s, Qt::AlignLeft),
                   1);
    row->addLayout(figure(totalSpentCaption_, totalSpent_, u"expenseThresholdSpentCaption"_s,
                          u"expenseThresholdSpent"_s, Qt::AlignRight),
                   1);
    return summary;
}

void ExpenseThresholdPage::recalcTotal() {
    const QString month = expenseMonthLabel(Clock::instance().now().date());
    totalThresholdCaption_->setText(month + u"总预算"_s);
    totalSpentCaption_->setText(month + u"已支出"_s);
    const Money threshold = model_->totalThreshold();
    const Money spent = model_->totalSpent();
    totalThreshold_->setText(yuanText(threshold));
    totalSpent_->setText(yuanText(spent));
    const bool over = spent > threshold;
    // Compared first, since restyling is needed only when the state flips. An unset property reads
    // as false, which matches the initial look.
    if (totalSpent_->property("over").toBool() != over) {
        totalSpent_->setProperty("over", over);
        // A style sheet rule that depends on a property is not evaluated again when the property
        // changes; removing and reapplying the style forces it.
        totalSpent_->style()->unpolish(totalSpent_);
        totalSpent_->style()->polish(totalSpent_);
    }
}

void ExpenseThresholdPage::saveThresholds() {
    // Passes the whole set of limits, not just the changed one, and doesn't wait for the result.
    // As every accepted keystroke comes through here, typing 120 can start three saves: for 1, 12
    // and 120.
    spawn(saveExpenseThresholds(phone_, model_->thresholds()), kExpenseThresholdPageWhere);
}

QCoro::Task<> ExpenseThresholdPage::loadData() {
    const PageGuard page = guardPage(this);
    // Read once, so that the sums and the caption given to the model belong to the same month even
    // if midnight passes during the loads.
    const QDate today = Clock::instance().now().date();
    // Both loads run at once; neither touches the page, which is checked once both have ended.
    QCoro::Task<LoadedExpenseThresholds> thresholds = loadExpenseThresholds(phone_, ledger_);
    QCoro::Task<std::optional<MonthlySpent>> spent = loadExpenseMonthlySpent(phone_, today);
    // Awaiting them one after the other costs no extra time, as both tasks are already under way;
    // the wait lasts as long as the slower one.
    LoadedExpenseThresholds loaded = co_await std::move(thresholds);
    std::optional<MonthlySpent> monthSpent = co_await std::move(spent);
    // Has to stay after the last wait and before the first use of the page's members, since the
    // page may have gone in the meantime.
    page.check();
    // If the monthly sums are missing, an empty set takes their place and the limits can still be
    // shown and edited.
    model_->setContent(std::move(loaded.thresholds), std::move(loaded.custom),
                       monthSpent.value_or(MonthlySpent()), expenseMonthLabel(today));
    loading_ = false;
    stack_->showContent();
    // Called by hand because setContent() doesn't emit thresholdChanged.
    recalcTotal();
}
