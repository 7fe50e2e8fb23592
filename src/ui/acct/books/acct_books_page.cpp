/*
 * Shows a ledger's account book registers one tab at a time and lets the user add entries, log
 * corrections, and open a row's attachment or change history. The controller holds the rows, error
 * and loading state; the list model reads them live and the delegate paints them, so each change
 * signal leads to a full render that resets the model and then puts real widgets on the add row
 * and a failed row. Row buttons are only painted: drawing, tooltips and clicks must all take their
 * rectangles from the same geometry function. Adding and correcting share one dialog loop, which
 * ends when the user cancels, the save succeeds, or the save fails for a reason other than a
 * closed period.
 */
#include "ui/acct/books/acct_books_page.h"

#include "base/clock.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/archives/acct_book_change_log_dialog.h"
#include "ui/acct/books/acct_book_entry_dialog.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/attachment_pages.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using AcctBooksPageRole = AcctBooksPage::Role;

// Used both as the row's top and bottom padding and as the gap between the amount and the right
// edge.
constexpr int kAcctBooksPagePadding = 12;
constexpr int kAcctBooksPageLineGap = 4;
constexpr int kButton = 28;
constexpr int kAcctBooksPageAddRowHeight = 64;
constexpr int kAcctBooksPageMessageHeight = 72;
// The retry button's strip under a failure's line.
constexpr int kAcctBooksPageRetryStrip = 44;

// A button key is one of these prefixes followed by a number, such as account_book_attachment_7
// for attachment 7. The attachment key carries the attachment's id, the other two carry the row's
// id.
const QString kAttachmentKey = u"account_book_attachment_"_s;
const QString kChangesKey = u"account_book_changes_"_s;
const QString kCorrectKey = u"account_book_correct_"_s;

// Whatever matches neither of the first two prefixes counts as a correction, here as in tooltipOf
// and pressRowButton. A new kind of button needs its own branch in all three, besides its key in
// the model's data().
QString acctBooksPageIconOf(const QString& key) {
    if (key.startsWith(kAttachmentKey)) return u"attach_file"_s;
    if (key.startsWith(kChangesKey)) return u"history"_s;
    return u"edit_note"_s;
}

QString tooltipOf(const QString& key) {
    if (key.startsWith(kAttachmentKey)) return u"查看原始凭证附件"_s;
    if (key.startsWith(kChangesKey)) return u"查看变更记录"_s;
    return u"更正登记"_s;
}

// Where the parts of a row lie: the text on the left, then the buttons and the amount.
struct AcctBooksPageRowRects {
    QRect text;
    // In the order of the kButtonsRole keys, so that buttons[n] is the place of key n. Painting
    // and hit testing index both lists together.
    QList<QRect> buttons;
    QRect amount;
};

// Lays the row out from right to left: amount, buttons, then the text in what remains. For a row
// 400 wide at x 0 with two buttons and a short amount, the amount starts at 331, the buttons at
// 269 and 299, and the text runs from 16 with a width of 243.
AcctBooksPageRowRects acctBooksPageRectsOf(const QRect& row, int buttons, const QString& amount) {
    AcctBooksPageRowRects r;
    // Measured in the bold 15 pixel font that paint() sets for the amount; the two must change
    // together. The floor of 56 keeps short amounts in a column of equal width.
    const int amountWidth =
        std::max(56, QFontMetrics(acct_parts::pixelFont(15, true)).horizontalAdvance(amount) + 4);
    r.amount = QRect(row.right() - kAcctBooksPagePadding - amountWidth, row.top(), amountWidth, row.height());
    int right = r.amount.left() - 4;
    // Places the last button first, next to the amount, and prepends each one so the list still
    // reads from left to right.
    for (int n = buttons - 1; n >= 0; --n) {
        r.buttons.prepend(QRect(right - kButton, row.center().y() - kButton / 2, kButton, kButton));
        right -= kButton + 2;
    }
    // The 16 is the left margin and the 8 the gap before the buttons. The floor of 40 keeps the
    // width positive for wrapping when a long amount and the buttons use up a narrow row.
    r.text = QRect(row.left() + 16, row.top() + kAcctBooksPagePadding,
                   std::max(40, right - 8 - row.left() - 16), row.height() - 2 * kAcctBooksPagePadding);
    return r;
}

}  // namespace

