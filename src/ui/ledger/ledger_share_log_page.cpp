/*
 * Shows the operations recorded for one share of a ledger, page by page, with filters and with
 * deletion of one record or of all. The three filter strings are the source for both the controls
 * and the requests: a setter changes a string, showFilters copies it to the controls and load
 * sends it on. The paged model owns the records, and its signals keep a column of row widgets in
 * step with it. After a read or a removal showState chooses between spinner, error, list and empty
 * text.
 */
#include "ui/ledger/ledger_share_log_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/ledger/ledger_share.h"
#include "core/ui/failure_text.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/date_field.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/spinner.h"
#include "ui/kit/swipe_to_delete.h"
#include "ui/kit/ui_kit.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kLedgerShareLogPageWhere = QStringLiteral("共享操作日志页");
const QString& kLedgerShareLogPageNetworkFailure = kCheckNetworkFailures.network;
// Used in both directions: a picked day is stored and sent in this form, and showFilters parses it
// back, so both places must keep to one format.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
constexpr int kPageSize = 20;
// The date filter reaches back this far.
constexpr qint64 kLogSeconds = 2592000;

const QString kLedgerShareLogPageLoadFailed = QStringLiteral("操作日志读取失败，请检查网络后重试");

using LogPage = PagedListModel<LedgerShareLogRow>::Page;

// One page of the log for the list; the modules of the reply ride along as the page's extra.
QCoro::Task<std::optional<LogPage>> fetchLogPage(QString phone, qint64 ledgerId, qint64 shareId,
                                                 PagedQuery query) {
    // The arguments are held by value in the coroutine, so they stay valid while the request runs,
    // whatever becomes of the caller.
    std::optional<LedgerShareLogPageData> data = co_await fetchLedgerShareLogPage(
        phone, ledgerId, shareId, query.page, query.limit, std::move(query.filters));
    // A failed request is passed on as no page at all. An empty page would look like a log without
    // records.
    if (!data) co_return std::nullopt;
    co_return LogPage{std::move(data->rows), data->total, data->modules};
}

}  // namespace

