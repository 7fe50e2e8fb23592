/*
 * Shows the invoices and tax payments of one ledger on two tabs and runs the steps that add, void,
 * import and attach. The controller holds the state: a control calls it, it emits changed, and
 * render() brings the widgets in line. Rows are painted rather than built from widgets, so
 * measuring, painting, tooltips and clicks share one function for the rectangles. The longer
 * actions are coroutines that ask their questions before the controller saves and wait through a
 * page guard, because the page may go away meanwhile. An import goes from the picked pictures
 * through recognition and the confirm dialog to saveImported(), with importing_ keeping a second
 * one out.
 */
#include "ui/acct/registers/acct_invoice_tax_page.h"

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_tax_form.h"
#include "core/acct/registers/acct_invoice_tax_import.h"
#include "core/ledger/ledger_business_info.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/registers/acct_invoice_import_dialog.h"
#include "ui/acct/registers/acct_invoice_tax_dialogs.h"
#include "ui/acct/registers/acct_void_reason_dialog.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/attachment_pages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using AcctInvoiceTaxPageRole = AcctLedgerEntryModel::Role;

// Pixel measures shared by the rectangles, the size hint and the painting. A gap changed in only
// one of them would make rows too short for their text or move buttons away from their click
// areas.
constexpr int kAcctInvoiceTaxPagePadding = 12;
constexpr int kAcctInvoiceTaxPageLineGap = 3;
constexpr int kAcctInvoiceTaxPageIcon = 28;
constexpr int kLabelColumn = 60;

// Where a row's parts lie: text on the left; at the right the attachment control, the amount and
// the "更多" button.
struct AcctInvoiceTaxPageRowRects {
    QRect text;
    QRect attachment;  // empty when the row has none
    // Tells the two looks of the attachment area apart: true for the outlined button that adds
    // one, false for the clip icon that opens an existing one.
    bool addAttachment = false;
    QRect amount;
    QRect more;  // empty for a voided row
};

// Lays the row out from the right edge inwards, with each part moving the limit for the next. For
// a row 360 wide at x 0 the limit starts at 359 - 8 = 351, the menu button starts at 323 and the
// limit becomes 321. An amount 60 wide starts at 261, a clip icon at 227, and the text then gets
// 221 - 20 = 201 pixels from x 16.
AcctInvoiceTaxPageRowRects acctInvoiceTaxPageRectsOf(const QRect& row, const QModelIndex& index) {
    AcctInvoiceTaxPageRowRects r;
    const bool voided = index.data(AcctInvoiceTaxPageRole::kVoidedRole).toBool();
    const bool attached = index.data(AcctInvoiceTaxPageRole::kAttachmentRole).toLongLong() > 0;
    int right = row.right() - 8;
    if (!voided) {
        r.more = QRect(right - kAcctInvoiceTaxPageIcon, row.top() + kAcctInvoiceTaxPagePadding,
                       kAcctInvoiceTaxPageIcon, kAcctInvoiceTaxPageIcon);
        right = r.more.left() - 2;
    }
    const QString amount = index.data(AcctInvoiceTaxPageRole::kAmountRole).toString();
    // Measured with the same bold font that paint() uses, plus a little slack. If the two fonts
    // differed, the amount could be cut off.
    const int amountWidth = QFontMetrics(acct_parts::pixelFont(15, true)).horizontalAdvance(amount) + 6;
    r.amount = QRect(right - amountWidth, row.top() + kAcctInvoiceTaxPagePadding, amountWidth,
                     kAcctInvoiceTaxPageIcon);
    right = r.amount.left() - 6;
    if (attached) {
        r.attachment = QRect(right - kAcctInvoiceTaxPageIcon, row.top() + kAcctInvoiceTaxPagePadding,
                             kAcctInvoiceTaxPageIcon, kAcctInvoiceTaxPageIcon);
    } else if (!voided) {
        // Only a live row without an attachment gets the add button. It is 24 high and starts 2
        // lower than its 28 high neighbours, so it shares their centre line. A voided row without
        // an attachment keeps an empty rectangle, which contains no point and so takes no click.
        const int width = QFontMetrics(acct_parts::pixelFont(12)).horizontalAdvance(u"添加附件"_s) + 16;
        r.attachment = QRect(right - width, row.top() + kAcctInvoiceTaxPagePadding + 2, width,
                             kAcctInvoiceTaxPageIcon - 4);
        r.addAttachment = true;
    }
    if (!r.attachment.isEmpty()) right = r.attachment.left() - 6;
    // The text keeps at least 80 pixels even when a long amount leaves less room. Otherwise it
    // ends 4 pixels before the limit, because 20 is taken off and 16 of that is the left margin.
    r.text = QRect(row.left() + 16, row.top() + kAcctInvoiceTaxPagePadding,
                   std::max(80, right - row.left() - 20), row.height() - 2 * kAcctInvoiceTaxPagePadding);
    return r;
}

// Height of the text when wrapped to the width. The very tall rectangle leaves the wrapping
// unlimited, and the floor of 20 keeps a tiny or negative width from reaching the font metrics.
int acctInvoiceTaxPageTextHeight(const QFont& font, int width, const QString& text) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(width, 20), 100000), Qt::TextWordWrap, text)
        .height();
}

