/*
 * Shows an audit log as a filtered, paged list of painted cards. The controller owns the filter
 * and the loaded rows; the input handlers write into that filter and ask for a load, and its
 * changed signal leads back to render(). Rows pass from the controller into the model, through a
 * proxy that applies the same filter locally, to a delegate that paints them. render() rebuilds
 * the selectors, texts and list state from the controller, so handlers need not update widgets one
 * by one. Keyword edits filter the loaded rows at once and reload after a pause.
 */
#include "ui/acct/archives/acct_audit_log_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/date_picker.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using AcctAuditLogPageRole = AcctAuditLogPage::Role;

// These sizes are shared by the delegate's measuring and painting, which must agree or texts get
// clipped.
constexpr int kAcctAuditLogPagePadding = 12;
constexpr int kAcctAuditLogPageIcon = 22;
constexpr int kAcctAuditLogPageLineGap = 3;
// Quiet time after the last keystroke before the service is asked; another keystroke starts the
// wait again.
constexpr int kKeywordPauseMs = 300;

QString groupIcon(const QString& group) {
    static const QHash<QString, QString> icons{
        {u"voucher"_s, u"receipt_long"_s}, {u"period"_s, u"event_available"_s},
        {u"setting"_s, u"tune"_s},         {u"asset"_s, u"precision_manufacturing"_s},
        {u"bank"_s, u"account_balance"_s}, {u"tax"_s, u"request_quote"_s},
        {u"report"_s, u"description"_s},   {u"archive"_s, u"inventory_2"_s},
        {u"backup"_s, u"cloud_sync"_s},    {u"book"_s, u"menu_book"_s},
        {u"reminder"_s, u"alarm"_s}};
    // A group without an entry falls back to the history icon.
    return icons.value(group, u"history"_s);
}

QString dateText(const std::optional<QDate>& day) {
    return day ? day->toString(u"yyyy-MM-dd"_s) : u"不限"_s;
}

}  // namespace

// The loaded rows, each with its view.
class AcctAuditLogModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<AcctAuditEntry>& rows) {
        // The reset brackets tell the proxy and the view to drop their indexes before the rows are
        // swapped.
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    // Takes a row of this model, not of the proxy, and does no range check.
    const AcctAuditEntry& rowAt(int row) const { return rows_[row]; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const AcctAuditView& view = rows_[index.row()].view;
        switch (role) {
            case Qt::DisplayRole:
                return view.title;
            case AcctAuditLogPageRole::kObjectRole:
                // An empty string tells the delegate to leave the line out, gap included.
                return view.objectText.isEmpty() ? QString() : u"操作对象："_s + view.objectText;
            case AcctAuditLogPageRole::kLinesRole: {
                // The order here is the order on the card: actor if known, details, then the time,
                // so there is at least one line.
                QStringList lines;
                if (view.hasActor()) lines << u"操作人："_s + view.actorText;
                lines << view.detailLines;
                lines << u"操作时间："_s + view.timeText;
                return lines;
            }
            case AcctAuditLogPageRole::kGroupRole:
                return view.group;
            default:
                return {};
        }
    }

private:
    QList<AcctAuditEntry> rows_;
};

// The local filter over the loaded rows: the same criteria the service applies.
class AcctAuditLogProxy : public QSortFilterProxyModel {
public:
    // Keeps a reference, not a copy, so the proxy sees the filter as it is at each check; the
    // controller must therefore exist as long as rows are being filtered.
    AcctAuditLogProxy(const AcctAuditLogController& log, QObject* parent)
        : QSortFilterProxyModel(parent), log_(log) {}
    // The criteria live in the controller, where the proxy can't notice a change, so render() has
    // to ask for a new pass.
    void refilter() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
        // The cast is unchecked: the source model must be an AcctAuditLogModel, as the page sets
        // it.
        const auto* model = static_cast<const AcctAuditLogModel*>(sourceModel());
        return acctAuditEntryPasses(model->rowAt(sourceRow), log_.filter());
    }

private:
    const AcctAuditLogController& log_;
};