LedgerShareLogPage::LedgerShareLogPage(QString phone, qint64 ledgerId, QString ledgerName, qint64 shareId,
                                       QString targetPhoneMasked, QString permission, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      ledgerName_(std::move(ledgerName)),
      shareId_(shareId),
      dateField_(new DateField({.placeholder = QStringLiteral("全部日期"),
                                .key = QStringLiteral("ledger_share_logs_date_filter"),
                                .clearKey = QStringLiteral("ledger_share_logs_date_clear"),
                                .clearTip = QStringLiteral("清除日期筛选"),
                                .helpText = QStringLiteral("按日期筛选操作日志"),
                                // The last 30 days by the application's clock.
                                .range =
                                    [] {
                                        // The clock is read once, so both ends come from the same
                                        // moment even around midnight. 2592000 seconds are 30
                                        // times 86400, which puts the first day 30 days before
                                        // today.
                                        const QDateTime now = Clock::instance().now();
                                        return std::pair(now.addSecs(-kLogSeconds).date(), now.date());
                                    }})),
      actions_(new QButtonGroup(this)),
      modules_(new QComboBox()),
      listArea_(new QScrollArea()),
      rowsLayout_(new QVBoxLayout()),
      moreSpinner_(new QWidget()),
      moreButton_(new QPushButton(QStringLiteral("加载更多"))) {
    setObjectName(QStringLiteral("ledgerShareLogPage"));
    // The loader captures copies of the phone and both ids and not the page, so a request under
    // way does not reach into the page's members.
    logs_ = new PagedListModel<LedgerShareLogRow>(
        {.limit = kPageSize, .limitKey = QStringLiteral("pageSize")},
        [phone = phone_, ledgerId, shareId](PagedQuery query) {
            return fetchLogPage(phone, ledgerId, shareId, std::move(query));
        },
        this);
    // The rows are plain widgets in a layout and not an item view, so every change of the model
    // has to be mirrored by hand. The connections are made before the first load, or its rows
    // would get no widgets.
    connect(logs_, &QAbstractItemModel::modelReset, this, &LedgerShareLogPage::rebuildRows);
    connect(logs_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { appendRows(first, last); });
    connect(logs_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { removeRowWidgets(first, last); });

    auto* bar = new AppBar(QStringLiteral("共享操作日志"));
    auto* clear = new QToolButton();
    clear->setObjectName(QStringLiteral("ledger_share_logs_clear"));
    clear->setProperty("appBarAction", true);
    clear->setToolTip(QStringLiteral("清空日志"));
    clear->setIcon(material_icons::icon(u"delete_sweep", AppColors::kText));
    clear->setIconSize(QSize(22, 22));
    clear->setCursor(Qt::PointingHandCursor);
    bar->addTrailing(clear);

    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("shareLogHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 12);
    headerLayout->setSpacing(4);
    // A target phone that is empty or only spaces is replaced by a general word, so the line never
    // starts with the bare separator.
    const QString masked = targetPhoneMasked.trimmed();
    headerLayout->addWidget(plainLabel((masked.isEmpty() ? QStringLiteral("共享对象") : masked) +
                                           QStringLiteral(" · ") + ledgerSharePermissionText(permission),
                                       QStringLiteral("shareLogTarget")));
    headerLayout->addWidget(
        plainLabel(QStringLiteral("账本：") + ledgerName_, QStringLiteral("shareLogLedger")));
    headerLayout->addWidget(plainLabel(QStringLiteral("仅保留最近 30 天的操作日志（更早的记录已自动清理）。"),
                                       QStringLiteral("shareLogNote")));

    // The filters: a day, the kind of access, the module.
    auto* filters = new QWidget();
    filters->setObjectName(QStringLiteral("shareLogFilters"));
    auto* filterLayout = new QVBoxLayout(filters);
    filterLayout->setContentsMargins(16, 10, 16, 10);
    filterLayout->setSpacing(8);
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    line->addWidget(dateField_);
    line->addStretch(1);
    const QList<std::pair<QString, QString>> chips{{QStringLiteral("all"), QStringLiteral("全部")},
                                                   {QStringLiteral("read"), QStringLiteral("读")},
                                                   {QStringLiteral("write"), QStringLiteral("写")}};
    for (const auto& [value, label] : chips) {
        auto* chip = new QPushButton(label);
        // The name carries the chip's value as well: showFilters cuts off this prefix to learn
        // which chip it has. Prefix and values must change in both places together.
        chip->setObjectName(QStringLiteral("ledger_share_logs_action_") + value);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        // A button group is exclusive by default, so checking one chip unchecks the others.
        actions_->addButton(chip);
        line->addWidget(chip);
        // "all" exists only as a chip. As a filter it is the empty string, which load leaves out
        // of the request.
        const QString action = value == u"all" ? QString() : value;
        connect(chip, &QPushButton::clicked, this, [this, action] { setActionFilter(action); });
    }
    filterLayout->addLayout(line);
    modules_->setObjectName(QStringLiteral("ledger_share_logs_module_filter"));
    filterLayout->addWidget(modules_);

    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("shareLogList"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 8, 12, 16);
    listLayout->setSpacing(0);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    listLayout->addLayout(rowsLayout_);
    auto* spinnerLayout = new QHBoxLayout(moreSpinner_);
    spinnerLayout->setContentsMargins(0, 12, 0, 4);
    spinnerLayout->addWidget(new Spinner(moreSpinner_, Spinner::Tone::accent, 20), 0, Qt::AlignCenter);
    listLayout->addWidget(moreSpinner_);
    moreButton_->setObjectName(QStringLiteral("ledger_share_logs_more"));
    listLayout->addSpacing(8);
    listLayout->addWidget(moreButton_, 0, Qt::AlignHCenter);
    listLayout->addStretch(1);
    listArea_->setObjectName(QStringLiteral("shareLogScroll"));
    listArea_->setWidgetResizable(true);
    listArea_->setFrameShape(QFrame::NoFrame);
    listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listArea_->setWidget(list);
    // The body: a spinner, the error with "重试", the list, or the empty text.
    body_ = new LoadStateStack(listArea_, {.failedKey = QStringLiteral("shareLogError"),
                                           .retryKey = QStringLiteral("ledger_share_logs_retry"),
                                           .emptyKey = QStringLiteral("shareLogEmpty")});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(header);
    layout->addWidget(filters);
    layout->addWidget(body_, 1);

    // "Pull to refresh" on the desktop.
    auto* pull = new PullToRefresh(this, [this] { reload(); }, QStringLiteral("ledger_share_logs_refresh"));
    pull->attach(listArea_);

    connect(clear, &QToolButton::clicked, this, [this] { spawn(clearLogs(), kLedgerShareLogPageWhere); });
    connect(dateField_, &DateField::picked, this, [this](QDate day) {
        dateFilter_ = day.toString(kDateFormat);
        showFilters();
        reload();
    });
    connect(dateField_, &DateField::cleared, this, [this] {
        dateFilter_.clear();
        showFilters();
        reload();
    });
    // activated is emitted for a choice by the user and not when the index is set in code, so
    // refilling the box in showFilters does not start another load.
    connect(modules_, &QComboBox::activated, this,
            [this](int index) { setModuleFilter(modules_->itemData(index).toString()); });
    connect(body_, &LoadStateStack::retryRequested, this, &LedgerShareLogPage::reload);
    connect(moreButton_, &QPushButton::clicked, this,
            [this] { spawn(load(true), kLedgerShareLogPageWhere); });

    // The controls and the state are set once before the first request, so the module box already
    // has its "全部模块" entry while the log is loading.
    showFilters();
    showState();
    spawn(load(), kLedgerShareLogPageWhere);
}

// Chooses the empty text in showState: no match for the filters, or no records at all.
bool LedgerShareLogPage::hasFilter() const {
    return !dateFilter_.isEmpty() || !actionFilter_.isEmpty() || !moduleFilter_.isEmpty();
}

void LedgerShareLogPage::reload() {
    spawn(load(), kLedgerShareLogPageWhere);
}

QString LedgerShareLogPage::errorText() const {
    return logs_->hasFailed() ? kLedgerShareLogPageLoadFailed : QString();
}

// Serves both a fresh read and the next page. With append the filters stay untouched in the model,
// so a further page continues the list that is already shown.
QCoro::Task<> LedgerShareLogPage::load(bool append) {
    const PageGuard page = guardPage(this);
    if (!append) {
        PagedQuery::Params filters;
        // Empty filters are left out and not sent as empty values: with only the write chip chosen
        // the request carries action=write and nothing else.
        if (!dateFilter_.isEmpty()) filters.append({QStringLiteral("date"), dateFilter_});
        if (!actionFilter_.isEmpty()) filters.append({QStringLiteral("action"), actionFilter_});
        if (!moduleFilter_.isEmpty()) filters.append({QStringLiteral("module"), moduleFilter_});
        logs_->setFilters(std::move(filters));
    }
    // The model starts asking at once; a later reload takes the generation on.
    QCoro::Task<> loading = append ? logs_->loadMore() : logs_->reload();
    const quint64 generation = logs_->query().generation;
    // Cleared only after the model has been asked, and before showState draws the page from the
    // model's state.
    opening_ = false;
    showState();
    co_await page(std::move(loading));
    // If the user picks a module while a date is still loading, the second reload raises the
    // generation. The first call then finds a different number and leaves the display to the
    // second. The same holds while another read is still running.
    if (logs_->query().generation != generation || logs_->isLoading() || logs_->isLoadingMore()) co_return;
    // After a failure the modules known so far are kept, so the box does not lose its choices. The
    // chosen module goes into the merge along with the old and new ones.
    if (!logs_->hasFailed())
        knownModules_ = mergeLedgerShareModules(logs_->extra().toStringList(), knownModules_, moduleFilter_);
    showFilters();
    showState();
}

void LedgerShareLogPage::showState() {
    body_->showFor(isLoading(), errorText(), !logs_->rows().isEmpty(),
                   hasFilter() ? QStringLiteral("没有符合筛选条件的记录（仅保留最近 30 天）")
                               : QStringLiteral("该共享对象近 30 天没有操作记录"));
    // Spinner and button share one place: without further pages both are hidden, otherwise exactly
    // one shows, the spinner while the next page loads and the button when it does not.
    const bool more = logs_->hasMore();
    moreSpinner_->setVisible(more && logs_->isLoadingMore());
    moreButton_->setVisible(more && !logs_->isLoadingMore());
}

void LedgerShareLogPage::showFilters() {
    // An empty or unreadable text parses to an invalid day, which empties the field.
    const QDate day = QDate::fromString(dateFilter_, kDateFormat);
    dateField_->setDate(day.isValid() ? std::optional<QDate>(day) : std::nullopt);
    for (QAbstractButton* chip : actions_->buttons()) {
        // "ledger_share_logs_action_read" leaves "read". An empty filter is compared as "all", so
        // one chip is checked in each case.
        const QString value = chip->objectName().mid(QStringLiteral("ledger_share_logs_action_").size());
        chip->setChecked(value == (actionFilter_.isEmpty() ? QStringLiteral("all") : actionFilter_));
    }
    // Clearing and refilling moves the current index several times; the blocker keeps the box from
    // reporting these steps as changes.
    const QSignalBlocker blocker(modules_);
    modules_->clear();
    modules_->addItem(QStringLiteral("全部模块"), QString());
    for (const QString& module : knownModules_) modules_->addItem(module, module);
    // findData gives -1 for a module that is not in the box, and max turns that into 0, the entry
    // for all modules.
    modules_->setCurrentIndex(std::max(0, modules_->findData(moduleFilter_)));
}

void LedgerShareLogPage::rebuildRows() {
    for (const QPointer<SwipeToDelete>& row : rowWidgets_) {
        // The pointer is null if the widget has already been destroyed by someone else.
        if (!row) continue;
        // Deletion waits for the event loop, because the reset may have been set off from within
        // one of these widgets. Hiding and unparenting take the old row off the page and out of
        // the layout at once, before the new rows are inserted.
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    rowWidgets_.clear();
    // An empty log gives a last index of -1, so the loop in appendRows does not run.
    appendRows(0, int(logs_->rows().size()) - 1);
}

void LedgerShareLogPage::appendRows(int first, int last) {
    // The model's row number is the place in the layout and in rowWidgets_ too. Going upwards
    // means that the rows before i are there when i is inserted.
    for (int i = first; i <= last; ++i) {
        SwipeToDelete* widget = logRow(logs_->rows().at(i));
        rowsLayout_->insertWidget(i, widget);
        rowWidgets_.insert(i, widget);
    }
}

void LedgerShareLogPage::removeRowWidgets(int first, int last) {
    // Goes backwards because takeAt moves later entries down. Removing rows 1 to 2 of four takes 2
    // and then 1; upwards, the second step would take the former row 3.
    for (int i = last; i >= first; --i) {
        if (const QPointer<SwipeToDelete> widget = rowWidgets_.takeAt(i)) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

SwipeToDelete* LedgerShareLogPage::logRow(const LedgerShareLogRow& row) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("shareLogRow"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);
    auto* first = new QHBoxLayout();
    first->setSpacing(8);
    auto* badge = plainLabel(ledgerShareActionText(row.action), QStringLiteral("shareLogBadge"), false);
    // Two kinds of badge only: each action that can write is marked "write" and the rest "read",
    // while the badge's text names the action itself.
    badge->setProperty("action",
                       ledgerShareCanWrite(row.action) ? QStringLiteral("write") : QStringLiteral("read"));
    first->addWidget(badge);
    first->addWidget(plainLabel(row.module, QStringLiteral("shareLogModule"), false));
    first->addStretch(1);
    first->addWidget(plainLabel(row.at, QStringLiteral("shareLogTime"), false));
    layout->addLayout(first);
    layout->addWidget(
        plainLabel(QStringLiteral("操作内容：") + row.content, QStringLiteral("shareLogContent")));
    // A record without a ledger name of its own shows the name the page was opened with.
    layout->addWidget(plainLabel(QStringLiteral("操作账本：") + row.ledgerName.value_or(ledgerName_),
                                 QStringLiteral("shareLogLedgerName")));

    // The record is captured by value, since the model may drop or replace its rows before the
    // user swipes. The question is handed to the swipe widget, so deleteLog asks nothing itself.
    auto* swipe = new SwipeToDelete(
        card, [this, row] { spawn(deleteLog(row), kLedgerShareLogPageWhere); }, QStringLiteral("删除日志"),
        QStringLiteral("确定要删除这条操作日志吗？删除后不可恢复（不影响账务数据）。"));
    // A record without an id still gets a widget name, ending in "null"; deleteLog refuses such a
    // record later.
    swipe->setObjectName(QStringLiteral("ledger_share_log_swipe_") +
                         (row.id ? QString::number(*row.id) : QStringLiteral("null")));
    return swipe;
}

void LedgerShareLogPage::setActionFilter(const QString& action) {
    // A click on the chip already in force needs no new read. The chips are still set from the
    // filter again, as the click acts on a checkable button.
    if (action == actionFilter_) {
        showFilters();
        return;
    }
    actionFilter_ = action;
    showFilters();
    reload();
}

void LedgerShareLogPage::setModuleFilter(const QString& module) {
    // Choosing the same entry again changes neither the box nor the request, so nothing is left to
    // do.
    if (module == moduleFilter_) return;
    moduleFilter_ = module;
    showFilters();
    reload();
}

QCoro::Task<> LedgerShareLogPage::deleteLog(LedgerShareLogRow row) {
    // The service deletes by id, so a record without one ends here with a hint and no request is
    // sent.
    if (!row.id) {
        showAppToast(this, QStringLiteral("该日志暂时无法删除，请下拉刷新后重试"));
        co_return;
    }
    const qint64 id = *row.id;
    const PageGuard page = guardPage(this);
    const LedgerShareReply reply = co_await deleteLedgerShareLog(phone_, ledgerId_, shareId_, id);
    // The rows belong to the page, so they may be touched only if it is still there after the
    // answer.
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        // Looks the record up by id, because a reload during the request may have moved it. Going
        // backwards keeps the remaining indexes right after a removal, and every row with this id
        // goes, should it have been loaded twice.
        for (qsizetype i = logs_->rows().size() - 1; i >= 0; --i)
            if (logs_->rows().at(i).id == id) logs_->removeAt(int(i));
        // Needed after removing the last row, when the list has to give way to the empty text.
        showState();
        showAppToast(this, QStringLiteral("日志已删除"));
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        showAppToast(this, refusalCodeText(reply.code));
    } else {
        showAppToast(this, kLedgerShareLogPageNetworkFailure);
    }
}

QCoro::Task<> LedgerShareLogPage::clearLogs() {
    if (logs_->rows().isEmpty() && logs_->total() == 0) {
        showAppToast(this, QStringLiteral("暂无可清空的日志"));
        co_return;
    }
    const PageGuard page = guardPage(this);
    // A click outside does not close this question, Escape does; either way nothing is deleted
    // without the confirm button.
    const bool confirmed = co_await page(showConfirmDialog(
        this, {.title = QStringLiteral("清空日志"),
               .message = QStringLiteral(
                   "确定要清空该共享对象的全部操作日志吗？\n清空后不可恢复（不影响账务数据与共享关系）。"),
               .confirmText = QStringLiteral("清空"),
               .destructive = true,
               .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true}}));
    if (!confirmed) co_return;
    // No filters are passed: the call covers every record of this share, also those that the
    // current filters hide.
    const LedgerShareReply reply = co_await clearLedgerShareLogs(phone_, ledgerId_, shareId_);
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        // The count comes from the reply, or else from the rows loaded here. It must be taken
        // before clear, which empties those rows.
        const qint64 removed = ledgerShareLogsRemoved(reply).value_or(logs_->rows().size());
        logs_->clear();
        knownModules_.clear();
        // The module filter stays in force after clearing, so its entry must stay in the box.
        // Otherwise findData would miss it and the box would show all modules while the next read
        // still filtered.
        if (!moduleFilter_.isEmpty()) knownModules_.append(moduleFilter_);
        showFilters();
        showState();
        showAppToast(this, QStringLiteral("已清空 %1 条日志").arg(removed));
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        showAppToast(this, refusalCodeText(reply.code));
    } else {
        showAppToast(this, kLedgerShareLogPageNetworkFailure);
    }
}
