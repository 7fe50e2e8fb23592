/*
 * Shows the four account books as tabs over one shared period choice. User choices go to
 * AcctBookQueryController, whose changed signal leads back to render(), which redraws the tabs,
 * selectors and pages from the controller's state. Book rows pass through AcctBookRowsModel to
 * AcctBookRowDelegate, which measures and paints them, while the trial balance has a table of its
 * own. Per-book widgets sit in arrays indexed by the numeric value of AcctBookType, and
 * shownGeneration_ remembers which answer each page has laid out.
 */
#include "ui/acct/books/acct_book_query_page.h"

#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "platform/clipboard.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/books/acct_trial_balance_table.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/sliding_stack.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace text = acct_book_text;

namespace {

using AcctBookQueryPageRole = AcctBookQueryPage::Role;

// Used by both sizeHint() and paint(); a row's measured height fits its drawing only while the two
// share these distances.
constexpr int kAcctBookQueryPagePadding = 12;
constexpr int kAcctBookQueryPageLineGap = 3;
constexpr int kTrailingGap = 12;
const QColor kNoteBlueGrey = AppColors::kBlueGrey;
const QColor kSubLineGrey = AppColors::kRecordLightGrey;

// The order must match the enum's numeric values: the pages are added to books_ in this order, but
// render() slides to int(current).
constexpr AcctBookType kBooks[] = {AcctBookType::general, AcctBookType::detail, AcctBookType::journal,
                                   AcctBookType::trial};

// Packs one line under a row's title into a map, since a model role can only hand out a QVariant.
// The delegate reads these keys by name in both sizeHint() and paint(), so a renamed key must
// change in all three places. `right` is an optional text set against the right edge of the same
// line.
QVariantMap acctBookQueryPageLine(const QString& content, int size, const QColor& color, bool bold = false,
                                  const QString& right = {}, const QColor& rightColor = {},
                                  bool rightBold = false) {
    return {{u"text"_s, content},       {u"size"_s, size},   {u"color"_s, color},
            {u"bold"_s, bold},          {u"right"_s, right}, {u"rightColor"_s, rightColor},
            {u"rightBold"_s, rightBold}};
}

}  // namespace

// The rows of one book tab: each row's title, its grey lines and the balance at the right end.
class AcctBookRowsModel : public QAbstractListModel {
public:
    AcctBookRowsModel(AcctBookType book, QObject* parent) : QAbstractListModel(parent), book_(book) {}