namespace {

class AcctAuditLogDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text area starts right of the icon. For a card 300 wide the left inset is 12 + 22 + 10 =
    // 44 and the right one 12, which leaves 244 for the text.
    static QRect textRect(const QRect& row) {
        return row.adjusted(kAcctAuditLogPagePadding + kAcctAuditLogPageIcon + 10, kAcctAuditLogPagePadding,
                            -kAcctAuditLogPagePadding, -kAcctAuditLogPagePadding);
    }

    // Adds up the heights that paint() will use. With a title of 20 pixels, an object line of 17
    // and one further line of 17, that is 24 for padding + 20 + (3 + 17) + (3 + 17) + 8 = 92.
    // paint() takes the 8 off again as the space around the card, and the padding leaves 60 for
    // the texts: 20 + 3 + 17 + 3 + 17. A new line or gap must be added in both methods.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The viewport gives the width the rows will get; without a view the option's rectangle is
        // used, and anything under 300 counts as 300.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int width =
            textRect(QRect(0, 0, std::max(view ? view->viewport()->width() : option.rect.width(), 300), 100))
                .width();
        int height =
            2 * kAcctAuditLogPagePadding + acct_parts::wrappedHeight(acct_parts::pixelFont(14, true), width,
                                                                     index.data(Qt::DisplayRole).toString());
        const QString object = index.data(AcctAuditLogPageRole::kObjectRole).toString();
        if (!object.isEmpty())
            height += kAcctAuditLogPageLineGap +
                      acct_parts::wrappedHeight(acct_parts::pixelFont(12), width, object);
        for (const QString& line : index.data(AcctAuditLogPageRole::kLinesRole).toStringList())
            height +=
                kAcctAuditLogPageLineGap + acct_parts::wrappedHeight(acct_parts::pixelFont(12), width, line);
        return {option.rect.width(), height + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Four pixels above and below separate neighbouring cards; sizeHint() adds the matching 8.
        const QRect card = option.rect.adjusted(0, 4, 0, -4);
        painter->setPen(AppColors::kCardBorder);
        painter->setBrush(Qt::white);
        // The half-pixel inset puts the one-pixel outline on pixel centres, so antialiasing
        // doesn't blur it over two.
        painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        material_icons::paint(
            *painter,
            QRectF(card.left() + kAcctAuditLogPagePadding, card.top() + kAcctAuditLogPagePadding,
                   kAcctAuditLogPageIcon, kAcctAuditLogPageIcon),
            groupIcon(index.data(AcctAuditLogPageRole::kGroupRole).toString()), AppColors::kTeal);
        const QRect text = textRect(card);
        int y = text.top();
        // Draws one wrapped text and moves y below it, so the calls must run in display order,
        // with the same fonts that sizeHint() measures with.
        const auto draw = [&](const QString& line, const QFont& font, const QColor& color) {
            const int h = acct_parts::wrappedHeight(font, text.width(), line);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(text.left(), y, text.width(), h), Qt::TextWordWrap, line);
            y += h + kAcctAuditLogPageLineGap;
        };
        draw(index.data(Qt::DisplayRole).toString(), acct_parts::pixelFont(14, true),
             AppColors::kDayText.darker(130));
        const QString object = index.data(AcctAuditLogPageRole::kObjectRole).toString();
        if (!object.isEmpty()) draw(object, acct_parts::pixelFont(12), AppColors::kPrimary.darker(120));
        for (const QString& line : index.data(AcctAuditLogPageRole::kLinesRole).toStringList())
            draw(line, acct_parts::pixelFont(12), AppColors::kHintGrey);
        painter->restore();
    }
};

QLabel* smallGrey(const QString& name) {
    auto* label = new QLabel();
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setProperty("acctText", u"hint12"_s);
    return label;
}

}  // namespace