// The list's rows: title with the "已废弃" chip, the attribute lines, the attachment control, the
// amount and the "更多" button. Buttons are drawn; the page's event filter acts on clicks.
class LedgerRowDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference instead of a copy, so each paint sees the controller's present busy state.
    // The controller must therefore live as long as rows are painted.
    LedgerRowDelegate(const AcctInvoiceTaxController& controller, QObject* parent)
        : QStyledItemDelegate(parent), controller_(controller) {}

    // Adds up the same blocks that paint() draws: the title, then one gap and one wrapped value
    // for each attribute line. The two walks must stay alike, or the last lines run into the next
    // row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Row heights depend on the wrapping, so the width comes from the viewport when there is
        // one. The floor of 360 keeps a very narrow view from producing extremely tall rows.
        const int width = std::max(view ? view->viewport()->width() : option.rect.width(), 360);
        // The height of 100 is only a filler: of the result just the text width is used, and that
        // does not depend on the row height.
        const AcctInvoiceTaxPageRowRects r = acctInvoiceTaxPageRectsOf(QRect(0, 0, width, 100), index);
        // The title is measured 60 narrower than the text area to leave room for the chip. Three
        // full-width glyphs at 11 pixels plus 12 make a chip of about 45, and with the gap of 6
        // paint() takes off about 51, so the height reserved here is enough.
        int height = kAcctInvoiceTaxPagePadding +
                     acctInvoiceTaxPageTextHeight(acct_parts::pixelFont(15), r.text.width() - 60,
                                                  index.data(AcctInvoiceTaxPageRole::kTitleRole).toString());
        // A line is a list of three values: the label, the text and a flag that makes paint() use
        // the brown colour. Only the text wraps, so only it is measured.
        for (const QVariant& line : index.data(AcctInvoiceTaxPageRole::kLinesRole).toList())
            height += kAcctInvoiceTaxPageLineGap +
                      acctInvoiceTaxPageTextHeight(acct_parts::pixelFont(12), r.text.width() - kLabelColumn,
                                                   line.toList().value(1).toString());
        // A short row still gets 28 + 2 * 12 = 52 pixels, which is what the icons and their
        // padding need.
        return {width, std::max(height + kAcctInvoiceTaxPagePadding,
                                kAcctInvoiceTaxPageIcon + 2 * kAcctInvoiceTaxPagePadding)};
    }

    // Draws from the model's roles and the controller's busy flags alone and keeps nothing between
    // calls. The painter is shared with the view, hence the save at the start and the restore at
    // the end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(option.rect, Qt::white);
        painter->setPen(AppColors::kCardBorder);
        painter->drawLine(option.rect.bottomLeft() + QPoint(16, 0), option.rect.bottomRight());
        const AcctInvoiceTaxPageRowRects r = acctInvoiceTaxPageRectsOf(option.rect, index);
        const bool voided = index.data(AcctInvoiceTaxPageRole::kVoidedRole).toBool();

        const QString title = index.data(AcctInvoiceTaxPageRole::kTitleRole).toString();
        painter->setFont(acct_parts::pixelFont(15));
        painter->setPen(AppColors::kText);
        const int chipWidth =
            voided ? QFontMetrics(acct_parts::pixelFont(11)).horizontalAdvance(u"已废弃"_s) + 12 : 0;
        const int titleWidth = std::max(40, r.text.width() - chipWidth - 6);
        const int titleHeight = acctInvoiceTaxPageTextHeight(acct_parts::pixelFont(15), titleWidth, title);
        painter->drawText(QRect(r.text.left(), r.text.top(), titleWidth, titleHeight), Qt::TextWordWrap,
                          title);
        if (voided) {
            // The chip follows the title text when that fits on one line. When the title wraps,
            // the smaller of the two widths puts the chip after the title column, where it ends
            // exactly at the right edge of the text area.
            const int titleRight =
                r.text.left() +
                std::min(titleWidth, QFontMetrics(acct_parts::pixelFont(15)).horizontalAdvance(title)) + 6;
            const QRect chip(titleRight, r.text.top() + 2, chipWidth, 18);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xEE, 0xEE, 0xEE));
            painter->drawRoundedRect(chip, 9, 9);
            painter->setPen(AppColors::kHintGrey);
            painter->setFont(acct_parts::pixelFont(11));
            painter->drawText(chip, Qt::AlignCenter, u"已废弃"_s);
        }
        int y = r.text.top() + titleHeight;
        for (const QVariant& value : index.data(AcctInvoiceTaxPageRole::kLinesRole).toList()) {
            const QVariantList line = value.toList();
            y += kAcctInvoiceTaxPageLineGap;
            painter->setFont(acct_parts::pixelFont(12));
            painter->setPen(AppColors::kHintGrey);
            painter->drawText(QRect(r.text.left(), y, kLabelColumn, 18), Qt::AlignLeft | Qt::AlignTop,
                              line.value(0).toString());
            const int valueWidth = r.text.width() - kLabelColumn;
            // The row advances by the height of the wrapped value, not by the fixed 18 of the
            // label, so a value of two lines pushes the next line down.
            const int h =
                acctInvoiceTaxPageTextHeight(acct_parts::pixelFont(12), valueWidth, line.value(1).toString());
            painter->setPen(line.value(2).toBool() ? AppColors::kBrown : AppColors::kBlueGrey);
            painter->drawText(QRect(r.text.left() + kLabelColumn, y, valueWidth, h), Qt::TextWordWrap,
                              line.value(1).toString());
            y += h;
        }

        if (!r.attachment.isEmpty()) {
            if (r.addAttachment) {
                // Turns grey while an attachment is being bound. The click area stays, but
                // pressAttachment() ignores the press during that time, so the colour and that
                // test belong together.
                const bool enabled = !controller_.isAttaching();
                const QColor tone = enabled ? AppColors::kTeal : AppColors::kHintGrey;
                painter->setPen(QPen(tone, 1));
                painter->setBrush(Qt::NoBrush);
                // The half pixel inset puts the centre of the one pixel pen in the middle of a
                // pixel, which keeps the antialiased outline sharp.
                painter->drawRoundedRect(QRectF(r.attachment).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
                painter->setFont(acct_parts::pixelFont(12));
                painter->drawText(r.attachment, Qt::AlignCenter, u"添加附件"_s);
            } else {
                material_icons::paint(*painter, QRectF(r.attachment).adjusted(4, 4, -4, -4), u"attach_file"_s,
                                      AppColors::kTeal);
            }
        }
        painter->setFont(acct_parts::pixelFont(15, true));
        painter->setPen(voided ? AppColors::kHintGrey : AppColors::kText);
        painter->drawText(r.amount, Qt::AlignRight | Qt::AlignVCenter,
                          index.data(AcctInvoiceTaxPageRole::kAmountRole).toString());
        // Voided rows have an empty rectangle here and so no menu. The grey tone goes with
        // showMore(), which does not open the menu while a void is running.
        if (!r.more.isEmpty())
            material_icons::paint(*painter, QRectF(r.more).adjusted(4, 4, -4, -4), u"more_vert"_s,
                                  controller_.isVoiding() ? AppColors::kHintGrey : AppColors::kBlueGrey);
        painter->restore();
    }

    // The drawn buttons are no widgets and cannot have tooltips of their own, so the pointer
    // position is compared with the same rectangles as for painting. Elsewhere in the row the
    // standard handling takes over.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const AcctInvoiceTaxPageRowRects r = acctInvoiceTaxPageRectsOf(option.rect, index);
        QString tip;
        if (r.attachment.contains(event->pos()))
            tip = r.addAttachment ? u"添加附件"_s : u"查看原始凭证附件"_s;
        if (r.more.contains(event->pos())) tip = u"更多"_s;
        if (tip.isEmpty()) return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }

private:
    const AcctInvoiceTaxController& controller_;
};

// Newest first: by date, then by id.
class NewestFirstProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Defines the ascending order; the page sorts descending, which turns it into newest first.
    // For ids 7 and 9 on the same date, 7 counts as less, so 9 is shown above it. The id makes the
    // order of equal dates stable.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        // An entry without a date sorts as the oldest.
        const QDate a = left.data(AcctInvoiceTaxPageRole::kDateRole).toDate();
        const QDate b = right.data(AcctInvoiceTaxPageRole::kDateRole).toDate();
        if (a != b) return a < b;
        return left.data(AcctInvoiceTaxPageRole::kIdRole).toLongLong() <
               right.data(AcctInvoiceTaxPageRole::kIdRole).toLongLong();
    }
};

// Order of the filter boxes from left to right, for both tabs together. The constructor creates a
// box for each field listed and renderFilters() walks the same list, so a field must be added here
// before it can be shown.
const AcctLedgerFilterField kFilterOrder[] = {
    AcctLedgerFilterField::direction, AcctLedgerFilterField::partner, AcctLedgerFilterField::voidDate,
    AcctLedgerFilterField::taxType,   AcctLedgerFilterField::period,  AcctLedgerFilterField::voidState};

// Object name of a field's box. There is no default branch, so a compiler that checks switches can
// point out a new field without a name; the return at the end only covers values outside the enum.
QString filterKey(AcctLedgerFilterField field) {
    switch (field) {
        case AcctLedgerFilterField::direction:
            return u"acct_invoice_filter_direction"_s;
        case AcctLedgerFilterField::partner:
            return u"acct_invoice_filter_partner"_s;
        case AcctLedgerFilterField::voidDate:
            return u"acct_invoice_filter_void_date"_s;
        case AcctLedgerFilterField::voidState:
            return u"acct_invoice_filter_void_state"_s;
        case AcctLedgerFilterField::taxType:
            return u"acct_invoice_filter_tax_type"_s;
        case AcctLedgerFilterField::period:
            return u"acct_invoice_filter_period"_s;
    }
    return QString();
}

}  // namespace

