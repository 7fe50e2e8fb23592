/*
 * Supplies voucher rows to a Qt item view and paints them without a widget for each row. The model
 * keeps its own copy of the controller's rows and, on its changed signal, edits only what lies
 * after the first difference. The delegate reads texts and flags through the model's roles and
 * lets partsOf place them. Sizing, painting, the tooltip and the page's clicks share partsOf, so
 * what is drawn and what reacts agree.
 */
#include "ui/acct/vouchers/acct_voucher_list_view.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLeft = 16;
constexpr int kRight = 8;
constexpr int kVertical = 10;
constexpr int kAcctVoucherListViewGap = 8;
constexpr int kAcctVoucherListViewLineGap = 2;
// The "更多" button's room, kept on every row so that the amounts line up.
constexpr int kMore = 30;
constexpr int kMoreIcon = 22;

QFont acctVoucherListViewTitleFont(QFont font) {
    font.setPixelSize(15);
    return font;
}

QFont amountFont(QFont font) {
    font.setBold(true);
    return font;
}

// Lines broken at word boundaries, or anywhere in a word too long for the line.
void acctVoucherListViewLayOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The floor of 20 keeps the line width positive whatever width the caller gives.
        line.setLineWidth(std::max(width, 20));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

int acctVoucherListViewTextHeight(const QFont& font, const QString& text, int width) {
    QTextLayout layout(text, font);
    acctVoucherListViewLayOut(layout, width);
    // At least one line high, so an empty subtitle or summary still keeps its line. The drawing
    // function below uses the same formula; if the two differed, the texts would no longer fit the
    // height given by sizeHint.
    return std::max(qCeil(layout.boundingRect().height()), QFontMetrics(font).height());
}

// Draws the wrapped text from `top`; answers the height it took.
int acctVoucherListViewDrawText(QPainter& painter, const QFont& font, const QColor& color,
                                const QString& text, QPoint top, int width) {
    QTextLayout layout(text, font);
    acctVoucherListViewLayOut(layout, width);
    painter.setPen(color);
    layout.draw(&painter, top);
    return std::max(qCeil(layout.boundingRect().height()), QFontMetrics(font).height());
}

// When a size is asked for, option.rect need not be the row's final rectangle, so the view's
// viewport gives the width. A viptewport of 200 still gets rows of 280.
int rowWidth(const QStyleOptionViewItem& option) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return std::max(view ? view->viewport()->width() : option.rect.width(), 280);
}

}  // namespace

// Copies the rows at once, so the model is right even before the first changed signal.
AcctVoucherListModel::AcctVoucherListModel(const AcctVoucherList* list, QObject* parent)
    : QAbstractListModel(parent), list_(list), rows_(list->rows()) {
    connect(list, &AcctVoucherList::changed, this, &AcctVoucherListModel::follow);
}

int AcctVoucherListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AcctVoucherListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const AcctVoucherListRow& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case kTitleRole:
            return acctVoucherRowTitle(row);
        case kSubtitleRole:
            return acctVoucherRowSubtitle(row);
        case kSummaryRole:
            return acctVoucherRowSummaryLine(row);
        case kAmountRole:
            return row.amountText.isEmpty() ? QString() : u"¥"_s + row.amountText;
        case kRedRole:
            // The sign of the text decides: "-120.00" is shown as "¥-120.00" and drawn in red.
            return row.amountText.startsWith(u'-');
        case kMenuKeyRole:
            // The key is also the switch for the button: partsOf gives a button only to a row
            // whose key is not empty. Draft 42 has "voucher_more_42".
            return row.status == u"DRAFT" ? u"voucher_more_%1"_s.arg(row.id) : QString();
        case kIdRole:
            return row.id;
        default:
            return {};
    }
}

int AcctVoucherListModel::rowOf(qint64 voucherId) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == voucherId) return i;
    return -1;
}

// With A B C shown and A X C arriving, `same` stops at 1: B and C are removed, then X and C
// inserted. Equal lists touch neither branch and send no signal.
void AcctVoucherListModel::follow() {
    const QList<AcctVoucherListRow>& now = list_->rows();
    // The rows already shown that are still the first ones stay (the view keeps its place); from the
    // first that differs on, the rows are replaced.
    qsizetype same = 0;
    while (same < rows_.size() && same < now.size() && rows_[same] == now[same]) ++same;
    if (same < rows_.size()) {
        beginRemoveRows({}, int(same), int(rows_.size() - 1));
        rows_ = rows_.mid(0, same);
        endRemoveRows();
    }
    if (same < now.size()) {
        beginInsertRows({}, int(same), int(now.size() - 1));
        // Assigning the whole list is right here, because its first `same` rows equal those
        // already held. As with the removal, the data changes between the begin and end calls, so
        // the view sees matching row counts.
        rows_ = now;
        endInsertRows();
    }
}