// The controller is made in the initialiser list because the proxy below takes a reference to it.
// The book type affects just the keyword placeholder.
AcctAuditLogPage::AcctAuditLogPage(QString phone, qint64 ledgerId, const QString& bookType, QWidget* parent)
    : QWidget(parent), log_(new AcctAuditLogController(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctAuditLogPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"合规操作日志"_s));

    auto* header = new QWidget();
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 4);
    headerLayout->setSpacing(8);
    auto* explain = new QLabel(
        u"这里按时间倒序列出你在合规账簿里做过的关键操作（什么时候、做了什么），用途是对账与应对税务检查。日志由系统自动留痕，只读、不能修改或删除。"_s);
    explain->setObjectName(u"audit_log_explain"_s);
    explain->setWordWrap(true);
    headerLayout->addWidget(explain);

    auto* filterCard = new QFrame();
    filterCard->setObjectName(u"card"_s);
    auto* filterLayout = new QVBoxLayout(filterCard);
    filterLayout->setContentsMargins(12, 10, 12, 10);
    filterLayout->setSpacing(8);
    auto* keywordRow = new QHBoxLayout();
    keyword_ = new QLineEdit();
    keyword_->setObjectName(u"audit_log_keyword"_s);
    keyword_->setPlaceholderText(bookType == u"BASIC" ? u"搜索日志（账册、金额、做什么…）"_s
                                                      : u"搜索日志（凭证号、科目、金额、做什么…）"_s);
    keyword_->addAction(material_icons::icon(u"search", AppColors::kBlueGrey), QLineEdit::LeadingPosition);
    keywordRow->addWidget(keyword_, 1);
    clearKeyword_ = new QToolButton();
    clearKeyword_->setObjectName(u"audit_log_keyword_clear"_s);
    clearKeyword_->setToolTip(u"清空关键字"_s);
    clearKeyword_->setIcon(material_icons::icon(u"close", AppColors::kBlueGrey));
    clearKeyword_->setAutoRaise(true);
    keywordRow->addWidget(clearKeyword_);
    filterLayout->addLayout(keywordRow);
    auto* selectors = new QHBoxLayout();
    // Returns the box around caption and field, so that hiding the box removes both; the subject
    // selector relies on this.
    const auto labelled = [](const QString& label, QWidget* field) {
        auto* box = new QWidget();
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* caption = new QLabel(label);
        caption->setObjectName(u"fieldLabel"_s);
        column->addWidget(caption);
        column->addWidget(field);
        return box;
    };
    action_ = new QComboBox();
    action_->setObjectName(u"audit_log_action"_s);
    subject_ = new QComboBox();
    subject_->setObjectName(u"audit_log_subject"_s);
    selectors->addWidget(labelled(u"操作类型"_s, action_), 1);
    subjectBox_ = labelled(u"会计科目"_s, subject_);
    selectors->addWidget(subjectBox_, 1);
    filterLayout->addLayout(selectors);
    auto* dates = new QHBoxLayout();
    start_ = new QPushButton();
    start_->setObjectName(u"audit_log_start"_s);
    end_ = new QPushButton();
    end_->setObjectName(u"audit_log_end"_s);
    clear_ = new QPushButton(u"清除筛选"_s);
    clear_->setObjectName(u"audit_log_clear"_s);
    clear_->setFlat(true);
    dates->addWidget(start_, 1);
    dates->addWidget(end_, 1);
    dates->addWidget(clear_);
    filterLayout->addLayout(dates);
    headerLayout->addWidget(filterCard);
    summary_ = smallGrey(u"audit_log_summary"_s);
    headerLayout->addWidget(summary_);
    layout->addWidget(header);

    auto* listHolder = new QWidget();
    auto* listLayout = new QVBoxLayout(listHolder);
    listLayout->setContentsMargins(12, 0, 12, 8);
    listLayout->setSpacing(6);
    model_ = new AcctAuditLogModel(this);
    proxy_ = new AcctAuditLogProxy(*log_, this);
    proxy_->setSourceModel(model_);
    list_ = new QListView();
    list_->setObjectName(u"audit_log_list"_s);
    list_->setModel(proxy_);
    list_->setItemDelegate(new AcctAuditLogDelegate(list_));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the view is resized, since their wrapped heights depend on its
    // width.
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listLayout->addWidget(list_, 1);
    more_ = new QPushButton();
    more_->setObjectName(u"audit_log_more"_s);
    listLayout->addWidget(more_, 0, Qt::AlignHCenter);
    stack_ = new LoadStateStack(
        listHolder,
        {.retryText = QString(), .failedKey = u"audit_log_error"_s, .emptyKey = u"audit_log_message"_s});
    layout->addWidget(stack_, 1);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kKeywordPauseMs);
    connect(timer_, &QTimer::timeout, this, [this] { reload(); });
    // textEdited fires for typing but not for clear() or setText(). The handlers that empty the
    // field in code therefore reset the filter's keyword themselves.
    connect(keyword_, &QLineEdit::textEdited, this, &AcctAuditLogPage::onKeywordChanged);
    connect(clearKeyword_, &QToolButton::clicked, this, [this] {
        keyword_->clear();
        log_->filter().keyword.clear();
        reload();
    });
    connect(action_, &QComboBox::activated, this, [this] {
        // render() refills the boxes, and a choice reported during that time must not overwrite
        // the filter.
        if (filling_) return;
        log_->filter().action = action_->currentData().toString();
        reload();
    });
    connect(subject_, &QComboBox::activated, this, [this] {
        if (filling_) return;
        log_->filter().subjectCode = subject_->currentData().toString();
        reload();
    });
    connect(start_, &QPushButton::clicked, this, [this] { pickDate(true); });
    connect(end_, &QPushButton::clicked, this, [this] { pickDate(false); });
    connect(clear_, &QPushButton::clicked, this, &AcctAuditLogPage::clearFilter);
    connect(more_, &QPushButton::clicked, this, &AcctAuditLogPage::loadMore);
    // Connected before the first load, so that changes during it reach the page. The render()
    // before the load gives the widgets their initial texts and state.
    connect(log_, &AcctAuditLogController::changed, this, &AcctAuditLogPage::render);
    render();
    spawn(log_->load(), this, [] {});
}