// The rows of the selected register, or the one line that stands in their place, then the add row.
class AcctBooksListModel : public QAbstractListModel {
public:
    AcctBooksListModel(AcctBooksController& books, QObject* parent)
        : QAbstractListModel(parent), books_(books) {}

    // The rows stay in the controller and no copy is kept here, so the view learns of a change
    // only through this reset. The reset also makes the view drop its index widgets, which
    // render() then sets anew.
    void reload() {
        beginResetModel();
        endResetModel();
    }
    int dataRows() const { return int(books_.rows().size()); }
    // The index of the add row, which is also the number of rows above it. With 3 records it is 3;
    // with none it is 1, because the message takes row 0.
    int addRow() const { return std::max(dataRows(), 1); }
    // Valid only for indexes below dataRows(); the message row and the add row have no record
    // behind them. The reference points into the controller's rows, so copy the record before
    // anything that may reload them.
    const AcctBookRow& rowAt(int row) const { return books_.rows()[row]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : addRow() + 1;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // Tested before the record lookup, since this index lies past the controller's rows. Other
        // roles get an empty value, which makes the delegate see no message, text or buttons here.
        if (index.row() == addRow()) return role == AcctBooksPageRole::kAddRole ? QVariant(true) : QVariant();
        // Only row 0 can get here when there are no records. It answers the failed and message
        // roles alone: an error gives its own text and the failed flag, otherwise the line says
        // the register is empty.
        if (dataRows() == 0) {
            if (role == AcctBooksPageRole::kFailedRole) return !books_.error().isEmpty();
            if (role != AcctBooksPageRole::kMessageRole) return {};
            return books_.error().isEmpty() ? u"本账册暂无记录"_s : books_.error();
        }
        const AcctBookRow& row = rowAt(index.row());
        switch (role) {
            case Qt::DisplayRole:
                return row.title;
            case AcctBooksPageRole::kLinesRole:
                return row.lines;
            case AcctBooksPageRole::kBadgeRole:
                return row.badge;
            // The buttons depend on the record: an attachment id gives the first, while history
            // needs an id and at least one change, and correction needs an id and the correctable
            // flag. A record with none of these gives an empty list, and its text then reaches
            // almost to the amount.
            case AcctBooksPageRole::kButtonsRole: {
                QStringList keys;
                if (row.attachmentId) keys << kAttachmentKey + QString::number(*row.attachmentId);
                if (row.id && row.changeCount >= 1) keys << kChangesKey + QString::number(*row.id);
                if (row.id && row.correctable) keys << kCorrectKey + QString::number(*row.id);
                return keys;
            }
            case AcctBooksPageRole::kAmountRole:
                return row.amount;
            default:
                return {};
        }
    }

private:
    AcctBooksController& books_;
};