// Builds both tabs' controls once; render() later shows those of the current tab. Signals are
// connected after the widgets are filled, then the page is drawn from the controller's initial
// state, and only then does loading start.
AcctInvoiceTaxPage::AcctInvoiceTaxPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent), controller_(new AcctInvoiceTaxController(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctInvoiceTaxPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"发票与完税台账"_s));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"acct_invoice_tabs"_s);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(u"发票台账"_s);
    tabs_->addTab(u"完税凭证"_s);
    layout->addWidget(tabs_);

    auto* column = new QWidget();
    column->setObjectName(u"acct_invoice_body"_s);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(12, 8, 12, 0);
    body->setSpacing(8);
    // Index 0 is the invoice card and index 1 the tax-payment card. render() picks them by these
    // positions.
    guides_[0] = new AcctGuideCard(
        u"为什么要把发票单独记一本台账"_s,
        u"申报增值税时，要区分“开了票的收入”和“没开票的收入”，两者都要申报。把发票逐张登记，系统就能自动算出这两个数，避免漏报或多报；开票＝销项、收票＝进项，别记反了。"_s,
        u"增值税申报口径要求"_s);
    guides_[0]->setObjectName(u"acct_invoice_guide"_s);
    guides_[1] = new AcctGuideCard(
        u"完税凭证也要存好"_s,
        u"每一笔已经缴纳的税款（增值税、个税等）都要留下凭证，税务检查、贷款、办证都可能用到，法规要求保存 10 年；可按电子税务局的完税证明录入，并上传凭证照片/PDF 一起归档。"_s,
        u"《税收征收管理法实施细则》第二十九条"_s);
    guides_[1]->setObjectName(u"acct_tax_payment_guide"_s);
    body->addWidget(guides_[0]);
    body->addWidget(guides_[1]);

    auto* period = new QHBoxLayout();
    period->setSpacing(8);
    year_ = new QComboBox();
    year_->setObjectName(u"acct_invoice_year"_s);
    const int thisYear = Clock::instance().now().date().year();
    // Offers six years with the current one last, for example 2020 to 2025 in 2025, and preselects
    // that last entry.
    for (int y = thisYear - 5; y <= thisYear; ++y) year_->addItem(QString::number(y) + u" 年"_s, y);
    year_->setCurrentIndex(year_->count() - 1);
    month_ = new QComboBox();
    month_->setObjectName(u"acct_invoice_month"_s);
    month_->addItem(u"全年"_s, 0);
    for (int m = 1; m <= 12; ++m) month_->addItem(QString::number(m) + u" 月"_s, m);
    // The whole year sits at index 0 and the months follow, so the month number is also its index:
    // March is 3, and no month falls back to 0.
    month_->setCurrentIndex(controller_->month().value_or(0));
    period->addWidget(year_);
    period->addWidget(month_);
    total_ = new QLabel();
    total_->setObjectName(u"acct_invoice_total"_s);
    total_->setTextFormat(Qt::PlainText);
    // A long note on excluded entries wraps rather than widening the page.
    total_->setWordWrap(true);
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    total_->setMinimumWidth(80);
    period->addWidget(total_, 1);
    body->addLayout(period);

    auto* filterBar = new QWidget();
    filterBar->setObjectName(u"acct_invoice_filters"_s);
    auto* flow = new FlowLayout(filterBar, 8, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const AcctLedgerFilterField field : kFilterOrder) {
        auto* box = new QComboBox();
        box->setObjectName(filterKey(field));
        box->setMaximumWidth(220);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->view()->setTextElideMode(Qt::ElideRight);
        // Stored under the numeric value of the enum, not under the display order, so
        // renderFilters() can find a box by its field.
        filterBoxes_[size_t(field)] = box;
        flow->addWidget(box);
        // activated is emitted for a user's choice only, so the refilling in renderFilters() does
        // not come back here as a new filter. The first item has no data and gives an invalid
        // value, which is passed on as no filter.
        connect(box, &QComboBox::activated, this, [this, field, box](int index) {
            const QVariant value = box->itemData(index);
            spawn(controller_->applyFilter(field,
                                           value.isValid() ? std::optional(value.toString()) : std::nullopt),
                  this, [] {});
        });
    }
    reset_ = new QPushButton(u"重置"_s);
    reset_->setObjectName(u"acct_invoice_filter_reset"_s);
    reset_->setFlat(true);
    reset_->setCursor(Qt::PointingHandCursor);
    flow->addWidget(reset_);
    summary_ = new QLabel();
    summary_->setObjectName(u"acct_invoice_summary"_s);
    summary_->setTextFormat(Qt::PlainText);
    flow->addWidget(summary_);
    body->addWidget(filterBar);

    list_ = new QListView();
    list_->setObjectName(u"acct_invoice_list"_s);
    // The view shows this sorted model, not the controller's own. Row numbers from the list are
    // therefore proxy rows and must go through entryAtRow() before they mean an entry.
    proxy_ = new NewestFirstProxy(this);
    proxy_->setSourceModel(controller_->shown());
    // Keeps new or changed entries in order without another sort call. The descending direction on
    // the next line is what puts the newest on top.
    proxy_->setDynamicSortFilter(true);
    proxy_->sort(0, Qt::DescendingOrder);
    list_->setModel(proxy_);
    // The delegate only draws the buttons. Clicks are picked up by the filter installed below on
    // the viewport, because that is the widget inside the list that receives the mouse events.
    list_->setItemDelegate(new LedgerRowDelegate(*controller_, list_));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows wrap their text to the width of the view, so a resize has to lay them out again.
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->viewport()->installEventFilter(this);
    // Failures of the register's read reach the user as toasts: no failed state here.
    body_ = new LoadStateStack(list_, {.retryText = QString(), .emptyKey = u"acct_invoice_empty"_s});
    auto* listHolder = new QFrame();
    listHolder->setObjectName(u"acct_invoice_list_card"_s);
    auto* listHolderLayout = new QVBoxLayout(listHolder);
    listHolderLayout->setContentsMargins(0, 0, 0, 0);
    listHolderLayout->addWidget(body_);
    body->addWidget(listHolder, 1);
    layout->addWidget(new AdaptiveBodyHeight(520, column), 1);

    addRow_ = new AcctListAddRow(
        u"新增发票记录"_s, [this] { openAddSheet(); }, QString(), 12);
    addRow_->setObjectName(u"acct_invoice_add"_s);
    layout->addWidget(addRow_);

    // Single way back from the controller to the screen: the handlers below only start an
    // operation and leave the redraw to this signal.
    connect(controller_, &AcctInvoiceTaxController::changed, this, &AcctInvoiceTaxPage::render);
    // Connected after both tabs were added, because adding the first tab already emits
    // currentChanged and would start a needless tab switch.
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { spawn(controller_->setTab(index), this, [] {}); });
    connect(year_, &QComboBox::activated, this,
            [this](int index) { spawn(controller_->setYear(year_->itemData(index).toInt()), this, [] {}); });
    connect(month_, &QComboBox::activated, this, [this](int index) {
        // The whole-year item carries 0, which is turned into no month at all; 1 to 12 are passed
        // as they are.
        const int month = month_->itemData(index).toInt();
        spawn(controller_->setMonth(month >= 1 ? std::optional(month) : std::nullopt), this, [] {});
    });
    connect(reset_, &QPushButton::clicked, this, [this] { spawn(controller_->resetFilters(), this, [] {}); });
    spawn(AcctGuide::load(), u"发票与完税台账"_s);
    render();
    spawn(controller_->load(), this, [] {});
}

