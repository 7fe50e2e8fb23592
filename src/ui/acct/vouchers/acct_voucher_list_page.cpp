/*
 * Shows one ledger's vouchers as a filterable list and starts their editing and deletion. The
 * AcctVoucherList controller holds the filters, the rows and the errors; the selectors, the model
 * and the load-more button are set from it. A filter change is written to the controller, the
 * selectors are read back from it and a load starts, whose outcome returns through the changed
 * signal. Clicks are worked out in an event filter, because the rows are painted and hold no
 * widgets. Steps that wait for a menu, a dialog, the editor or the service run as coroutines, and
 * the list is loaded again once the editor closes or a deletion succeeds.
 */
#include "ui/acct/vouchers/acct_voucher_list_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/vouchers/acct_voucher_delete_reason.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/acct/vouchers/acct_voucher_list_view.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace AppColors;

namespace {

const QString kAcctVoucherListPageWhere = QStringLiteral("记账凭证页");
// Goes to the reason field's character limit alone. The validator calls
// acctVoucherDeleteReasonError without it, so a new value here does not reach that check.
constexpr int kAcctVoucherListPageReasonLimit = 50;

// Reads the app's Clock, so the default period and the years offered follow the same source of
// time.
int currentYear() {
    return Clock::instance().now().date().year();
}

int currentMonth() {
    return Clock::instance().now().date().month();
}

// "删除草稿凭证": the question, then the reason field of one to three lines with its counter and
// error; "删除" answers the normalised reason.
class AcctDeleteDraftDialog : public FormDialog<QString> {
public:
    // The answer lambda is handed to the base before the body has created the field. That works
    // because it reads field_ when it is called, so the base must not call it while it is being
    // constructed.
    AcctDeleteDraftDialog(QWidget* parent, const QString& voucherNo, const QString& voucherDate)
        : FormDialog<QString>(parent,
                              {.title = QStringLiteral("删除草稿凭证"),
                               .objectName = QStringLiteral("voucher_delete_dialog"),
                               .saveText = QStringLiteral("删除"),
                               .saveKey = QStringLiteral("voucher_delete_confirm")},
                              [this] { return acctVoucherDeleteReasonNormalize(field_->toPlainText()); }) {
        auto* question = plainLabel(
            QStringLiteral("确定删除草稿「") + voucherNo + QStringLiteral("　") + voucherDate +
                QStringLiteral(
                    "」吗？\n\n删除后这张草稿和它的分录都不能恢复，需要重新录入；已经绑定的原始凭证"
                    "附件不受影响。删除会记入操作日志，方便日后核对。"),
            QStringLiteral("voucher_delete_question"));

        field_ = new QPlainTextEdit();
        field_->setObjectName(QStringLiteral("voucher_delete_reason"));
        field_->setPlaceholderText(QStringLiteral("例如：金额录错，重新录入"));
        // By default Tab types a tab character into a plain text edit; here it moves on to the
        // buttons, so the dialog can be used by keyboard alone.
        field_->setTabChangesFocus(true);
        const QFontMetrics metrics(field_->font());
        // One to three lines of text plus a fixed 22 pixels: with a line spacing of 20 the field
        // is between 42 and 82 pixels high, and a longer reason scrolls inside it.
        field_->setMinimumHeight(metrics.lineSpacing() + 22);
        field_->setMaximumHeight(metrics.lineSpacing() * 3 + 22);

        addWidget(question);
        FormField* reason = addField(QStringLiteral("删除原因（必填）"), field_);
        // The check answers nothing for an acceptable reason, while a validator has to give a
        // string; "no error" therefore becomes the empty one.
        reason->setValidator(
            [this] { return acctVoucherDeleteReasonError(field_->toPlainText()).value_or(QString()); });
        reason->setCharacterLimit(kAcctVoucherListPageReasonLimit, QStringLiteral("voucher_delete_counter"));
        setFocusProxy(field_);
    }

protected:
    void showEvent(QShowEvent* event) override {
        // The base handler runs first, so that whatever focus it sets is replaced and typing goes
        // straight into the reason.
        FormDialog<QString>::showEvent(event);
        field_->setFocus(Qt::OtherFocusReason);
    }

private:
    QPlainTextEdit* field_ = nullptr;
};

// Takes over `next`: the navigator gets it, or it is deleted here when the navigator has gone,
// since nobody else has taken it yet. Finishes when the awaited push does.
QCoro::Task<> pushAndWait(QPointer<Navigator> navigator, QWidget* next) {
    if (!navigator) {
        delete next;
        co_return;
    }
    co_await navigator->push(next);
}

}  // namespace