namespace {

// Tells the three kinds of row apart by role: the add flag, then a non-empty message, and
// otherwise a record. sizeHint() and paint() test in the same order and must agree on fonts and
// gaps, or wrapped text is cut off.
class AcctBooksRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Zero for no badge, so the title keeps the full text width; otherwise the text plus 6 pixels
    // of padding on each side.
    static int badgeWidth(const QString& badge) {
        return badge.isEmpty() ? 0 : QFontMetrics(acct_parts::pixelFont(11)).horizontalAdvance(badge) + 12;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(AcctBooksPageRole::kAddRole).toBool())
            return {option.rect.width(), kAcctBooksPageAddRowHeight};
        if (!index.data(AcctBooksPageRole::kMessageRole).toString().isEmpty())
            return {option.rect.width(),
                    kAcctBooksPageMessageHeight +
                        (index.data(AcctBooksPageRole::kFailedRole).toBool() ? kAcctBooksPageRetryStrip : 0)};
        // The height depends on where the text wraps, so it is measured against the viewport's
        // width when the widget is an item view, with 320 as the least. The height of 100 passed
        // below is arbitrary, as only the widths are read from the result.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int rowWidth = std::max(view ? view->viewport()->width() : option.rect.width(), 320);
        const AcctBooksPageRowRects r =
            acctBooksPageRectsOf(QRect(0, 0, rowWidth, 100),
                                 int(index.data(AcctBooksPageRole::kButtonsRole).toStringList().size()),
                                 index.data(AcctBooksPageRole::kAmountRole).toString());
        const int firstWidth =
            r.text.width() - badgeWidth(index.data(AcctBooksPageRole::kBadgeRole).toString());
        int height =
            2 * kAcctBooksPagePadding + acct_parts::wrappedHeight(acct_parts::pixelFont(15), firstWidth,
                                                                  index.data(Qt::DisplayRole).toString());
        for (const QString& line : index.data(AcctBooksPageRole::kLinesRole).toStringList())
            height += kAcctBooksPageLineGap +
                      acct_parts::wrappedHeight(acct_parts::pixelFont(12), r.text.width(), line);
        // The floor leaves room for a button with its padding, 28 + 24 = 52. A title 20 high with
        // no further lines needs 44 and is raised to 52; with two lines of 16 it needs 24 + 20 + 2
        // * (4 + 16) = 84.
        return {option.rect.width(), std::max(height, kButton + 2 * kAcctBooksPagePadding)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The add row is a real widget set by render(), so nothing is painted beneath it.
        // Returning before save() keeps the painter's save and restore calls paired.
        if (index.data(AcctBooksPageRole::kAddRole).toBool()) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(option.rect, Qt::white);
        const QString message = index.data(AcctBooksPageRole::kMessageRole).toString();
        if (!message.isEmpty()) {
            painter->setFont(acct_parts::pixelFont(14));
            painter->setPen(AppColors::kHintGrey);
            // A failure's line leaves its strip at the bottom to the retry button.
            const int strip =
                index.data(AcctBooksPageRole::kFailedRole).toBool() ? kAcctBooksPageRetryStrip : 0;
            painter->drawText(option.rect.adjusted(16, 0, -16, -strip), Qt::AlignCenter | Qt::TextWordWrap,
                              message);
            painter->restore();
            return;
        }
        painter->setPen(AppColors::kCardBorder);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QStringList buttons = index.data(AcctBooksPageRole::kButtonsRole).toStringList();
        const QString amount = index.data(AcctBooksPageRole::kAmountRole).toString();
        const AcctBooksPageRowRects r = acctBooksPageRectsOf(option.rect, int(buttons.size()), amount);
        int x = r.text.left();
        int y = r.text.top();
        const QString badge = index.data(AcctBooksPageRole::kBadgeRole).toString();
        if (!badge.isEmpty()) {
            const QRect pill(x, y + 1, badgeWidth(badge), 18);
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppColors::kHoverTealFill);
            painter->drawRoundedRect(pill, 9, 9);
            painter->setPen(AppColors::kTeal);
            painter->setFont(acct_parts::pixelFont(11));
            painter->drawText(pill, Qt::AlignCenter, badge);
            // The title starts beside the badge and wraps in the narrower space that is left; the
            // detail lines below go back to the full text width.
            x = pill.right() + 6;
        }
        const QString first = index.data(Qt::DisplayRole).toString();
        painter->setFont(acct_parts::pixelFont(15));
        painter->setPen(AppColors::kText);
        const int firstHeight =
            acct_parts::wrappedHeight(acct_parts::pixelFont(15), r.text.right() - x, first);
        painter->drawText(QRect(x, y, r.text.right() - x, firstHeight), Qt::TextWordWrap, first);
        y += firstHeight;
        painter->setFont(acct_parts::pixelFont(12));
        painter->setPen(AppColors::kBlueGrey);
        for (const QString& line : index.data(AcctBooksPageRole::kLinesRole).toStringList()) {
            y += kAcctBooksPageLineGap;
            const int h = acct_parts::wrappedHeight(acct_parts::pixelFont(12), r.text.width(), line);
            painter->drawText(QRect(r.text.left(), y, r.text.width(), h), Qt::TextWordWrap, line);
            y += h;
        }
        for (int n = 0; n < buttons.size(); ++n)
            material_icons::paint(*painter, QRectF(r.buttons[n]).adjusted(4, 4, -4, -4),
                                  acctBooksPageIconOf(buttons[n]), AppColors::kTeal);
        painter->setFont(acct_parts::pixelFont(15, true));
        painter->setPen(AppColors::kText);
        painter->drawText(r.amount, Qt::AlignRight | Qt::AlignVCenter, amount);
        painter->restore();
    }

    // The icons are not widgets and cannot carry tooltips, so the pointer is tested against the
    // painted rectangles. Elsewhere, and on rows without buttons, the default handling applies.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const QStringList buttons = index.data(AcctBooksPageRole::kButtonsRole).toStringList();
        const AcctBooksPageRowRects r = acctBooksPageRectsOf(
            option.rect, int(buttons.size()), index.data(AcctBooksPageRole::kAmountRole).toString());
        for (int n = 0; n < buttons.size(); ++n) {
            if (r.buttons[n].contains(event->pos())) {
                QToolTip::showText(event->globalPos(), tooltipOf(buttons[n]), view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

}  // namespace

AcctBooksPage::AcctBooksPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent)
    : QWidget(parent),
      books_(new AcctBooksController(std::move(phone), ledgerId, std::move(bookType), this)) {
    setObjectName(u"acctBooksPage"_s);
    const bool basic = books_->isBasic();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(basic ? u"第三档账册（未达建账标准）"_s : u"简易账账册"_s));

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"account_book_tabs"_s);
    tabs_->setUsesScrollButtons(true);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // The tab index is what select() receives, so tabs must keep the order of registers(). They
    // are added before currentChanged is connected, because adding the first tab already emits
    // that signal and would start a selection during construction.
    for (const QString& name : books_->registers()) tabs_->addTab(name);
    layout->addWidget(tabs_);

    auto* guide =
        basic
            ? new AcctGuideCard(
                  u"这是给“规模较小、暂不需要建账”的账册"_s,
                  u"如果你还没有达到建账标准（需经县以上税务机关批准），可以三选一或组合使用：① 收支凭证粘贴簿——把每笔收支的凭证贴好；② 进货销货登记簿——把进货、销货逐笔登记；③ 税控装置记录——使用税控收款机，其完整书面记录可视同经营收入账。\n本页数据由两部分组成：① **记账流水自动登记**（每条记录的来源标为「来源：记账流水」，记账页 / 悬浮球 / AI 记账产生的收支会自动落到「收支凭证粘贴簿」，截图附件一并带过来，只读）；② **手工登记**（流水未覆盖的业务，来源标为「来源：手工登记」）。登记有误时用行末的「更正登记」：系统**保留原记录、另存一条更正记录**，不修改也不删除，保证账册按发生时间顺序可追溯。"_s,
                  u"《个体工商户建账管理暂行办法》第六条、第十三条"_s)
            : new AcctGuideCard(
                  u"简易账需要维护这五本账册"_s,
                  u"简易账不是“随便记记”：法规要求单独维护经营收入、经营费用、商品购进、库存盘点和利润表五本账册，报税时按“应税所得表”汇总即可。\n本页数据由两部分组成：① **已记账凭证自动汇总**（带「凭证汇总」标记，按凭证的科目归入对应账册，与凭证、报表口径一致，只读）；② **手工登记**（凭证未覆盖的业务，如期初库存、盘盈盘亏；盘点表按实际盘点结果手工登记）。"_s,
                  u"《个体工商户建账管理暂行办法》第九条"_s);
    guide->setObjectName(u"account_book_guide"_s);
    auto* guideHolder = new QWidget(this);
    auto* guideLayout = new QVBoxLayout(guideHolder);
    guideLayout->setContentsMargins(12, 8, 12, 4);
    guideLayout->addWidget(guide);
    layout->addWidget(guideHolder);

    model_ = new AcctBooksListModel(*books_, this);
    list_ = new QListView(this);
    list_->setObjectName(u"account_book_list"_s);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setModel(model_);
    list_->setItemDelegate(new AcctBooksRowDelegate(list_));
    // Lays the rows out again when the list is resized, since a new width changes where the text
    // wraps and so the row heights.
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    // Mouse events of an item view arrive at its viewport, not at the list itself, so the filter
    // has to sit there for the painted buttons to react.
    list_->viewport()->installEventFilter(this);
    // An empty or refused register says so in the list, above its add row.
    state_ = new LoadStateStack(list_, {.retryText = QString()});
    state_->setObjectName(u"account_book_state"_s);
    layout->addWidget(state_, 1);

    totals_ = new QLabel(this);
    totals_->setObjectName(u"account_book_totals"_s);
    totals_->setTextFormat(Qt::PlainText);
    totals_->setWordWrap(true);
    layout->addWidget(totals_);

    // Connected before the load below is started, so that its changes reach render().
    connect(books_, &AcctBooksController::changed, this, &AcctBooksPage::render);
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { spawn(books_->select(index), this, [] {}); });
    spawn(AcctGuide::load(), u"账册"_s);
    render();
    spawn(books_->load(), this, [] {});
}