AcctInvoiceTaxPage::~AcctInvoiceTaxPage() = default;

// The cast relies on the constructor having stored an AcctListAddRow in addRow_. render() makes
// the same assumption.
QPushButton* AcctInvoiceTaxPage::addButton() const {
    return static_cast<AcctListAddRow*>(addRow_)->button();
}

QLabel* AcctInvoiceTaxPage::emptyHint() const {
    return body_->emptyLabel();
}

// Brings the visible state in line with the controller and may run any number of times. It reads
// the controller and writes widgets only, so a handler need not know what else changes with its
// value.
void AcctInvoiceTaxPage::render() {
    const bool invoice = controller_->isInvoice();
    guides_[0]->setVisible(invoice);
    guides_[1]->setVisible(!invoice);
    guides_[invoice ? 0 : 1]->refresh();
    // The month can be chosen for invoices only; the tax-payment tab works with the year alone.
    month_->setVisible(invoice);
    total_->setText(controller_->totalText());
    renderFilters();
    reset_->setVisible(controller_->anyFilter());
    summary_->setText(controller_->filterSummaryText());
    // Hidden while empty, so the filter bar does not keep a gap for it.
    summary_->setVisible(!summary_->text().isEmpty());
    body_->showFor(controller_->isLoading(), QString(), controller_->shown()->rowCount() > 0,
                   controller_->emptyHintText());
    static_cast<AcctListAddRow*>(addRow_)->button()->setToolTip(invoice ? u"新增发票记录"_s
                                                                        : u"新增完税凭证"_s);
    // The busy flags colour the drawn buttons but are no model data, so the view would not repaint
    // for them by itself. The new layout recomputes row heights, which follow the texts.
    list_->viewport()->update();
    list_->doItemsLayout();
}

// Refills the boxes of the current tab, since the options come from the controller and can change
// with each render, and hides those of the other tab.
void AcctInvoiceTaxPage::renderFilters() {
    const bool invoice = controller_->isInvoice();
    for (const AcctLedgerFilterField field : kFilterOrder) {
        QComboBox* box = filterBoxes_[size_t(field)];
        const bool shown = acctLedgerFilterOnTab(field, invoice);
        box->setVisible(shown);
        if (!shown) continue;
        const QString label = acctLedgerFilterLabel(field);
        const std::optional<QString> value = controller_->filter(field);
        // Clearing and adding items moves the current index and emits signals. They are blocked so
        // that filling a box looks like no choice to anyone listening.
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(label + u"：全部"_s);
        int current = 0;
        for (const QString& option : controller_->options(field)) {
            box->addItem(label + u"："_s + acctLedgerFilterOptionText(field, option), option);
            // The item just added is the last one, so its index is the count minus one. With 开票
            // and 收票 as options and 收票 set, the items are 0 for all, 1 and 2, and 2 becomes
            // current. Without a match the index stays at 0.
            if (value && *value == option) current = box->count() - 1;
        }
        box->setCurrentIndex(current);
    }
}

// Translates a row of the sorted list into the controller's entry. A row out of range gives an
// invalid index and so nothing. The entry is returned by value, so a coroutine can keep it while
// the list is reloaded.
std::optional<AcctLedgerEntry> AcctInvoiceTaxPage::entryAtRow(int row) const {
    const QModelIndex index = proxy_->mapToSource(proxy_->index(row, 0));
    if (!index.isValid()) return std::nullopt;
    return controller_->shown()->entryAt(index.row());
}

