/*
 * Shows the records that refer to one attachment as a list of painted cards. The page starts
 * loading once its constructor is done; load() hands the records to the model, the delegate draws
 * each row straight from the model's record, and refresh() brings title and body in line with the
 * loading flag, the error and the row count. sizeHint() and paint() each work out the card's lines
 * from the same fonts and gaps, so a change to the layout belongs in both.
 */
#include "ui/attachment/attachment_bound_records_page.h"

#include "base/money.h"
#include "base/spawn.h"
#include "core/attachment/attachment_library.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAttachmentBoundRecordsPageWhere = u"绑定的条目页"_s;
const QColor kAttachmentBoundRecordsPageCardBorder = AppColors::kCardBorder;
const QColor kPostedBadge = AppColors::kPrimary;
const QColor kUnpostedBadge = AppColors::kUnpostedBadge;

// Works on a copy of the font, so the family of the view's font stays and only size and weight
// change.
QFont attachmentBoundRecordsPageWithPixelSize(QFont font, int pixels, bool bold = false) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Bar, tag and amount all take their colour from here, so they agree on a card.
QColor kindColor(const BoundRecordItem& record) {
    return record.isExpense ? AppColors::kError : AppColors::kSuccess;
}

QString kindText(const BoundRecordItem& record) {
    return record.isExpense ? u"支出"_s : u"收入"_s;
}

QString whenText(const BoundRecordItem& record) {
    return record.recordDate + u' ' + record.recordTime;
}

QString ledgerText(const BoundRecordItem& record) {
    return u"· "_s + record.ledger;
}

QString attachmentBoundRecordsPageBadgeText(const BoundRecordItem& record) {
    return record.isPosted ? u"入账"_s : u"未入账"_s;
}

// Adds no sign for the kind of record; expense and income are told apart by the tag and the
// colour.
QString amountText(const BoundRecordItem& record) {
    return u"¥"_s + formatFixed(record.amount, 2);
}

constexpr int kAttachmentBoundRecordsPageCardMargin = 12;
constexpr int kAttachmentBoundRecordsPagePadding = 14;
constexpr int kAttachmentBoundRecordsPageLineGap = 6;

}  // namespace

// ---- model ----

int BoundRecordsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: rows exist only under the invalid root index, and a row has no children.
    return parent.isValid() ? 0 : int(records_.size());
}

QVariant BoundRecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= records_.size()) return {};
    // Views get just the category by this role. The delegate needs the whole record and fetches it
    // through record() instead.
    if (role == Qt::DisplayRole) return records_[index.row()].category;
    return {};
}

void BoundRecordsModel::setRecords(QList<BoundRecordItem> records) {
    // The reset tells the view that its old indexes are void, so the records may only be swapped
    // between these two calls.
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

// ---- delegate ----

QStringList BoundRecordDelegate::textsOf(const BoundRecordItem& record) {
    // Built with the helpers that paint() uses, but unshortened, whereas the card may elide long
    // texts. A record with a description gives seven texts, one without gives six.
    QStringList texts{kindText(record), record.category, amountText(record)};
    if (!record.description.isEmpty()) texts << record.description;
    texts << whenText(record) << ledgerText(record) << attachmentBoundRecordsPageBadgeText(record);
    return texts;
}

QSize BoundRecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the view has to use a BoundRecordsModel directly. With a proxy model
    // in between, index.model() would be the proxy and the cast invalid.
    const auto* model = static_cast<const BoundRecordsModel*>(index.model());
    const BoundRecordItem& record = model->record(index.row());
    const QFontMetrics title(attachmentBoundRecordsPageWithPixelSize(option.font, 15, true));
    const QFontMetrics small(attachmentBoundRecordsPageWithPixelSize(option.font, 12));
    // Adds up padding, title line, gap and last line; the final 4 is the extra height of the
    // posting badge. With a title of 20 and small text of 16 this is 28 + 20 + 6 + 16 + 4 = 74,
    // and a description adds 6 + 16 = 22.
    int height = 2 * kAttachmentBoundRecordsPagePadding + title.height() +
                 kAttachmentBoundRecordsPageLineGap + small.height() + 4;
    if (!record.description.isEmpty()) height += kAttachmentBoundRecordsPageLineGap + small.height();
    // The 8 is the 4 above and 4 below the card that paint() leaves free. The width of 360 serves
    // when the option carries no rectangle yet.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, height + 8);
}

void BoundRecordDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* model = static_cast<const BoundRecordsModel*>(index.model());
    const BoundRecordItem& record = model->record(index.row());
    // The view uses one painter for its rows, so pen, font and brush have to be put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kAttachmentBoundRecordsPageCardMargin, 4,
                                            -kAttachmentBoundRecordsPageCardMargin, -4);
    QPainterPath shape;
    // The inset of half a pixel puts the one pixel wide border on pixel centres, which keeps it
    // sharp.
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->setPen(QPen(kAttachmentBoundRecordsPageCardBorder, 1));
    painter->setBrush(Qt::white);
    painter->drawPath(shape);
    // The bar of the record's kind along the left edge.
    painter->save();
    // The clip cuts the bar to the card's rounded corners. The inner save and restore lift it
    // again before the texts are drawn.
    painter->setClipPath(shape);
    painter->fillRect(QRect(card.left(), card.top(), 5, card.height()), kindColor(record));
    painter->restore();

    const QFont titleFont = attachmentBoundRecordsPageWithPixelSize(option.font, 15, true);
    const QFont smallFont = attachmentBoundRecordsPageWithPixelSize(option.font, 12);
    const QFont tagFont = attachmentBoundRecordsPageWithPixelSize(option.font, 11, true);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics smallMetrics(smallFont);
    const QFontMetrics tagMetrics(tagFont);
    // The content starts after the bar of 5 and the padding. In a row 360 wide starting at 0, the
    // card spans 12 to 347, so left is 12 + 5 + 14 = 31 and right is 347 - 14 = 333.
    const int left = card.left() + 5 + kAttachmentBoundRecordsPagePadding;
    const int right = card.right() - kAttachmentBoundRecordsPagePadding;
    int y = card.top() + kAttachmentBoundRecordsPagePadding;

    // The amount at the right, in the colour of the kind.
    painter->setFont(attachmentBoundRecordsPageWithPixelSize(option.font, 16, true));
    const QString amount = amountText(record);
    // Measured before the category is laid out, because the amount is drawn in full and the
    // category gets what remains.
    const int amountWidth = QFontMetrics(painter->font()).horizontalAdvance(amount);
    painter->setPen(kindColor(record));
    painter->drawText(QRect(right - amountWidth, y, amountWidth, titleMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, amount);

    // "支出" / "收入" as a tag, then the category on one line.
    const QString kind = kindText(record);
    // Centres the tag in the title line: with heights of 20 and 14 it is 18 high and starts (20 -
    // 14 - 4) / 2 = 1 lower. The 10 in the width leaves 5 on each side of the text.
    const QRect tag(left, y + (titleMetrics.height() - tagMetrics.height() - 4) / 2,
                    tagMetrics.horizontalAdvance(kind) + 10, tagMetrics.height() + 4);
    QColor tagFill = kindColor(record);
    // 28 of 255 is about 11 percent, a light tint behind text of the same colour.
    tagFill.setAlpha(28);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tagFill);
    painter->drawRoundedRect(tag, 4, 4);
    painter->setFont(tagFont);
    painter->setPen(kindColor(record));
    painter->drawText(tag, Qt::AlignCenter, kind);
    const int categoryLeft = tag.right() + 8;
    // With right at 333, an amount 80 wide and the category starting at 72, 333 - 80 - 12 - 72 =
    // 169 remain. A long amount on a narrow card would make this negative, hence the floor of 0.
    const int categoryWidth = std::max(0, right - amountWidth - 12 - categoryLeft);
    painter->setFont(titleFont);
    painter->setPen(AppColors::kText);
    painter->drawText(QRect(categoryLeft, y, categoryWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(record.category, Qt::ElideRight, categoryWidth));
    y += titleMetrics.height() + kAttachmentBoundRecordsPageLineGap;

    painter->setFont(smallFont);
    if (!record.description.isEmpty()) {
        painter->setPen(AppColors::kMutedText);
        painter->drawText(QRect(left, y, right - left, smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(record.description, Qt::ElideRight, right - left));
        // Moves down only when a description was drawn, matching the height that sizeHint() adds
        // for it.
        y += smallMetrics.height() + kAttachmentBoundRecordsPageLineGap;
    }

    // Date and time, ledger, and the posting badge.
    const QString when = whenText(record) + u"  "_s + ledgerText(record);
    const QString badge = attachmentBoundRecordsPageBadgeText(record);
    const int badgeWidth = tagMetrics.horizontalAdvance(badge) + 10;
    // A little slack: an advance rounded down would elide the whole text.
    const int whenWidth = std::min(smallMetrics.horizontalAdvance(when) + 4, right - left - badgeWidth - 8);
    painter->setPen(AppColors::kMutedText);
    painter->drawText(QRect(left, y, whenWidth, smallMetrics.height() + 4), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(when, Qt::ElideRight, whenWidth));
    const QColor badgeColor = record.isPosted ? kPostedBadge : kUnpostedBadge;
    const QRect badgeRect(left + whenWidth + 8, y, badgeWidth, smallMetrics.height() + 4);
    painter->setPen(QPen(badgeColor, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(badgeRect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->setFont(tagFont);
    painter->setPen(badgeColor);
    painter->drawText(badgeRect, Qt::AlignCenter, badge);
    painter->restore();
}

// ---- page ----

AttachmentBoundRecordsPage::AttachmentBoundRecordsPage(ExistingAttachmentItem item, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), model_(new BoundRecordsModel(this)) {
    setObjectName(u"attachmentBoundRecordsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new AppBar(QString());
    layout->addWidget(bar_);

    view_ = new QListView();
    view_->setObjectName(u"bound_records_list"_s);
    view_->setModel(model_);
    // The view does not take ownership of a delegate, so the view is given as its parent to free
    // it.
    view_->setItemDelegate(new BoundRecordDelegate(view_));
    // The cards are only for reading, so selection, editing and keyboard focus are all switched
    // off.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setFocusPolicy(Qt::NoFocus);
    // A little room between the bar above and the first card.
    auto* listBox = new QWidget();
    listBox->setObjectName(u"boundRecordsListBox"_s);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 6, 0, 0);
    listLayout->addWidget(view_);
    body_ = new LoadStateStack(listBox, {.failedIcon = u"error_outline"_s,
                                         .retryText = QString(),
                                         .emptyText = u"该附件暂未被任何记账记录引用"_s,
                                         .failedKey = u"boundRecordsError"_s,
                                         .emptyKey = u"boundRecordsEmpty"_s});
    layout->addWidget(body_, 1);

    refresh();
    // The zero timer starts the load from the event loop, after the constructor has returned. With
    // `this` as context, it does not fire if the page is destroyed before that.
    QTimer::singleShot(0, this, [this] { spawn(load(), kAttachmentBoundRecordsPageWhere); });
}

void AttachmentBoundRecordsPage::refresh() {
    // Shows 0 during a load, so a count left from earlier records is not taken for the new one.
    bar_->setTitle(u"绑定的条目（"_s + QString::number(loading_ ? 0 : model_->rowCount()) + u"）"_s);
    body_->showFor(loading_, error_, model_->rowCount() > 0);
}

QCoro::Task<> AttachmentBoundRecordsPage::load() {
    loading_ = true;
    error_.clear();
    refresh();
    // The lines after the wait touch members of the page, which is why the wait goes through the
    // page's guard.
    const PageGuard page = guardPage(this);
    BoundRecordsLoad loaded = co_await page(loadBoundRecords(item_.id));
    loading_ = false;
    error_ = loaded.error;
    model_->setRecords(std::move(loaded.records));
    // Comes last because it reads the flag, the error and the row count, which have to belong to
    // the same load.
    refresh();
}