AcctBooksPage::~AcctBooksPage() = default;

// Rebuilds the whole list from the controller's present state. The model reset must come first: it
// discards the old index widgets and settles the row numbers that the new widgets are attached to.
void AcctBooksPage::render() {
    model_->reload();
    const bool loading = books_->isLoading();
    state_->showFor(loading, QString(), true);
    if (!loading) {
        const QModelIndex add = model_->index(model_->addRow());
        auto* addRow = new AcctListAddRow(
            u"新增"_s + books_->currentBook() + u"记录"_s, [this] { openAdd(); }, QString(), 12);
        addRow->setObjectName(u"account_book_add"_s);
        // The view takes ownership of the widget and deletes it at the next reset, so no pointer
        // to it is kept. The same goes for the retry strip.
        list_->setIndexWidget(add, addRow);
        // A register that could not be read can be asked for again where its line says so.
        if (model_->dataRows() == 0 && !books_->error().isEmpty()) {
            auto* strip = new QWidget();
            // The strip covers the whole row, including the message the delegate paints, so its
            // own background must stay clear. The stretch pushes the button down into the 44
            // pixels that sizeHint() adds for a failure, out of 116 in all.
            strip->setAttribute(Qt::WA_TranslucentBackground);
            auto* column = new QVBoxLayout(strip);
            column->setContentsMargins(0, 0, 0, 10);
            column->addStretch(1);
            auto* retry = new QPushButton(u"重试"_s, strip);
            retry->setObjectName(u"account_book_retry"_s);
            retry->setCursor(Qt::PointingHandCursor);
            column->addWidget(retry, 0, Qt::AlignHCenter);
            connect(retry, &QPushButton::clicked, this, [this] { spawn(books_->load(), this, [] {}); });
            list_->setIndexWidget(model_->index(0), strip);
        }
    }
    const QString& totals = books_->totalsText();
    totals_->setText(totals);
    // Hidden while loading and for a register without rows, even if the controller has a totals
    // text.
    totals_->setVisible(!loading && !books_->rows().isEmpty() && !totals.isEmpty());
}