// Works from the right edge inwards: button, amount, text. In a row 400 wide starting at 0 the
// button begins at 362 and the amount ends before 354; an amount 72 wide leaves a text width of
// 258, no amount leaves 338.
AcctVoucherRowDelegate::Parts AcctVoucherRowDelegate::partsOf(const QRect& row, const QModelIndex& index,
                                                              const QFont& font) {
    Parts parts;
    // QRect::right is the last pixel inside the rectangle, hence the 1 added.
    const int moreLeft = row.right() - kRight - kMore + 1;
    if (!index.data(AcctVoucherListModel::kMenuKeyRole).toString().isEmpty())
        parts.more = QRect(moreLeft, row.center().y() - kMore / 2, kMore, kMore);
    const QString amount = index.data(AcctVoucherListModel::kAmountRole).toString();
    const int amountWidth =
        amount.isEmpty() ? 0 : QFontMetrics(amountFont(font)).horizontalAdvance(amount) + 2;
    const int amountRight = moreLeft - kAcctVoucherListViewGap;
    parts.amount = QRect(amountRight - amountWidth, row.top(), amountWidth, row.height());
    const int textRight = parts.amount.left() - (amountWidth > 0 ? kAcctVoucherListViewGap : 0);
    // The text keeps at least 60 pixels, however long the amount is.
    parts.text = QRect(row.left() + kLeft, row.top() + kVertical,
                       std::max(60, textRight - row.left() - kLeft), row.height() - 2 * kVertical);
    return parts;
}

QSize AcctVoucherRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = rowWidth(option);
    // Only the text's width is used from this, and it does not depend on the height, so 100 is an
    // arbitrary stand-by height.
    const Parts parts = partsOf(QRect(0, 0, width, 100), index, option.font);
    const int w = parts.text.width();
    const int height =
        acctVoucherListViewTextHeight(acctVoucherListViewTitleFont(option.font),
                                      index.data(AcctVoucherListModel::kTitleRole).toString(), w) +
        kAcctVoucherListViewLineGap +
        acctVoucherListViewTextHeight(option.font, index.data(AcctVoucherListModel::kSubtitleRole).toString(),
                                      w) +
        kAcctVoucherListViewLineGap +
        acctVoucherListViewTextHeight(option.font, index.data(AcctVoucherListModel::kSummaryRole).toString(),
                                      w);
    // The button's 30 pixels set the least content height, so a row is at least 50 high. The texts
    // and gaps summed above have to follow those in paint.
    return {width, std::max(height, kMore) + 2 * kVertical};
}

void AcctVoucherRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The row Enter would open is tinted while the list has the keyboard.
    painter->fillRect(option.rect,
                      option.state & QStyle::State_HasFocus ? AppColors::kHoverTealFill : Qt::white);
    painter->setPen(AppColors::kCardBorder);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    // The parts come from the rectangle the view assigned, so the text wraps at the width it was
    // measured for when that width is the same.
    const Parts parts = partsOf(option.rect, index, option.font);
    const int w = parts.text.width();
    int y = parts.text.top();
    y += acctVoucherListViewDrawText(*painter, acctVoucherListViewTitleFont(option.font), AppColors::kText,
                                     index.data(AcctVoucherListModel::kTitleRole).toString(),
                                     QPoint(parts.text.left(), y), w);
    y += kAcctVoucherListViewLineGap;
    y += acctVoucherListViewDrawText(*painter, option.font, AppColors::kMutedText,
                                     index.data(AcctVoucherListModel::kSubtitleRole).toString(),
                                     QPoint(parts.text.left(), y), w);
    y += kAcctVoucherListViewLineGap;
    acctVoucherListViewDrawText(*painter, option.font, AppColors::kMutedText,
                                index.data(AcctVoucherListModel::kSummaryRole).toString(),
                                QPoint(parts.text.left(), y), w);

    // A red voucher's amount is written in red ink.
    painter->setFont(amountFont(option.font));
    painter->setPen(index.data(AcctVoucherListModel::kRedRole).toBool() ? AppColors::kError
                                                                        : AppColors::kText);
    painter->drawText(parts.amount, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(AcctVoucherListModel::kAmountRole).toString());
    if (!parts.more.isEmpty()) {
        // Centres the 22 pixel icon in the 30 pixel button, 4 pixels in on each side.
        const int inset = (kMore - kMoreIcon) / 2;
        material_icons::paint(*painter, QRectF(parts.more).adjusted(inset, inset, -inset, -inset),
                              u"more_vert", AppColors::kMutedText);
    }
    painter->restore();
}

bool AcctVoucherRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    // A row without a menu has an empty button rectangle, which contains no point, so its tooltip
    // request goes to the base class.
    if (event && index.isValid() && partsOf(option.rect, index, option.font).more.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"更多"_s, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