// One control with two meanings: an entry with an attachment opens the preview, voided or not,
// while a live one without it starts binding.
void AcctInvoiceTaxPage::pressAttachment(int row) {
    const std::optional<AcctLedgerEntry> entry = entryAtRow(row);
    if (!entry) return;
    if (entry->attachmentId) {
        if (AttachmentPages::previewAcctLibraryAttachment)
            spawn(AttachmentPages::previewAcctLibraryAttachment(*entry->attachmentId, this, this), this,
                  [] {});
        return;
    }
    // Checked here as well as in the painting, because this method takes a bare row number and
    // does not depend on what was drawn or clicked.
    if (entry->voided || controller_->isAttaching()) return;
    spawn(bindAttachment(*entry), this, [] {});
}

void AcctInvoiceTaxPage::pressVoid(int row) {
    const std::optional<AcctLedgerEntry> entry = entryAtRow(row);
    // A voided entry cannot be voided again, and only one void runs at a time. voidDocument()
    // repeats the busy test, since it starts as a task of its own.
    if (!entry || entry->voided || controller_->isVoiding()) return;
    spawn(voidDocument(*entry), this, [] {});
}

void AcctInvoiceTaxPage::openAddSheet() {
    spawn(addFromSheet(), this, [] {});
}

// Opens the form directly, without the sheet that addFromSheet() shows first. startImport() below
// is the same shortcut for pictures.
void AcctInvoiceTaxPage::openForm() {
    spawn(add(), this, [] {});
}

void AcctInvoiceTaxPage::startImport() {
    spawn(importFromAlbum(), this, [] {});
}