// Null unless the list shows a failure, as only then does row 0 carry the strip. The button is
// replaced by each render(), so look it up again rather than keep it.
QPushButton* AcctBooksPage::retryButton() const {
    QWidget* strip = model_->dataRows() == 0 ? list_->indexWidget(model_->index(0)) : nullptr;
    return strip ? strip->findChild<QPushButton*>(u"account_book_retry"_s) : nullptr;
}

void AcctBooksPage::openAdd() {
    spawn(add(), this, [] {});
}

void AcctBooksPage::pressRowButton(int row, const QString& key) {
    if (row < 0 || row >= model_->dataRows()) return;
    // A copy, so that the record does not depend on the controller's rows once a coroutine has
    // been started.
    const AcctBookRow target = model_->rowAt(row);
    // Acts only on a key the row offers at this moment. This also guarantees that attachmentId is
    // set before it is dereferenced below.
    if (!model_->index(row).data(Role::kButtonsRole).toStringList().contains(key)) return;
    if (key.startsWith(kAttachmentKey)) {
        // The preview is a replaceable function that may be unset; the press then does nothing.
        if (AttachmentPages::previewAcctLibraryAttachment)
            spawn(AttachmentPages::previewAcctLibraryAttachment(*target.attachmentId, this, this), this,
                  [] {});
    } else if (key.startsWith(kChangesKey)) {
        spawn(showAcctBookChangeLogDialog(this, books_->ledgerId(), books_->phone(),
                                          books_->changeLogTarget(row)),
              this, [] {});
    } else {
        spawn(correct(target), this, [] {});
    }
}