AcctAuditLogPage::~AcctAuditLogPage() {
    timer_->stop();
}

void AcctAuditLogPage::hideEvent(QHideEvent* event) {
    // Closing the screen (popping it) ends a pending reload; a page covered by another stays shown
    // on its navigator and keeps it.
    if (!Navigator::isShown(this)) timer_->stop();
    QWidget::hideEvent(event);
}

int AcctAuditLogPage::visibleCount() const {
    // Counts the rows that pass the local filter, not the loaded ones.
    return proxy_->rowCount();
}

void AcctAuditLogPage::reload() {
    spawn(log_->load(), this, [] {});
}

// The loaded rows are filtered right away, and the service is asked once typing pauses. Three
// letters typed 100 ms apart cause three renders but a single timeout, 300 ms after the third.
void AcctAuditLogPage::onKeywordChanged(const QString& text) {
    log_->filter().keyword = text;
    render();
    timer_->start();
}

void AcctAuditLogPage::clearFilter() {
    // Clearing the field doesn't run onKeywordChanged(), so no delayed reload is started on top of
    // the one below.
    keyword_->clear();
    log_->filter() = AcctAuditFilter();
    reload();
}

void AcctAuditLogPage::loadMore() {
    spawn(log_->loadMore(), this, [] {});
}

void AcctAuditLogPage::pickDate(bool start) {
    spawn(chooseDate(start), this, [] {});
}

// Lets the user pick one end of the date range and reloads. An end already set is offered again;
// otherwise the start opens at 1 January of this year and the end at today. The range on offer
// runs to 31 December of next year.
QCoro::Task<> AcctAuditLogPage::chooseDate(bool start) {
    const PageGuard page = guardPage(this);
    const QDate today = Clock::instance().now().date();
    const std::optional<QDate> current = start ? log_->filter().startDate : log_->filter().endDate;
    const std::optional<QDate> picked = co_await page(
        showDatePicker(this, {.helpText = start ? u"起始日期"_s : u"截止日期"_s,
                              .firstDate = QDate(2000, 1, 1),
                              .lastDate = QDate(today.year() + 1, 12, 31),
                              .initialDate = current.value_or(start ? QDate(today.year(), 1, 1) : today)}));
    // Cancelling the picker leaves the filter as it was and loads nothing.
    if (!picked) co_return;
    (start ? log_->filter().startDate : log_->filter().endDate) = *picked;
    reload();
}