// The strings come by value, so the coroutine holds its own copies for as long as it is suspended.
QCoro::Task<std::optional<QString>> showAcctDeleteDraftDialog(QWidget* context, QString voucherNo,
                                                              QString voucherDate) {
    co_return co_await openValueDialog<QString>(new AcctDeleteDraftDialog(context, voucherNo, voucherDate));
}

// list_ is built from the members phone_ and ledgerId_, since the parameter `phone` has been moved
// from by then; this relies on both being declared before list_. A missing month means the current
// one here, unlike in selectMonth, where it means the whole year: opened with a year alone, the
// page shows the current month of that year.
AcctVoucherListPage::AcctVoucherListPage(QString phone, qint64 ledgerId, std::optional<int> year,
                                         std::optional<int> month, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      list_(new AcctVoucherList(phone_, ledgerId_, year.value_or(currentYear()),
                                month.value_or(currentMonth()), this)) {
    setObjectName(QStringLiteral("acctVoucherListPage"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new AppBar(QString());
    layout->addWidget(bar_);

    auto* filters = new QWidget();
    filters->setObjectName(QStringLiteral("voucherListFilters"));
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(16, 8, 16, 8);
    filterRow->setSpacing(8);
    years_ = new QComboBox();
    years_->setObjectName(QStringLiteral("voucher_year"));
    months_ = new QComboBox();
    months_->setObjectName(QStringLiteral("voucher_month"));
    // 0 is no month, so it can stand for the whole year as item data. The handler below turns it
    // into an empty optional, and showSelectors turns that back into 0.
    months_->addItem(QStringLiteral("全年"), 0);
    for (int m = 1; m <= 12; ++m) months_->addItem(QStringLiteral("%1 月").arg(m), m);
    statuses_ = new QComboBox();
    statuses_->setObjectName(QStringLiteral("voucher_status_filter"));
    const QList<std::pair<QString, QString>> statuses{{QString(), QStringLiteral("全部状态")},
                                                      {QStringLiteral("DRAFT"), QStringLiteral("草稿")},
                                                      {QStringLiteral("AUDITED"), QStringLiteral("已审核")},
                                                      {QStringLiteral("POSTED"), QStringLiteral("已记账")},
                                                      {QStringLiteral("REVERSED"), QStringLiteral("已红冲")}};
    // The stored value is what goes to the controller; the label is only shown. showSelectors
    // finds the entry again by the same value.
    for (const auto& [value, label] : statuses) statuses_->addItem(label, value);
    filterRow->addWidget(years_);
    filterRow->addWidget(months_);
    filterRow->addStretch(1);
    filterRow->addWidget(statuses_);
    layout->addWidget(filters);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("voucherListContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    model_ = new AcctVoucherListModel(list_, this);
    view_ = new QListView();
    view_->setObjectName(QStringLiteral("voucherListView"));
    view_->setModel(model_);
    view_->setItemDelegate(new AcctVoucherRowDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, so scrolling by whole rows would jump by uneven steps.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights follow the width: wrapped subtitles and summaries.
    view_->setResizeMode(QListView::Adjust);
    // The view still keeps a current row without a selection. That is the row Enter and Space
    // open, and the one the delegate tints while the list has the focus.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->viewport()->setCursor(Qt::PointingHandCursor);
    // Both filters are needed: Qt delivers mouse events to the viewport and key events to the view
    // itself.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    contentLayout->addWidget(view_, 1);
    // "加载更多" and its spinner under the rows.
    moreSpinner_ = new QWidget();
    auto* spinnerLayout = new QHBoxLayout(moreSpinner_);
    spinnerLayout->setContentsMargins(0, 12, 0, 4);
    spinnerLayout->addWidget(new Spinner(moreSpinner_, Spinner::Tone::accent, 20), 0, Qt::AlignCenter);
    contentLayout->addWidget(moreSpinner_);
    moreButton_ = new QPushButton(QStringLiteral("加载更多"));
    moreButton_->setObjectName(QStringLiteral("voucher_load_more"));
    auto* moreRow = new QHBoxLayout();
    moreRow->setContentsMargins(0, 8, 0, 4);
    moreRow->addWidget(moreButton_, 0, Qt::AlignHCenter);
    contentLayout->addLayout(moreRow);
    body_ = new LoadStateStack(content, {.retryText = QString(),
                                         .emptyText = QStringLiteral("本期暂无凭证，点下方“＋新建凭证”"),
                                         .emptyKey = QStringLiteral("voucherListEmpty")});
    layout->addWidget(body_, 1);

    auto* foot = new QWidget();
    auto* footLayout = new QVBoxLayout(foot);
    footLayout->setContentsMargins(16, 8, 16, 12);
    auto* create = primaryButton(QStringLiteral("新建凭证"));
    create->setObjectName(QStringLiteral("voucher_new"));
    create->setIcon(material_icons::icon(u"add", Qt::white));
    footLayout->addWidget(create);
    layout->addWidget(foot);

    auto* pull = new PullToRefresh(
        this, [this] { reload(); }, QStringLiteral("voucher_list_refresh"));
    pull->attach(view_);
    pull->attachStatic(body_);

    // `activated` is sent for a choice by the user, not for setCurrentIndex, so setting the boxes
    // from code starts no load. It is also sent when the entry already shown is chosen again,
    // which then simply reloads.
    connect(years_, &QComboBox::activated, this,
            [this](int index) { selectYear(years_->itemData(index).toInt()); });
    connect(months_, &QComboBox::activated, this, [this](int index) {
        const int m = months_->itemData(index).toInt();
        selectMonth(m > 0 ? std::optional<int>(m) : std::nullopt);
    });
    connect(statuses_, &QComboBox::activated, this,
            [this](int index) { selectStatus(statuses_->itemData(index).toString()); });
    connect(moreButton_, &QPushButton::clicked, this,
            [this] { spawn(loadMore(), kAcctVoucherListPageWhere); });
    connect(create, &QPushButton::clicked, this,
            [this] { spawn(openEdit(std::nullopt), kAcctVoucherListPageWhere); });
    // The model connected to this signal in its constructor, and Qt runs slots in the order they
    // were connected, so the rows are already in the view when render decides what to show.
    connect(list_, &AcctVoucherList::changed, this, &AcctVoucherListPage::render);

    // The selectors and the title are set before the load, so they are right while it runs. The
    // load comes last, when the connections above can already take in its first signal.
    showSelectors();
    reload();
}

QString AcctVoucherListPage::title() const {
    return acctVoucherListTitle(list_->year(), list_->month());
}

// Sets the boxes and the title from the controller, so the page keeps no second copy of the
// filters. The years are rebuilt each time: if it is 2030 and the controller stands at 2019, the
// box offers 2019 and then 2025 to 2030, and once the year is one of those six the extra entry is
// gone.
void AcctVoucherListPage::showSelectors() {
    const QSignalBlocker yearBlock(years_);
    const QSignalBlocker monthBlock(months_);
    const QSignalBlocker statusBlock(statuses_);
    years_->clear();
    const int now = currentYear();
    // A year given at opening outside the six offered stands first, so it still shows as chosen.
    if (list_->year() < now - 5 || list_->year() > now)
        years_->addItem(QStringLiteral("%1 年").arg(list_->year()), list_->year());
    for (int y = now - 5; y <= now; ++y) years_->addItem(QStringLiteral("%1 年").arg(y), y);
    // The year is in the box by now, either among the six or added in front of them, so findData
    // does not miss it.
    years_->setCurrentIndex(years_->findData(list_->year()));
    // findData answers -1 for a value that is not offered, which would leave the box blank; max
    // turns that into the first entry.
    months_->setCurrentIndex(std::max(0, months_->findData(list_->month().value_or(0))));
    statuses_->setCurrentIndex(std::max(0, statuses_->findData(list_->status())));
    bar_->setTitle(title());
}

// Also called from code and not just from the box, so all the selectors are set again from the
// controller and not only assumed to match.
void AcctVoucherListPage::selectYear(int year) {
    list_->setYear(year);
    showSelectors();
    reload();
}

void AcctVoucherListPage::selectMonth(std::optional<int> month) {
    list_->setMonth(month);
    showSelectors();
    reload();
}

void AcctVoucherListPage::selectStatus(const QString& status) {
    list_->setStatus(status);
    showSelectors();
    reload();
}

// Does not wait. The outcome arrives through the controller's changed signal, as rows or as an
// error text.
void AcctVoucherListPage::reload() {
    spawn(list_->load(), kAcctVoucherListPageWhere);
}

void AcctVoucherListPage::render() {
    body_->showFor(list_->isLoading(), QString(), !list_->rows().isEmpty(), list_->errorText());
    // The spinner takes the button's place: the two are not visible together, so a second page
    // cannot be asked for by the button while one is on its way.
    moreSpinner_->setVisible(list_->isLoadingMore());
    moreButton_->setVisible(list_->hasMore() && !list_->isLoadingMore());
}

// The page's members are read after the wait, which is why the request is awaited through the page
// guard. moreError is looked at only then, as it is this request's outcome.
QCoro::Task<> AcctVoucherListPage::loadMore() {
    const PageGuard page = guardPage(this);
    co_await page(list_->loadMore());
    // The rows already shown stay; the failure is said once.
    if (!list_->moreError().isEmpty()) showAppToast(this, list_->moreError());
}

QModelIndex AcctVoucherListPage::indexOf(qint64 voucherId) const {
    const int row = model_->rowOf(voucherId);
    return row < 0 ? QModelIndex() : model_->index(row, 0);
}

// Uses the same partsOf as painting and clicking. The rectangle follows the scroll position and
// the width, so ask again after either has changed.
QRect AcctVoucherListPage::menuRect(qint64 voucherId) const {
    const QModelIndex index = indexOf(voucherId);
    if (!index.isValid()) return {};
    return AcctVoucherRowDelegate::partsOf(view_->visualRect(index), index, view_->font()).more;
}

// A tap is recognised by voucher id, not by row number, because the list may change between press
// and release. If voucher 7 is pressed in row 2 and a reload moves it to row 3, a release over row
// 3 is a tap and one over row 2 is not.
bool AcctVoucherListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = view_->indexAt(pos);
        if (mouse->button() != Qt::LeftButton) return QWidget::eventFilter(watched, event);
        const std::optional<qint64> id =
            index.isValid() ? std::optional<qint64>(model_->voucherAt(index.row()).id) : std::nullopt;
        if (event->type() == QEvent::MouseButtonPress) {
            pressed_ = id;
            return QWidget::eventFilter(watched, event);
        }
        // Two empty optionals compare equal, so without the test of `id` a press and release on
        // the blank space below the rows would count as a tap.
        const bool tap = id && pressed_ == id;
        // Cleared before anything opens. The second release of a double click follows a
        // double-click event and no new press, so it finds nothing here and opens no second
        // editor.
        pressed_.reset();
        if (!tap) return QWidget::eventFilter(watched, event);
        const AcctVoucherListRow row = model_->voucherAt(index.row());
        // The place of the release decides between menu and editor; the press only had to be on
        // the same voucher.
        const QRect more =
            AcctVoucherRowDelegate::partsOf(view_->visualRect(index), index, view_->font()).more;
        if (more.contains(pos))
            spawn(openRowMenu(row, more), kAcctVoucherListPageWhere);
        else
            spawn(openEdit(row), kAcctVoucherListPageWhere);
        // The view goes on with the release as usual (its pressed state ends).
        return QWidget::eventFilter(watched, event);
    }
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = view_->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && current.isValid()) {
            spawn(openEdit(model_->voucherAt(current.row())), kAcctVoucherListPageWhere);
            // Keeps the key from the view, which would otherwise go on to handle it itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// `anchor` is in viewport coordinates, so the menu is shown relative to the viewport. A menu
// closed without a choice gives an empty optional, which equals no value, and nothing happens.
QCoro::Task<> AcctVoucherListPage::openRowMenu(AcctVoucherListRow row, QRect anchor) {
    const PageGuard page = guardPage(this);
    const std::optional<QString> chosen =
        co_await page(showPopupMenu(view_->viewport(), anchor,
                                    {{.value = QStringLiteral("delete"),
                                      .label = QStringLiteral("删除草稿凭证…"),
                                      .destructive = true,
                                      .objectName = QStringLiteral("voucher_delete_draft")}}));
    if (chosen == u"delete") co_await deleteDraft(std::move(row));
}

// The navigator is looked up first, so no editor is built when there is none to show it. The push
// hands back no result, so the list is loaded again whether or not anything was saved.
QCoro::Task<> AcctVoucherListPage::openEdit(std::optional<AcctVoucherListRow> row) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    const PageGuard page = guardPage(this);
    auto* editor = new AcctVoucherEditPage(
        phone_, ledgerId_, row ? std::optional(row->opening) : std::nullopt, list_->year(), list_->month());
    co_await page(pushAndWait(navigator, editor));
    co_await page(list_->load());
}

QCoro::Task<> AcctVoucherListPage::deleteDraft(AcctVoucherListRow row) {
    // Checked here as well as by the menu, since this method is public and may be given any row.
    if (!acctVoucherRowDeletable(row)) co_return;
    const PageGuard page = guardPage(this);
    const std::optional<QString> reason =
        co_await page(showAcctDeleteDraftDialog(this, row.voucherNo, row.voucherDate));
    // An empty optional means the dialog was cancelled; an empty reason is not sent either.
    if (!reason || reason->isEmpty()) co_return;
    const std::optional<QString> failure = co_await page(list_->deleteDraft(row.id, *reason));
    if (failure) {
        // The list stays as it is.
        showAppToast(this, *failure);
        co_return;
    }
    // Said before the reload, so the user learns of the deletion even if loading the list then
    // takes long or fails.
    showAppToast(this, QStringLiteral("草稿凭证已删除"));
    co_await page(list_->load());
}
