#include "ui/acct/books/acct_book_query_page.h"

#include "base/spawn.h"
#include "core/acct/books/acct_book_clipboard.h"
#include "core/acct/acct_guide.h"
#include "platform/clipboard.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/books/acct_trial_balance_table.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"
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

constexpr int kAcctBookQueryPagePadding = 12;
constexpr int kAcctBookQueryPageLineGap = 3;
constexpr int kTrailingGap = 12;
const QColor kNoteBlueGrey = AppColors::kBlueGrey;
const QColor kSubLineGrey = AppColors::kRecordLightGrey;

constexpr AcctBookType kBooks[] = {AcctBookType::general, AcctBookType::detail, AcctBookType::journal,
                                   AcctBookType::trial};

QFont acctBookQueryPageSized(int pixels, bool bold = false) {
    QFont font = QWidget().font();
    font.setPixelSize(pixels);
    if (bold) font.setWeight(QFont::DemiBold);
    return font;
}

QVariantMap acctBookQueryPageLine(const QString& content, int size, const QColor& color, bool bold = false,
                                  const QString& right = {}, const QColor& rightColor = {},
                                  bool rightBold = false) {
    return {{u"text"_s, content},       {u"size"_s, size},   {u"color"_s, color},
            {u"bold"_s, bold},          {u"right"_s, right}, {u"rightColor"_s, rightColor},
            {u"rightBold"_s, rightBold}};
}

int acctBookQueryPageWrappedHeight(const QFont& font, int width, const QString& content) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(width, 40), 100000), Qt::TextWordWrap, content)
        .height();
}

QLabel* greyMessage(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(u"color: %1; font-size: 14px; padding: 24px;"_s.arg(AppColors::kHintGrey.name()));
    return label;
}

}  // namespace

// The rows of one book tab: each row's title, its grey lines and the balance at the right end.
class AcctBookRowsModel : public QAbstractListModel {
public:
    AcctBookRowsModel(AcctBookType book, AcctBookQueryController& query, QObject* parent)
        : QAbstractListModel(parent), book_(book), query_(query) {}

    void setRows(Json rows) {
        beginResetModel();
        rows_ = std::move(rows);
        // The reversal notes name vouchers among the rows shown.
        maps_ = text::reversalMaps(rows_);
        endResetModel();
    }
    const Json& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Json& row = rows_[size_t(index.row())];
        const bool general = book_ == AcctBookType::general;
        switch (role) {
            case Qt::DisplayRole:
                return text::rowTitle(row);
            case AcctBookQueryPageRole::kLinesRole: {
                QVariantList lines;
                for (const QString& extra : text::rowTitleExtraLines(row))
                    lines << acctBookQueryPageLine(extra, 12, AppColors::kMutedText);
                lines << acctBookQueryPageLine(
                    u"本期发生额：借 "_s + text::debitText(row) + u" 贷 "_s + text::creditText(row), 13,
                    AppColors::kText);
                const QString normal = text::normalDirectionText(row, query_.directions());
                const QString normalText = normal.isEmpty() ? QString() : u"正常余额方向："_s + normal;
                if (general) {
                    const bool opposite = text::isBalanceOppositeNormal(row, query_.directions());
                    lines << acctBookQueryPageLine(normalText, 13, AppColors::kMutedText, false,
                                                   text::rowBalanceText(row),
                                                   opposite ? AppColors::kError : AppColors::kText, opposite);
                } else if (!normalText.isEmpty()) {
                    lines << acctBookQueryPageLine(normalText, 13, AppColors::kMutedText);
                }
                for (const QString& sub : text::rowSubLines(row))
                    lines << acctBookQueryPageLine(sub, 12, kSubLineGrey);
                if (const std::optional<text::ReversalNote> note = text::rowReversalNote(row, maps_))
                    lines << acctBookQueryPageLine(note->text, 12,
                                                   note->red ? AppColors::kError : kNoteBlueGrey, true);
                return lines;
            }
            case AcctBookQueryPageRole::kTrailingRole:
                return general ? QString() : text::rowBalanceText(row);
            default:
                return {};
        }
    }

private:
    AcctBookType book_;
    AcctBookQueryController& query_;
    Json rows_ = Json::array();
    text::ReversalMaps maps_;
};