    // A reset makes the view drop its layout and measure the rows again, which is why renderPage()
    // calls this once per answer and not on each repaint.
    void setRows(QList<text::BookLine> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat, so a valid parent has no children.
        return parent.isValid() ? 0 : int(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const text::BookLine& row = rows_[index.row()];
        const bool general = book_ == AcctBookType::general;
        switch (role) {
            case Qt::DisplayRole:
                return row.title;
            // Builds the lines in the order they are painted: title extras, period amounts, normal
            // side, sub lines and last the reversal mark.
            case AcctBookQueryPageRole::kLinesRole: {
                QVariantList lines;
                for (const QString& extra : row.titleExtras)
                    lines << acctBookQueryPageLine(extra, 12, AppColors::kMutedText);
                lines << acctBookQueryPageLine(u"本期发生额：借 "_s + row.debit + u" 贷 "_s + row.credit, 13,
                                               AppColors::kText);
                const QString normalText =
                    row.normalSide.isEmpty() ? QString() : u"正常余额方向："_s + row.normalSide;
                // The general ledger carries its balance at the right of this line, so the line is
                // added even when the normal side is empty. A balance on the opposite side turns
                // red and bold. The other books leave out an empty line because their balance
                // comes through kTrailingRole.
                if (general) {
                    const bool opposite = row.balanceOpposite;
                    lines << acctBookQueryPageLine(normalText, 13, AppColors::kMutedText, false, row.balance,
                                                   opposite ? AppColors::kError : AppColors::kText, opposite);
                } else if (!normalText.isEmpty()) {
                    lines << acctBookQueryPageLine(normalText, 13, AppColors::kMutedText);
                }
                for (const QString& sub : row.subLines) lines << acctBookQueryPageLine(sub, 12, kSubLineGrey);
                if (row.reversal)
                    lines << acctBookQueryPageLine(
                        row.reversal->text, 12, row.reversal->red ? AppColors::kError : kNoteBlueGrey, true);
                return lines;
            }
            // Empty for the general ledger, whose balance already stands in its lines; otherwise
            // it would be drawn twice.
            case AcctBookQueryPageRole::kTrailingRole:
                return general ? QString() : row.balance;
            default:
                return {};
        }
    }

private:
    AcctBookType book_;
    QList<text::BookLine> rows_;
};

namespace {

// Draws a row as a bold title, its wrapped lines and an optional balance centred at the right.
// sizeHint() and paint() walk the same data in the same order, so a change of font, gap or width
// in one needs its match in the other, or text is cut off or leaves a gap.
class AcctBookRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width kept free at the right for the trailing balance, measured in the font paint() draws it
    // with. A balance 60 pixels wide reserves 60 + 12 = 72; without a balance the text gets the
    // full width.
    static int trailingWidth(const QModelIndex& index) {
        const QString trailing = index.data(AcctBookQueryPageRole::kTrailingRole).toString();
        return trailing.isEmpty()
                   ? 0
                   : QFontMetrics(acct_parts::pixelFont(14, true)).horizontalAdvance(trailing) + kTrailingGap;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Wrapping depends on the width the row will really get, so the viewport is asked first
        // and the option's rectangle is only the fallback. The floor of 280 keeps the text width
        // from collapsing in a very narrow view.
        const int rowWidth = std::max(view ? view->viewport()->width() : option.rect.width(), 280);
        const int width = rowWidth - 2 * kAcctBookQueryPagePadding - trailingWidth(index);
        // Top and bottom padding plus the title, then each line adds its gap and its wrapped
        // height. With a title of 20 and two lines of 16 the row is 24 + 20 + 2 * (3 + 16) = 82
        // high.
        int height =
            2 * kAcctBookQueryPagePadding + acct_parts::wrappedHeight(acct_parts::pixelFont(15, true), width,
                                                                      index.data(Qt::DisplayRole).toString());
        for (const QVariant& value : index.data(AcctBookQueryPageRole::kLinesRole).toList()) {
            const QVariantMap l = value.toMap();
            const QString right = l[u"right"_s].toString();
            const int rightWidth =
                right.isEmpty()
                    ? 0
                    : QFontMetrics(acct_parts::pixelFont(13, true)).horizontalAdvance(right) + kTrailingGap;
            // An empty text is measured as a blank, so a line that only carries a right-hand
            // balance still takes up one line of height.
            const QString content = l[u"text"_s].toString();
            height +=
                kAcctBookQueryPageLineGap +
                std::max(acct_parts::wrappedHeight(acct_parts::pixelFont(l[u"size"_s].toInt()),
                                                   width - rightWidth, content.isEmpty() ? u" "_s : content),
                         0);
        }
        return {rowWidth, height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view uses one painter for its rows, so the pen and font changed here must be
        // restored at the end.
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        painter->setPen(AppColors::kRecordDivider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const int trailing = trailingWidth(index);
        // The same width as in sizeHint(): a row 360 wide with 72 reserved leaves 360 - 24 - 72 =
        // 264 for the text.
        const QRect area =
            option.rect.adjusted(kAcctBookQueryPagePadding, kAcctBookQueryPagePadding,
                                 -kAcctBookQueryPagePadding - trailing, -kAcctBookQueryPagePadding);
        int y = area.top();
        const QString title = index.data(Qt::DisplayRole).toString();
        painter->setFont(acct_parts::pixelFont(15, true));
        painter->setPen(AppColors::kText);
        int h = acct_parts::wrappedHeight(acct_parts::pixelFont(15, true), area.width(), title);
        painter->drawText(QRect(area.left(), y, area.width(), h), Qt::TextWordWrap, title);
        y += h;
        for (const QVariant& value : index.data(AcctBookQueryPageRole::kLinesRole).toList()) {
            const QVariantMap l = value.toMap();
            const QString right = l[u"right"_s].toString();
            const QFont rightFont = acct_parts::pixelFont(13, l[u"rightBold"_s].toBool());
            const int rightWidth =
                right.isEmpty() ? 0 : QFontMetrics(rightFont).horizontalAdvance(right) + kTrailingGap;
            const QFont font = acct_parts::pixelFont(l[u"size"_s].toInt(), l[u"bold"_s].toBool());
            const QString content = l[u"text"_s].toString();
            y += kAcctBookQueryPageLineGap;
            h = acct_parts::wrappedHeight(font, area.width() - rightWidth,
                                          content.isEmpty() ? u" "_s : content);
            painter->setFont(font);
            painter->setPen(l[u"color"_s].value<QColor>());
            // The text stops short of the right-hand part, while that part is aligned within the
            // full area below, so the two share a line without overlapping.
            painter->drawText(QRect(area.left(), y, area.width() - rightWidth, h), Qt::TextWordWrap, content);
            if (!right.isEmpty()) {
                painter->setFont(rightFont);
                painter->setPen(l[u"rightColor"_s].value<QColor>());
                painter->drawText(QRect(area.left(), y, area.width(), h), Qt::AlignRight | Qt::AlignTop,
                                  right);
            }
            y += h;
        }
        const QString balance = index.data(AcctBookQueryPageRole::kTrailingRole).toString();
        if (!balance.isEmpty()) {
            painter->setFont(acct_parts::pixelFont(14, true));
            painter->setPen(AppColors::kText);
            // Uses the whole row rectangle, not the text area, so the balance is centred on the
            // row's height and lies in the strip that trailingWidth() kept free.
            painter->drawText(option.rect.adjusted(0, 0, -kAcctBookQueryPagePadding, 0),
                              Qt::AlignRight | Qt::AlignVCenter, balance);
        }
        painter->restore();
    }
};

QListView* bookList(QAbstractItemModel* model, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(new AcctBookRowDelegate(list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the view is resized; their heights depend on the width at which
    // the text wraps.
    list->setResizeMode(QListView::Adjust);
    // Rows differ in their number of lines, so the view must not apply the first row's size to the
    // others.
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

// Qt::UserRole already holds the subject code given to addItem(), so the long text needs a role of
// its own.
constexpr int kOpenListTextRole = Qt::UserRole + 1;

// An entry of the open journal list: its long text on one line, cut with an ellipsis.
class OpenListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills in the display text, which is the short closed name, so the long text
    // has to be set after it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = index.data(kOpenListTextRole).toString();
        option->textElideMode = Qt::ElideRight;
        option->features &= ~QStyleOptionViewItem::WrapText;
    }
};

// The open list of the journal subject selector reads in full (320 wide); the closed selector
// shows the short name.
class JournalBox : public QComboBox {
public:
    explicit JournalBox(QWidget* parent) : QComboBox(parent) {
        view()->setItemDelegate(new OpenListDelegate(view()));
    }
    void showPopup() override {
        // Equal bounds pin the list to one width whatever the entries or the closed box measure.
        // They are set before the base call, which sizes the popup.
        view()->setMinimumWidth(320);
        view()->setMaximumWidth(320);
        QComboBox::showPopup();
    }
};

}  // namespace

// Builds the widgets first, connects them, then renders once and opens the query. render() touches
// nearly every member, so it cannot run earlier, and changed must be connected before open() so
// that no signal from it is missed.
AcctBookQueryPage::AcctBookQueryPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent), query_(new AcctBookQueryController(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctBookQueryPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(u"账簿查询"_s);
    setStyleProperty(bar, "tone", u"teal"_s);
    layout->addWidget(bar);

    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(u"bookTabRow"_s);
    tabRow->setAttribute(Qt::WA_StyledBackground);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(8, 0, 8, 0);
    tabLayout->setSpacing(0);
    for (AcctBookType book : kBooks) {
        const int index = int(book);
        auto* tab = new QPushButton(acctBookTabLabel(book), tabRow);
        tab->setObjectName(u"book_tab_"_s + QString::number(index));
        tab->setCheckable(true);
        tab->setAccessibleName(acctBookTabLabel(book));
        tab->setCursor(Qt::PointingHandCursor);
        // Stretch follows the label's length, so a label of four characters gets twice the share
        // of one with two.
        tabLayout->addWidget(tab, int(acctBookTabLabel(book).size()));
        // A click toggles a checkable button by itself, so tapping the current tab would uncheck
        // it. The explicit render() sets the checked states back from the controller even if
        // setType() reports no change.
        connect(tab, &QPushButton::clicked, this, [this, book] {
            query_->setType(book);
            render();
        });
        tabs_[size_t(index)] = tab;
    }
    layout->addWidget(tabRow);

    auto* column = new QWidget();
    column->setObjectName(u"bookQueryColumn"_s);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(12, 10, 12, 8);
    body->setSpacing(8);

    header_ = new QLabel(column);
    header_->setObjectName(u"book_header"_s);
    header_->setTextFormat(Qt::PlainText);
    header_->setWordWrap(true);
    body->addWidget(header_);

    trialGuide_ = new AcctGuideCard(
        u"借和贷是什么？"_s,
        u"借/贷只是记账方向：资产、成本、费用记借方；负债、权益、收入记贷方。试算平衡就是检查「借方余额合计 = 贷方余额合计」，两边不等说明有科目挂错方向或漏记。"_s,
        u"《个体工商户会计制度（试行）》总则（五）借贷记帐法"_s, u"debit_credit_hint"_s, column);
    body->addWidget(trialGuide_);

    // Created outside any layout; placeCopyButton() puts it into the period row or the journal row
    // during render().
    copy_ = new QToolButton(column);
    copy_->setObjectName(u"copy_book_current"_s);
    copy_->setToolTip(u"复制本表数据"_s);
    copy_->setAccessibleName(u"复制本表数据"_s);
    copy_->setIcon(material_icons::icon("content_copy", AppColors::kTeal));
    copy_->setIconSize({20, 20});
    copy_->setAutoRaise(true);
    copy_->setCursor(Qt::PointingHandCursor);
    connect(copy_, &QToolButton::clicked, this, &AcctBookQueryPage::copyCurrentBook);

    periodRow_ = new QWidget(column);
    auto* periodLayout = new QHBoxLayout(periodRow_);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    year_ = new QComboBox(periodRow_);
    year_->setObjectName(u"book_year"_s);
    for (int y : query_->years()) year_->addItem(QString::number(y) + u" 年"_s, y);
    month_ = new QComboBox(periodRow_);
    month_->setObjectName(u"book_month"_s);
    // The null data at index 0 means the whole year and becomes nullopt when chosen. It also makes
    // each month's index equal to its number.
    month_->addItem(u"全年"_s, QVariant());
    for (int m = 1; m <= 12; ++m) month_->addItem(QString::number(m) + u" 月"_s, m);
    periodLayout->addWidget(year_);
    periodLayout->addWidget(month_);
    periodLayout->addStretch(1);
    body->addWidget(periodRow_);

    journalRow_ = new QWidget(column);
    auto* journalLayout = new QHBoxLayout(journalRow_);
    journalLayout->setContentsMargins(0, 0, 0, 0);
    journal_ = new JournalBox(journalRow_);
    journal_->setObjectName(u"book_journal_subject"_s);
    // Sizes the closed box by a minimum number of characters, so long subject names do not widen
    // the page.
    journal_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    journal_->setMinimumContentsLength(8);
    journalLayout->addWidget(journal_, 1);
    body->addWidget(journalRow_);

    books_ = new SlidingStack(column);
    for (AcctBookType book : kBooks) {
        const size_t i = size_t(book);
        const QString key = QString::number(i);
        models_[i] = new AcctBookRowsModel(book, this);
        QWidget* content = nullptr;
        if (book == AcctBookType::trial) {
            trialTable_ = new AcctTrialBalanceTable();
            trialTable_->setObjectName(u"book_trial_table"_s);
            content = trialTable_;
        } else if (book == AcctBookType::detail) {
            // The detail book keeps its subject selector above a small stack of its own, index 0
            // for the list and 1 for the message, so that an empty subject can still be swapped
            // for another.
            content = new QWidget();
            auto* detailLayout = new QVBoxLayout(content);
            detailLayout->setContentsMargins(0, 0, 0, 0);
            detailLayout->setSpacing(6);
            detailSubject_ = new QComboBox(content);
            detailSubject_->setObjectName(u"book_detail_subject"_s);
            detailSubject_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            detailLayout->addWidget(detailSubject_);
            detailStack_ = new QStackedWidget(content);
            lists_[i] = bookList(models_[i], detailStack_);
            lists_[i]->setObjectName(u"book_list_1"_s);
            detailEmpty_ = new QLabel(detailStack_);
            detailEmpty_->setObjectName(u"book_detail_empty"_s);
            detailEmpty_->setAlignment(Qt::AlignCenter);
            detailEmpty_->setWordWrap(true);
            detailEmpty_->setTextFormat(Qt::PlainText);
            detailStack_->addWidget(lists_[i]);
            detailStack_->addWidget(detailEmpty_);
            detailLayout->addWidget(detailStack_, 1);
            // The first entry has null data and asks for all subjects; the others pass their code.
            connect(detailSubject_, &QComboBox::activated, this, [this](int index) {
                const QVariant code = detailSubject_->itemData(index);
                query_->setDetailCode(code.isNull() ? std::nullopt : std::optional<QString>(code.toString()));
            });
        } else {
            // Left without a parent here, as the list is handed to the LoadStateStack below as its
            // content.
            lists_[i] = bookList(models_[i], nullptr);
            lists_[i]->setObjectName(u"book_list_"_s + key);
            content = lists_[i];
        }
        states_[i] = new LoadStateStack(content,
                                        {.emptyText = u"本期暂无账簿数据"_s,
                                         .failedKey = u"book_failed_"_s + key,
                                         .retryKey = u"book_retry_"_s + key,
                                         .emptyKey = u"book_message_"_s + key},
                                        books_);
        books_->addWidget(states_[i]);
        connect(states_[i], &LoadStateStack::retryRequested, query_, &AcctBookQueryController::retry);
    }
    body->addWidget(books_, 1);
    layout->addWidget(new AdaptiveBodyHeight(480, column, this), 1);

    // The selectors listen to activated, which Qt emits for a user's choice and not for
    // setCurrentIndex(). render() can therefore set them without sending a new query.
    connect(year_, &QComboBox::activated, this,
            [this](int index) { query_->setYear(year_->itemData(index).toInt()); });
    connect(month_, &QComboBox::activated, this, [this](int index) {
        const QVariant month = month_->itemData(index);
        query_->setMonth(month.isNull() ? std::nullopt : std::optional<int>(month.toInt()));
    });
    connect(journal_, &QComboBox::activated, this,
            [this](int index) { query_->setJournalCode(journal_->itemData(index).toString()); });
    connect(query_, &AcctBookQueryController::changed, this, &AcctBookQueryPage::render);
    spawn(AcctGuide::load(), u"账簿查询"_s);
    render();
    query_->open();
}

AcctBookQueryPage::~AcctBookQueryPage() = default;

// The widget that stands for the book's present state: the message label when it is empty or
// failed, the content when there is some, and whatever the stack shows while loading.
QWidget* AcctBookQueryPage::shownContent(AcctBookType book) const {
    const LoadStateStack* state = states_[size_t(book)];
    switch (state->state()) {
        case LoadStateStack::State::empty:
        case LoadStateStack::State::failed:
            return messageOf(book);
        case LoadStateStack::State::content:
            return state->content();
        case LoadStateStack::State::loading:
            break;
    }
    return state->currentWidget();
}

// Any state other than failed gives the empty label, including loading and content, so callers
// should look at the state first.
QLabel* AcctBookQueryPage::messageOf(AcctBookType book) const {
    const LoadStateStack* state = states_[size_t(book)];
    return state->state() == LoadStateStack::State::failed ? state->failedLabel() : state->emptyLabel();
}

QPushButton* AcctBookQueryPage::retryOf(AcctBookType book) const {
    return states_[size_t(book)]->retryButton();
}

// Brings the whole page in line with the controller and can be called at any time. The flag turns
// away a nested call, should an update made here lead back to render().
void AcctBookQueryPage::render() {
    if (rendering_) return;
    rendering_ = true;
    const AcctBookType current = query_->currentType();
    for (AcctBookType book : kBooks) {
        QPushButton* tab = tabs_[size_t(book)];
        tab->setChecked(book == current);
        tab->setAccessibleDescription(book == current ? u"已选中"_s : QString());
    }
    header_->setText(query_->headerText());
    if (current == AcctBookType::trial) {
        trialGuide_->refresh();
    } else {
        trialGuide_->hide();
    }
    year_->setCurrentIndex(year_->findData(query_->year()));
    // Without a month the choice is index 0, 全年; month 3 is found at index 3.
    month_->setCurrentIndex(query_->month() ? month_->findData(*query_->month()) : 0);

    const QList<text::JournalEntry>& entries = query_->journalEntries();
    // The entries are refilled only when they differ from those last shown, so ordinary repaints
    // leave the selector's items alone.
    if (entries != shownJournal_) {
        shownJournal_ = entries;
        journal_->clear();
        for (const text::JournalEntry& entry : entries) {
            journal_->addItem(entry.closedText, entry.code);
            journal_->setItemData(journal_->count() - 1, entry.openText, kOpenListTextRole);
        }
    }
    // Runs after a possible refill, because filling an emptied combo box selects its first entry.
    // A code not in the list gives -1, which leaves the box without a selection.
    if (query_->journalCode()) journal_->setCurrentIndex(journal_->findData(*query_->journalCode()));
    const bool journalTab = current == AcctBookType::journal;
    // An empty selector offers nothing to choose, so its row is hidden; placeCopyButton() hides
    // the button in the same case.
    journalRow_->setVisible(journalTab && !entries.isEmpty());
    placeCopyButton();

    // A tap on a tab selects it at once; its book slides into view.
    books_->slideTo(int(current));
    for (AcctBookType book : kBooks) renderPage(book);
    rendering_ = false;
}

// One button serves all the books: it sits at the end of the journal row on the journal tab and of
// the period row on the others.
void AcctBookQueryPage::placeCopyButton() {
    const bool journalTab = query_->currentType() == AcctBookType::journal;
    QWidget* row = journalTab ? journalRow_ : periodRow_;
    // Moved only when its row changes. Reparenting takes the button out of the old row's layout
    // and hides it, so it has to be added to the new layout and the visibility set afterwards.
    if (copy_->parentWidget() != row) {
        copy_->setParent(row);
        static_cast<QHBoxLayout*>(row->layout())->addWidget(copy_);
    }
    copy_->setVisible(!journalTab || !query_->journalEntries().isEmpty());
}

// Shows one book as loading, failed, empty or filled. render() calls it for each book, not just
// the visible one, so a page is up to date before it slides in.
void AcctBookQueryPage::renderPage(AcctBookType book) {
    const size_t i = size_t(book);
    const AcctBookQueryController::Page& page = query_->page(book);
    LoadStateStack* state = states_[i];
    if (page.loading) {
        state->showLoading();
        // Forgets what was laid out, because the loading view has replaced it. Otherwise an answer
        // returning with the same generation would be skipped and the page would stay on loading.
        shownGeneration_[i] = 0;
        return;
    }
    // Each answer is laid out once, so a repaint keeps the list where the user scrolled it.
    if (page.answered && page.generation == shownGeneration_[i]) return;
    // Noted before the outcome is looked at, so an answered failure is also laid out just once.
    shownGeneration_[i] = page.generation;
    // What kept the book from coming reads in its place (the service's own words where it gave
    // them), with a way to ask again.
    if (!page.answered || !page.error.isEmpty()) {
        state->showFailed(page.answered ? page.error : u"加载失败"_s);
        return;
    }
    if (book == AcctBookType::detail) {
        renderDetailSelector(page.detailOptions);
        models_[i]->setRows(page.lines);
        // With a subject chosen the message speaks of that subject, otherwise of the period as a
        // whole.
        detailEmpty_->setText(query_->detailCode() ? u"本月该科目暂无发生额"_s : u"本期暂无账簿数据"_s);
        detailStack_->setCurrentIndex(page.lines.isEmpty() ? 1 : 0);
        // Shown as content even without rows, since the empty state would replace the subject
        // selector too and leave no way to pick another subject.
        state->showContent();
        return;
    }
    if (book == AcctBookType::trial) {
        // An empty trial balance leaves the table untouched; the empty message covers it.
        if (!page.trial.rows.isEmpty()) trialTable_->setColumns(page.trial);
        state->showFor(false, QString(), !page.trial.rows.isEmpty());
        return;
    }
    models_[i]->setRows(page.lines);
    state->showFor(false, QString(), !page.lines.isEmpty());
}

// Refills the subject selector for each new detail answer and restores the choice by code, not by
// position, as the options may differ between periods. With the second option chosen the index is
// 2, because 全部科目 takes 0. If no code is set, or the code is no longer offered, the selector falls
// back to 全部科目.
void AcctBookQueryPage::renderDetailSelector(const QList<text::SubjectOption>& options) {
    detailSubject_->clear();
    detailSubject_->addItem(u"全部科目"_s, QVariant());
    int chosen = 0;
    for (const text::SubjectOption& option : options) {
        detailSubject_->addItem(option.label, option.code);
        if (query_->detailCode() == option.code) chosen = detailSubject_->count() - 1;
    }
    detailSubject_->setCurrentIndex(chosen);
}

void AcctBookQueryPage::copyCurrentBook() {
    spawn(copy(), this, [] {});
}

// The await goes through the page guard because what follows uses this page, which may be closed
// before the text is ready.
QCoro::Task<> AcctBookQueryPage::copy() {
    const PageGuard page = guardPage(this);
    const AcctBookCopy copied = co_await page(query_->copyCurrentBook());
    // An empty text leaves the user's clipboard as it was; the toast is shown either way and tells
    // the outcome.
    if (!copied.text.isEmpty()) Clipboard::instance().setText(copied.text);
    showAppToast(this, copied.toast);
}