// Turns a mouse release on a painted button into pressRowButton() and consumes the event. The
// message and add rows are left out by the row check, and everything else goes on to the default
// handling.
bool AcctBooksPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        if (index.isValid() && index.row() < model_->dataRows()) {
            const QStringList buttons = index.data(Role::kButtonsRole).toStringList();
            // visualRect() gives the row in viewport coordinates, as does the event position, so
            // scrolling needs no correction here.
            const AcctBooksPageRowRects r = acctBooksPageRectsOf(
                list_->visualRect(index), int(buttons.size()), index.data(Role::kAmountRole).toString());
            for (int n = 0; n < buttons.size(); ++n) {
                if (r.buttons[n].contains(pos)) {
                    pressRowButton(index.row(), buttons[n]);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> AcctBooksPage::add() {
    const PageGuard page = guardPage(this);
    AcctBookEntryStart start;
    start.book = books_->currentBook();
    start.basic = books_->isBasic();
    start.date = Clock::instance().now().date().toString(u"yyyy-MM-dd"_s);
    co_await page(enter(std::move(start), std::nullopt, u"已保存"_s));
}

// Opens the form filled with the row's own texts and passes its id along, which is how save() can
// tell a correction from a new entry. The row is taken by value because the coroutine keeps using
// it after its caller has returned.
QCoro::Task<> AcctBooksPage::correct(AcctBookRow row) {
    const PageGuard page = guardPage(this);
    const std::optional<qint64> id = row.id;
    if (!id) co_return;
    AcctBookEntryStart start;
    start.book = books_->currentBook();
    start.correction = true;
    start.basic = books_->isBasic();
    const AcctBookRowTexts& texts = row.start;
    start.date = texts.date;
    start.summary = texts.summary;
    start.amount = texts.amount;
    start.direction = texts.direction;
    co_await page(enter(std::move(start), id, u"已新增更正登记（原记录保留）"_s));
}

// Shared by add() and correct(): correctOf is empty for a new entry, and saved is the toast shown
// on success. The start of the books is fetched once, before the form first opens, and kept for
// each reopening.
QCoro::Task<> AcctBooksPage::enter(AcctBookEntryStart start, std::optional<qint64> correctOf, QString saved) {
    const PageGuard page = guardPage(this);
    start.booksStart = co_await page(books_->booksStart());
    for (;;) {
        const std::optional<AcctBookEntry> entry = co_await page(showAcctBookEntryDialog(this, this, start));
        // Cancelling the form, also after a refusal, ends here without saving and without a toast.
        if (!entry) co_return;
        const AcctBookOutcome result = co_await page(books_->save(*entry, correctOf));
        // A date the service refuses (a closed month, a day before the books start): the form comes
        // back as typed, the refusal under its date.
        if (!result.success && result.code == codes::kPeriodClosed) {
            // Only what the user can have typed is carried over; the book, the correction flag and
            // the start of the books stay in start. That is why start is passed to the dialog
            // without being moved.
            start.date = entry->date;
            start.summary = entry->summary;
            start.amount = entry->amount.toDecimalText();
            start.direction = entry->direction;
            start.dateError = result.message;
            continue;
        }
        // Any other failure also ends the loop: its message is shown as a toast and the form does
        // not come back.
        showAppToast(this, result.success ? saved : result.message);
        co_return;
    }
}