namespace {

class AcctBookRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int trailingWidth(const QModelIndex& index) {
        const QString trailing = index.data(AcctBookQueryPageRole::kTrailingRole).toString();
        return trailing.isEmpty()
                   ? 0
                   : QFontMetrics(acctBookQueryPageSized(14, true)).horizontalAdvance(trailing) +
                         kTrailingGap;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int rowWidth = std::max(view ? view->viewport()->width() : option.rect.width(), 280);
        const int width = rowWidth - 2 * kAcctBookQueryPagePadding - trailingWidth(index);
        int height = 2 * kAcctBookQueryPagePadding +
                     acctBookQueryPageWrappedHeight(acctBookQueryPageSized(15, true), width,
                                                    index.data(Qt::DisplayRole).toString());
        for (const QVariant& value : index.data(AcctBookQueryPageRole::kLinesRole).toList()) {
            const QVariantMap l = value.toMap();
            const QString right = l[u"right"_s].toString();
            const int rightWidth =
                right.isEmpty()
                    ? 0
                    : QFontMetrics(acctBookQueryPageSized(13, true)).horizontalAdvance(right) + kTrailingGap;
            const QString content = l[u"text"_s].toString();
            height += kAcctBookQueryPageLineGap +
                      std::max(acctBookQueryPageWrappedHeight(acctBookQueryPageSized(l[u"size"_s].toInt()),
                                                              width - rightWidth,
                                                              content.isEmpty() ? u" "_s : content),
                               0);
        }
        return {rowWidth, height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        painter->setPen(AppColors::kRecordDivider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const int trailing = trailingWidth(index);
        const QRect area =
            option.rect.adjusted(kAcctBookQueryPagePadding, kAcctBookQueryPagePadding,
                                 -kAcctBookQueryPagePadding - trailing, -kAcctBookQueryPagePadding);
        int y = area.top();
        const QString title = index.data(Qt::DisplayRole).toString();
        painter->setFont(acctBookQueryPageSized(15, true));
        painter->setPen(AppColors::kText);
        int h = acctBookQueryPageWrappedHeight(acctBookQueryPageSized(15, true), area.width(), title);
        painter->drawText(QRect(area.left(), y, area.width(), h), Qt::TextWordWrap, title);
        y += h;
        for (const QVariant& value : index.data(AcctBookQueryPageRole::kLinesRole).toList()) {
            const QVariantMap l = value.toMap();
            const QString right = l[u"right"_s].toString();
            const QFont rightFont = acctBookQueryPageSized(13, l[u"rightBold"_s].toBool());
            const int rightWidth =
                right.isEmpty() ? 0 : QFontMetrics(rightFont).horizontalAdvance(right) + kTrailingGap;
            const QFont font = acctBookQueryPageSized(l[u"size"_s].toInt(), l[u"bold"_s].toBool());
            const QString content = l[u"text"_s].toString();
            y += kAcctBookQueryPageLineGap;
            h = acctBookQueryPageWrappedHeight(font, area.width() - rightWidth,
                                               content.isEmpty() ? u" "_s : content);
            painter->setFont(font);
            painter->setPen(l[u"color"_s].value<QColor>());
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
            painter->setFont(acctBookQueryPageSized(14, true));
            painter->setPen(AppColors::kText);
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
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

QWidget* progressView(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(new Spinner(view), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return view;
}

constexpr int kOpenListTextRole = Qt::UserRole + 1;

// An entry of the open journal list: its long text on one line, cut with an ellipsis.
class OpenListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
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
        view()->setMinimumWidth(320);
        view()->setMaximumWidth(320);
        QComboBox::showPopup();
    }
};

}  // namespace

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
    tabRow->setStyleSheet(
        u"#bookTabRow { background: %1; }"
        "#bookTabRow QPushButton { background: transparent; border: none; border-bottom: 2px solid "
        "transparent;"
        " color: rgba(255,255,255,0.68); font-size: 14px; padding: 8px 2px; }"
        "#bookTabRow QPushButton:checked { color: white; font-weight: 600; border-bottom: 2px solid white; }"_s
            .arg(AppColors::kTeal.name()));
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
        tabLayout->addWidget(tab, int(acctBookTabLabel(book).size()));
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
    header_->setStyleSheet(
        u"background: %1; color: %2; border-radius: 8px; padding: 8px 10px; font-size: 12px;"_s.arg(
            AppColors::kPaleGreen.name(), AppColors::kSlateText.name()));
    body->addWidget(header_);

    trialGuide_ = new AcctGuideCard(
        u"借和贷是什么？"_s,
        u"借/贷只是记账方向：资产、成本、费用记借方；负债、权益、收入记贷方。试算平衡就是检查「借方余额合计 = 贷方余额合计」，两边不等说明有科目挂错方向或漏记。"_s,
        u"《个体工商户会计制度（试行）》总则（五）借贷记帐法"_s, u"debit_credit_hint"_s, column);
    body->addWidget(trialGuide_);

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
    journal_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    journal_->setMinimumContentsLength(8);
    journalLayout->addWidget(journal_, 1);
    body->addWidget(journalRow_);

    books_ = new QStackedWidget(column);
    for (AcctBookType book : kBooks) {
        const size_t i = size_t(book);
        auto* state = new QStackedWidget(books_);
        state->addWidget(progressView(state));
        messages_[i] = greyMessage(state);
        messages_[i]->setObjectName(u"book_message_"_s + QString::number(i));
        state->addWidget(messages_[i]);
        models_[i] = new AcctBookRowsModel(book, *query_, this);
        if (book == AcctBookType::trial) {
            trialTable_ = new AcctTrialBalanceTable(state);
            trialTable_->setObjectName(u"book_trial_table"_s);
            state->addWidget(trialTable_);
        } else if (book == AcctBookType::detail) {
            auto* detail = new QWidget(state);
            auto* detailLayout = new QVBoxLayout(detail);
            detailLayout->setContentsMargins(0, 0, 0, 0);
            detailLayout->setSpacing(6);
            detailSubject_ = new QComboBox(detail);
            detailSubject_->setObjectName(u"book_detail_subject"_s);
            detailSubject_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            detailLayout->addWidget(detailSubject_);
            auto* detailStack = new QStackedWidget(detail);
            lists_[i] = bookList(models_[i], detailStack);
            lists_[i]->setObjectName(u"book_list_1"_s);
            auto* empty = greyMessage(detailStack);
            empty->setObjectName(u"book_detail_empty"_s);
            detailStack->addWidget(lists_[i]);
            detailStack->addWidget(empty);
            detailLayout->addWidget(detailStack, 1);
            state->addWidget(detail);
            connect(detailSubject_, &QComboBox::activated, this, [this](int index) {
                const QVariant code = detailSubject_->itemData(index);
                query_->setDetailCode(code.isNull() ? std::nullopt : std::optional<QString>(code.toString()));
            });
        } else {
            lists_[i] = bookList(models_[i], state);
            lists_[i]->setObjectName(u"book_list_"_s + QString::number(i));
            state->addWidget(lists_[i]);
        }
        states_[i] = state;
        books_->addWidget(state);
    }
    body->addWidget(books_, 1);
    layout->addWidget(new AdaptiveBodyHeight(480, column, this), 1);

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

QWidget* AcctBookQueryPage::shownContent(AcctBookType book) const {
    return states_[size_t(book)]->currentWidget();
}

void AcctBookQueryPage::render() {
    if (rendering_) return;
    rendering_ = true;
    const AcctBookType current = query_->currentType();
    for (AcctBookType book : kBooks) {
        QPushButton* tab = tabs_[size_t(book)];
        tab->setChecked(book == current);
        tab->setAccessibleDescription(book == current ? u"已选中"_s : QString());
    }
    header_->setText(text::headerText(query_->profile(), query_->phone()));
    if (current == AcctBookType::trial) {
        trialGuide_->refresh();
    } else {
        trialGuide_->hide();
    }
    year_->setCurrentIndex(year_->findData(query_->year()));
    month_->setCurrentIndex(query_->month() ? month_->findData(*query_->month()) : 0);

    const Json& subjects = query_->journalSubjects();
    if (subjects != shownJournal_) {
        shownJournal_ = subjects;
        journal_->clear();
        for (const text::JournalEntry& entry : text::journalEntries(subjects)) {
            journal_->addItem(entry.closedText, entry.code);
            journal_->setItemData(journal_->count() - 1, entry.openText, kOpenListTextRole);
        }
    }
    if (query_->journalCode()) journal_->setCurrentIndex(journal_->findData(*query_->journalCode()));
    const bool journalTab = current == AcctBookType::journal;
    journalRow_->setVisible(journalTab && !subjects.empty());
    placeCopyButton();

    books_->setCurrentIndex(int(current));
    for (AcctBookType book : kBooks) renderPage(book);
    rendering_ = false;
}

void AcctBookQueryPage::placeCopyButton() {
    const bool journalTab = query_->currentType() == AcctBookType::journal;
    QWidget* row = journalTab ? journalRow_ : periodRow_;
    if (copy_->parentWidget() != row) {
        copy_->setParent(row);
        static_cast<QHBoxLayout*>(row->layout())->addWidget(copy_);
    }
    copy_->setVisible(!journalTab || !query_->journalSubjects().empty());
}

void AcctBookQueryPage::renderPage(AcctBookType book) {
    const size_t i = size_t(book);
    const AcctBookQueryController::Page& page = query_->page(book);
    QStackedWidget* state = states_[i];
    if (page.loading) {
        state->setCurrentIndex(0);
        shownGeneration_[i] = 0;
        return;
    }
    // Each answer is laid out once, so a repaint keeps the list where the user scrolled it.
    if (page.result && page.generation == shownGeneration_[i]) return;
    shownGeneration_[i] = page.generation;
    if (!page.result || !page.result->success()) {
        messages_[i]->setText(page.result ? page.result->message() : u"加载失败"_s);
        state->setCurrentIndex(1);
        return;
    }
    const Json& list = page.result->list();
    if (book == AcctBookType::detail) {
        renderDetailSelector(list);
        models_[i]->setRows(text::detailRowsForDisplay(list, query_->detailCode()));
        auto* detailStack = static_cast<QStackedWidget*>(lists_[i]->parentWidget());
        auto* empty = static_cast<QLabel*>(detailStack->widget(1));
        empty->setText(query_->detailCode() ? u"本月该科目暂无发生额"_s : u"本期暂无账簿数据"_s);
        detailStack->setCurrentIndex(models_[i]->rowCount() > 0 ? 0 : 1);
        state->setCurrentIndex(2);
        return;
    }
    Json rows = Json::array();
    for (const Json& row : list)
        if (row.is_object()) rows.push_back(row);
    if (rows.empty()) {
        messages_[i]->setText(u"本期暂无账簿数据"_s);
        state->setCurrentIndex(1);
        return;
    }
    if (book == AcctBookType::trial) {
        trialTable_->setRows(rows);
    } else {
        models_[i]->setRows(std::move(rows));
    }
    state->setCurrentIndex(2);
}

void AcctBookQueryPage::renderDetailSelector(const Json& list) {
    detailSubject_->clear();
    detailSubject_->addItem(u"全部科目"_s, QVariant());
    int chosen = 0;
    for (const text::SubjectOption& option : text::detailSubjectOptions(list)) {
        detailSubject_->addItem(option.label, option.code);
        if (query_->detailCode() == option.code) chosen = detailSubject_->count() - 1;
    }
    detailSubject_->setCurrentIndex(chosen);
}

void AcctBookQueryPage::copyCurrentBook() {
    spawn(copy(), this, [] {});
}

QCoro::Task<> AcctBookQueryPage::copy() {
    const PageGuard page = guardPage(this);
    const AcctBookType book = query_->currentType();
    // The text describes the request as it was sent, whatever changes while it runs.
    acct_book_clip::Context context;
    context.year = query_->year();
    context.month = query_->month();
    context.journalSubjects = query_->journalSubjects();
    context.journalCode = query_->journalCode();
    context.detailCode = query_->detailCode();
    context.directions = query_->directions();
    const AcctResult result = co_await page(query_->fetch(book));
    if (!result.success()) {
        showAppToast(this, result.message());
        co_return;
    }
    if (result.list().empty()) {
        showAppToast(this, u"本期暂无账簿数据，无法复制"_s);
        co_return;
    }
    Clipboard::instance().setText(acct_book_clip::clipboardText(book, result.list(), context));
    showAppToast(this, u"已复制"_s + acct_book_clip::bookSourceName(book, context) + u" "_s +
                           QString::number(acct_book_clip::clipboardRowCount(book, result.list(), context)) +
                           u" 行数据到剪贴板"_s);
}