// Turns a mouse release on the viewport into a press of a drawn button. visualRect() uses viewport
// coordinates, as does the event position, so the rectangles match the painted ones. The event is
// consumed only when a button was hit; the rest goes on to the list.
bool AcctInvoiceTaxPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        if (index.isValid()) {
            const AcctInvoiceTaxPageRowRects r = acctInvoiceTaxPageRectsOf(list_->visualRect(index), index);
            if (r.attachment.contains(pos)) {
                pressAttachment(index.row());
                return true;
            }
            if (r.more.contains(pos)) {
                spawn(showMore(index.row(), r.more), this, [] {});
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the row's menu beside its button. The anchor is taken by value because the rectangle in
// the event filter is gone by the time the menu closes.
QCoro::Task<> AcctInvoiceTaxPage::showMore(int row, QRect anchor) {
    const PageGuard page = guardPage(this);
    if (controller_->isVoiding()) co_return;
    const std::optional<QString> choice = co_await page(showPopupMenu(
        list_->viewport(), anchor,
        {PopupMenuEntry{
            .value = u"void"_s, .label = u"标记为已废弃…"_s, .objectName = u"acct_invoice_void"_s}}));
    if (choice && *choice == u"void") pressVoid(row);
}

// Asks how to add and continues with that way. add() and importFromAlbum() set up their own
// guards, so they are awaited directly.
QCoro::Task<> AcctInvoiceTaxPage::addFromSheet() {
    const PageGuard page = guardPage(this);
    const std::optional<AcctLedgerAddChoice> choice =
        co_await page(showAcctLedgerAddSheet(this, controller_->isInvoice()));
    if (!choice) co_return;
    if (*choice == AcctLedgerAddChoice::manual) {
        co_await add();
    } else {
        co_await importFromAlbum();
    }
}

// Runs one manual entry: the form, then a question if the period is closed, then one if the
// invoice number is known, and only then the save. Refusing either question ends it with nothing
// saved.
QCoro::Task<> AcctInvoiceTaxPage::add() {
    const PageGuard page = guardPage(this);
    // Read once, so the form, the questions and the final message all speak of the same register.
    const bool invoice = controller_->isInvoice();
    const std::optional<AcctLedgerForm> form = co_await page(showAcctLedgerFormDialog(this, this, invoice));
    if (!form) co_return;
    const QString period = acctPeriodOfDate(form->date);
    if (co_await page(controller_->isClosedPeriod(period))) {
        if (!co_await page(confirmAcctRegisterEntry(this, acctClosedPeriodConfirmText(period, invoice))))
            co_return;
    }
    if (invoice) {
        // Brought to the form of the keys in knownInvoiceNos(): a typed number such as " ab12 " is
        // looked up as AB12.
        const QString key = form->no.trimmed().toUpper();
        if (controller_->knownInvoiceNos().contains(key)) {
            // The known value holds the date and the amount joined by a bar, so 2024-03-05|100.00
            // splits into parts 0 and 1. A missing part reads as empty and is shown as a dash.
            // Note that the question takes the amount first.
            const QStringList parts = controller_->knownInvoiceNos().value(key).split(u'|');
            const QString date = parts.value(0).isEmpty() ? u"—"_s : parts.value(0);
            const QString amount = parts.value(1).isEmpty() ? u"—"_s : parts.value(1);
            if (!co_await page(confirmAcctRegisterEntry(this, acctDuplicateInvoiceConfirmText(amount, date))))
                co_return;
        }
    }
    const AcctLedgerChange result = co_await page(controller_->save(*form));
    if (!result.ok) {
        showAppToast(this, result.message);
        co_return;
    }
    showAppToast(this, u"已保存（"_s + (invoice ? u"发票台账"_s : u"完税凭证"_s) + u"："_s +
                           (period.isEmpty() ? form->date.trimmed() : period) + u"）"_s);
}

// Asks for the reason and marks the entry as void. The entry comes by value because the row it was
// read from may move or disappear while the prompt is open.
QCoro::Task<> AcctInvoiceTaxPage::voidDocument(AcctLedgerEntry entry) {
    const PageGuard page = guardPage(this);
    const std::optional<qint64> id = entry.id;
    // An entry without an id cannot be addressed in the register, so it stops before the user is
    // asked for a reason.
    if (!id || controller_->isVoiding()) co_return;
    const std::optional<QString> reason =
        co_await page(promptAcctVoidReason(this, acctLedgerVoidSubject(entry, controller_->isInvoice())));
    if (!reason) co_return;
    const std::optional<AcctLedgerChange> result = co_await page(controller_->voidEntry(*id, *reason));
    // No result ends the action silently, whereas a result that is not ok carries a message to
    // show. Only success goes on to the reload.
    if (!result) co_return;
    if (!result->ok) {
        showAppToast(this, result->message);
        co_return;
    }
    showAppToast(this, u"已标记为已废弃："_s + *reason + u"（不再参与统计）"_s);
    co_await page(controller_->load());
}

// Lets the user choose an attachment and ties it to the entry. Everything that would prevent the
// binding is tested first, so nobody picks a file in vain. The results are handled as in
// voidDocument().
QCoro::Task<> AcctInvoiceTaxPage::bindAttachment(AcctLedgerEntry entry) {
    const PageGuard page = guardPage(this);
    const std::optional<qint64> id = entry.id;
    if (!id || controller_->isAttaching() || !AttachmentPages::pickAcctAttachment) co_return;
    const std::optional<AcctAttachmentPick> pick =
        co_await page(AttachmentPages::pickAcctAttachment(this, this));
    if (!pick) co_return;
    const std::optional<AcctLedgerChange> result =
        co_await page(controller_->bindAttachment(*id, pick->attachmentId));
    if (!result) co_return;
    if (!result->ok) {
        showAppToast(this, result->message);
        co_return;
    }
    showAppToast(this, (pick->fromLibrary ? u"已引用附件："_s : u"已添加附件："_s) + pick->name);
    // Reloads so that the row gets its attachment role and the clip icon replaces the add button.
    co_await page(controller_->load());
}

// True means import anyway; the cancel button stands for filling in the name first and stops the
// import. The flag selects the wording only, telling a name that could not be read from one that
// is not set.
QCoro::Task<bool> AcctInvoiceTaxPage::confirmImportWithoutEntityName(bool readFailed) {
    co_return co_await confirmAcctRegisterEntry(
        this,
        readFailed
            ? u"暂时读不到本账本的个体户名称，识别出的开票方向与往来方可能不准（系统只能按票面线索推测）。可以先到「个人中心 → 服务 → 账本」确认账本信息；也可以仍然导入，并在确认列表里核对方向与往来方。确认仍然导入吗？"_s
            : u"本账本还没有填写个体户名称，识别出的开票方向与往来方可能不准（系统只能按票面线索推测）。建议先到「个人中心 → 服务 → 账本」补充个体户名称后再导入；也可以仍然导入，并在确认列表里核对方向与往来方。确认仍然导入吗？"_s,
        u"先去补充"_s, u"仍然导入"_s);
}

// Shows the busy box while the step runs and returns its result. The step is taken by value: a
// lambda coroutine reads its captures from the lambda object, so that object has to live in this
// frame until the step is done.
QCoro::Task<AcctInvoiceRecognition> AcctInvoiceTaxPage::withImportBusy(
    std::function<QCoro::Task<AcctInvoiceRecognition>()> step) {
    AppDialog* busy = makeAcctInvoiceImportBusyDialog(this);
    // The box may be destroyed together with the page during the wait, so it is closed through a
    // tracked pointer.
    QPointer<AppDialog> guard(busy);
    // A QCoro task starts running when it is called, so the box is opened here, while the task
    // itself completes on closing. Awaiting it at this point would block before the step began.
    QCoro::Task<int> closed = openDialog(busy);
    std::optional<AcctInvoiceRecognition> result;
    std::exception_ptr failure;
    try {
        result = co_await step();
    } catch (...) {
        // C++ allows no co_await inside a catch block, and the closing below has to be awaited.
        // The exception is therefore kept and thrown again once the box is gone.
        failure = std::current_exception();
    }
    // Closed first, whatever the step came to; its closing is awaited.
    if (guard) guard->reject();
    co_await std::move(closed);
    if (failure) std::rethrow_exception(failure);
    // The result is set here, since a step that failed has already left through the rethrow above.
    co_return std::move(*result);
}

// Runs the picture import step by step, and leaving at any question ends it. importing_ spans the
// whole run, while the controller's busy flag is set only for the recognition.
QCoro::Task<> AcctInvoiceTaxPage::importFromAlbum() {
    const PageGuard page = guardPage(this);
    // One import at a time, from the pick to the last save: a second start does nothing.
    if (importing_ || controller_->isImportBusy()) co_return;
    importing_ = true;
    // Releases the lock on every way out, including exceptions and early returns. The tracked
    // pointer is needed because the coroutine can end after the page was destroyed.
    const auto done = qScopeGuard([self = QPointer<AcctInvoiceTaxPage>(this)] {
        if (self) self->importing_ = false;
    });
    // The kind and the path are those of the tab the import began on.
    const AcctInvoiceKind kind = controller_->kind();
    QStringList paths;
    try {
        paths = co_await page(acctInvoicePickFromGallery());
    } catch (const OwnerGone&) {
        // Caught ahead of the general handler: the page is gone, so there is nobody to tell and
        // this is no picking failure to log.
        throw;
    } catch (const std::exception& e) {
        Logger::logError(u"台账凭证选自相册失败"_s,
                         {.error = QString::fromUtf8(e.what()), .logger = log_names::kApp});
        if (page.shown()) showAppToast(this, u"选择图片失败，请检查相册权限后重试"_s);
        co_return;
    }
    if (paths.isEmpty()) co_return;
    if (paths.size() > kAcctInvoiceMaxImages) {
        // Keeps the first pictures in the order they were picked. The message spells the limit out
        // as 9, so it has to be changed together with kAcctInvoiceMaxImages.
        paths = paths.mid(0, kAcctInvoiceMaxImages);
        showAppToast(this, u"一次最多导入 9 张，已取前 9 张"_s);
    }
    const LedgerBusinessInfo info =
        co_await page(fetchLedgerBusinessInfo(controller_->phone(), controller_->ledgerId()));
    if (!info.ok)
        Logger::logWarn(u"读取账本个体户名称失败，本次识图导入按未设置处理："_s + info.message,
                        {.logger = log_names::kApp});
    // A failed read and a blank name both end up as an empty name, and both need the user's
    // consent before recognition starts.
    const QString entityName = info.ok ? info.entityName.trimmed() : QString();
    if (entityName.isEmpty() && !co_await page(confirmImportWithoutEntityName(!info.ok))) co_return;

    controller_->setImportBusy(true);
    const qint64 ledgerId = controller_->ledgerId();
    const QString phone = controller_->phone();
    // The lambda captures copies of the values only, neither the page nor the controller, so the
    // recognition does not depend on either staying alive.
    const AcctInvoiceRecognition recognition =
        co_await withImportBusy([paths, kind, entityName, ledgerId, phone] {
            return acctRecognizeInvoicePictures(paths, kind, entityName, ledgerId, phone);
        });
    // This wait did not go through the page guard, so the page is checked by hand before a member
    // is touched.
    if (!page.shown()) co_return;
    controller_->setImportBusy(false);
    // A message means there is nothing to confirm and ends the import. Skipped pictures are only
    // reported, and the remaining drafts go on to the dialog.
    if (!recognition.message.isEmpty()) {
        showAppToast(this, recognition.message);
        co_return;
    }
    if (recognition.skipped > 0)
        showAppToast(this, u"有 "_s + QString::number(recognition.skipped) +
                               u" 张图片格式不支持（已跳过），可换 jpg / png 格式的图片再导入"_s);
    const std::optional<QList<AcctInvoiceDraft>> confirmed =
        co_await page(showAcctInvoiceImportDialog(this, recognition.drafts, kind));
    if (!confirmed || confirmed->isEmpty()) co_return;
    co_await saveImported(*confirmed, kind);
}

// Saves the confirmed drafts as one batch. The questions about closed periods and known numbers
// come first and cover the whole batch, so refusing one leaves no draft saved.
QCoro::Task<> AcctInvoiceTaxPage::saveImported(QList<AcctInvoiceDraft> drafts, AcctInvoiceKind kind) {
    const PageGuard page = guardPage(this);
    const QStringList closed =
        acctInvoiceClosedPeriods(drafts, co_await page(controller_->closedPeriodsOf(drafts)));
    if (!closed.isEmpty() &&
        !co_await page(confirmAcctRegisterEntry(this, acctInvoiceClosedPeriodsConfirmText(kind, closed))))
        co_return;
    // Only invoices are checked for numbers already in the register; tax payments skip this
    // question.
    if (kind == AcctInvoiceKind::invoice) {
        const QStringList duplicates = acctInvoiceDuplicateNos(drafts, controller_->knownInvoiceNos());
        if (!duplicates.isEmpty() &&
            !co_await page(confirmAcctRegisterEntry(this, acctInvoiceDuplicateNosConfirmText(duplicates))))
            co_return;
    }
    const AcctInvoiceImportOutcome outcome = co_await page(controller_->saveImported(drafts, kind, this));
    // One message sums up the batch, built from the counts of saved and failed drafts and failed
    // pictures with the first failure's text. The reload follows whatever the counts are, since
    // part of the batch may have been saved.
    showAppToast(this, acctInvoiceImportResultText(outcome.picturesFailed, outcome.failed,
                                                   outcome.firstFailure, kind, outcome.saved));
    co_await page(controller_->load());
    // The cached picture copies are removed last, after the save that was given these drafts has
    // finished.
    for (const AcctInvoiceDraft& draft : drafts) co_await acctInvoiceDeleteCachedCopy(draft.imagePath());
}