// Redraws the page from the controller's state; runs once in the constructor, on each keyword edit
// and whenever the controller reports a change. It must not change the filter, which is why
// refilling the selectors is fenced off by filling_.
void AcctAuditLogPage::render() {
    const AcctAuditFilter& filter = log_->filter();
    const QList<AcctAuditEntry>& logs = log_->logs();
    filling_ = true;
    action_->clear();
    action_->addItem(u"全部"_s, QString());
    for (const QString& code : acctAuditActionOptions(logs))
        action_->addItem(acctAuditActionTitle(code), code);
    // findData() answers -1 for a code that is not in the box; the lower bound turns that into
    // index 0, the "全部" entry.
    action_->setCurrentIndex(std::max(0, action_->findData(filter.action.trimmed())));
    subject_->clear();
    subject_->addItem(u"全部"_s, QString());
    QStringList subjects = log_->subjectOptions();
    // The chosen subject stays offered, also when a failed read left no choices.
    const QString chosen = filter.subjectCode.trimmed();
    if (!chosen.isEmpty() && !subjects.contains(chosen)) subjects.append(chosen);
    for (const QString& code : std::as_const(subjects)) subject_->addItem(log_->subjectLabel(code), code);
    subject_->setCurrentIndex(std::max(0, subject_->findData(chosen)));
    // Hides caption and selector together when the controller has no subjects to offer.
    subjectBox_->setVisible(log_->hasSubjects());
    filling_ = false;
    start_->setText(u"起："_s + dateText(filter.startDate));
    end_->setText(u"止："_s + dateText(filter.endDate));
    clear_->setVisible(!filter.isEmpty());
    // Follows the field's text, not the filter, so it also appears for input that is nothing but
    // spaces.
    clearKeyword_->setVisible(!keyword_->text().isEmpty());

    // Rows first, then the filter, then the count: visible has to come from the proxy after both
    // steps, as the summary and the list state below depend on it.
    model_->setRows(logs);
    proxy_->refilter();
    const int loaded = int(logs.size());
    const int visible = proxy_->rowCount();
    const bool loading = log_->isLoading();
    summary_->setVisible(!loading && loaded > 0);
    // Without a filter the text gives total and loaded. With one, 7 passing rows out of 20 loaded
    // and 45 in total fill the places in the order 7, 20, 45.
    summary_->setText(
        filter.isEmpty()
            ? u"共 %1 条，已加载 %2 条"_s.arg(log_->total()).arg(loaded)
            : u"筛选结果：本页符合条件 %1 条（已加载 %2 条 / 共命中 %3 条）"_s.arg(visible).arg(loaded).arg(
                  log_->total()));
    // A failed next page keeps the rows already loaded on screen.
    if (loading) {
        // Loading is tested first, so an error or an empty list left from before can't show
        // through while a load is running.
        stack_->showLoading();
    } else if (loaded == 0 && !log_->error().isEmpty()) {
        // Reached with no rows at all; the error text comes from the controller.
        stack_->showFailed(log_->error());
    } else if (loaded == 0) {
        stack_->showEmpty(u"暂无操作日志"_s);
    } else if (visible == 0) {
        // Rows are loaded, but the local filter rejects every one of them, so the message differs
        // from that for an empty log.
        stack_->showEmpty(u"没有符合条件的日志，可点「清除筛选」后重试"_s);
    } else {
        stack_->showContent();
    }
    // The button below stands in the content view, so its state matters just while that view is
    // shown.
    if (stack_->state() != LoadStateStack::State::content) return;
    more_->setVisible(loaded < log_->total());
    // Disabled while a page is on its way, so a second click can't ask for another one.
    more_->setEnabled(!log_->isLoadingMore());
    more_->setIcon(log_->isLoadingMore() ? QIcon() : material_icons::icon(u"expand_more", AppColors::kTeal));
    more_->setText(log_->isLoadingMore() ? u"加载中…"_s
                                         : u"加载更多（已加载 %1/%2）"_s.arg(loaded).arg(log_->total()));
}
