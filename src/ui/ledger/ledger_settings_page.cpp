/*
 * Builds the ledger screen and runs each change to a ledger as a coroutine. A read fills ledgers_
 * and, under the same row numbers, the list model with one current flag per row; taps and menu
 * requests come back as row numbers and lead to a copy of the ledger concerned. Adding, renaming
 * and deleting follow one path: dialog, local checks, service call, new read, cache refresh,
 * toast. The screen may close during an await, so a coroutine asks its page guard before it
 * touches members again, and copies beforehand what it needs later in any case.
 */
#include "ui/ledger/ledger_settings_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/setup/acct_ledger_guard.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_business_info.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ui/failure_text.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/ports/ledger_pages.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/ledger_remark_dialog.h"
#include "ui/ledger/ledger_settings_dialogs.h"
#include "ui/ledger/ledger_settings_list.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

const QString kLedgerSettingsPageWhere = QStringLiteral("账本设置页");
// Bound to the shared text, not a copy of it. It is shown when a change was neither done nor
// refused, as only a refusal brings its own text.
const QString& kLedgerSettingsPageNetworkFailure = kRetryLaterFailures.network;
const QColor kWarningOrange = AppColors::kWarningOrange;

// A name between two ASCII double quotation marks.
QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

// A toast closes (is hidden at once) when it runs out, is clicked or another toast replaces it.
bool isShowing(const QPointer<AppToast>& toast) {
    // The QPointer turns null when the toast is destroyed, so a deleted toast counts as gone just
    // like a hidden one, and so does a toast that was never made.
    return toast && !toast->isHidden();
}

// Gathers the id, name and shared flag by which a row is compared with the session. Without a
// login the reference keeps its defaults.
CurrentLedgerRef currentRefOf(const std::optional<LoginSession>& session) {
    if (!session) return {};
    return {session->currentLedgerId, session->currentLedger, session->currentLedgerShared};
}

}  // namespace

LedgerSettingsPage::LedgerSettingsPage(QString phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      loginManager_(loginManager),
      list_(new LedgerListView()),
      model_(new LedgerListModel(this)),
      delegate_(new LedgerCardDelegate(this)),
      addButton_(primaryButton(QStringLiteral("添加账本"))) {
    setObjectName(QStringLiteral("ledgerSettingsPage"));

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* intro = new QLabel(QStringLiteral("账本用于分类管理您的收支记录，记账时每条记录可选择所属账本。"));
    intro->setObjectName(QStringLiteral("ledgerSettingsIntro"));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    column->addWidget(intro);

    list_->setObjectName(QStringLiteral("ledgerList"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    column->addSpacing(6);
    column->addWidget(list_, 1);

    auto* footer = new QWidget();
    footer->setObjectName(QStringLiteral("ledgerSettingsFooter"));
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(16, 10, 16, 16);
    addButton_->setObjectName(QStringLiteral("ledger_add"));
    addButton_->setIcon(material_icons::icon(QStringLiteral("add"), Qt::white));
    addButton_->setIconSize(QSize(20, 20));
    footerLayout->addWidget(addButton_);
    column->addWidget(footer);

    // The stack wraps the intro, the list and the footer as one, so loading and content switch for
    // all three together, while the app bar stays outside and remains in place.
    body_ = new LoadStateStack(content, {});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("账本设置")));
    layout->addWidget(body_, 1);

    connect(delegate_, &LedgerCardDelegate::rowTapped, this,
            [this](const QModelIndex& index) { tapRow(index.row()); });
    connect(delegate_, &LedgerCardDelegate::menuRequested, this,
            [this](const QModelIndex& index, const QRect& rect) { openMenu(index.row(), rect); });
    // A context menu request on a card leads to the same menu as its button, placed at the
    // button's rectangle and not at the pointer. Empty space below the cards has no valid index
    // and is ignored.
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid())
            openMenu(index.row(), LedgerCardDelegate::moreButtonRect(list_->visualRect(index)));
    });
    connect(addButton_, &QPushButton::clicked, this,
            [this] { spawn(showAddLedgerDialog(), kLedgerSettingsPageWhere); });
    // The session can change while this screen is open, also through its own coroutines. Only the
    // marks depend on it, so the ledgers are not read again.
    connect(&loginManager_, &LoginManager::sessionChanged, this, &LedgerSettingsPage::refreshCurrentMarks);

    setLoading(true);
    spawn(fetchLedgers(), kLedgerSettingsPageWhere);
}

QCoro::Task<> LedgerSettingsPage::fetchLedgers() {
    const PageGuard page = guardPage(this);
    setLoading(true);
    std::optional<QList<Ledger>> rows = co_await fetchLedgerRows(phone_);
    // Returns quietly when the screen has closed, without touching members. Adding, renaming and
    // deleting await this method and still have work to do afterwards that does not depend on the
    // screen.
    if (!page.shown()) co_return;
    // A failed read gives no rows at all, which differs from a successful read of an empty list:
    // only the latter goes through the merge.
    showLedgers(rows ? mergeWithSystemLedgers(*rows) : systemLedgers());
}

bool LedgerSettingsPage::isCurrentLedger(const Ledger& row) const {
    // The leading :: picks the free function; without it the name would find this member, which
    // takes a single argument.
    return ::isCurrentLedger(row, currentRefOf(loginManager_.session()), ledgers_);
}

void LedgerSettingsPage::showLedgers(QList<Ledger> ledgers) {
    // The new list must be in place before the marks are worked out, because isCurrentLedger
    // judges each row against ledgers_. The flags run parallel to the rows: with three ledgers and
    // the second one current they are false, true, false.
    ledgers_ = std::move(ledgers);
    QList<bool> current;
    for (const Ledger& row : ledgers_) current.append(isCurrentLedger(row));
    model_->setLedgers(ledgers_, current);
    setLoading(false);
}

// Works out one flag per row again and hands over the flags alone, in the order of ledgers_, so
// this relies on the model still holding the rows set by showLedgers.
void LedgerSettingsPage::refreshCurrentMarks() {
    QList<bool> current;
    for (const Ledger& row : ledgers_) current.append(isCurrentLedger(row));
    model_->setCurrent(current);
}

void LedgerSettingsPage::setLoading(bool loading) {
    loading_ = loading;
    if (loading)
        body_->showLoading();
    else
        body_->showContent();
}

void LedgerSettingsPage::setBusy(bool busy) {
    busy_ = busy;
    addButton_->setEnabled(!busy);
}

void LedgerSettingsPage::showError(const QString& text) {
    // A text that arrives while an error is still up is dropped, not queued, so a caller must not
    // count on the user having seen it.
    if (!Navigator::isShown(this) || isShowing(errorToast_)) return;
    errorToast_ =
        showAppToast(this, text, {.backgroundColor = AppColors::kError, .centered = true, .duration = 2s});
}

void LedgerSettingsPage::showWarning(const QString& text) {
    if (!Navigator::isShown(this) || isShowing(warningToast_)) return;
    warningToast_ = showAppToast(this, QStringLiteral("⚠️ ") + text,
                                 {.backgroundColor = kWarningOrange, .centered = true, .duration = 2s});
}

void LedgerSettingsPage::showSuccess(const QString& text) {
    if (!Navigator::isShown(this)) return;
    showAppToast(this, text, {.backgroundColor = AppColors::kSuccess, .centered = true, .duration = 1s});
}

void LedgerSettingsPage::tapRow(int row) {
    // Row numbers are valid from 0 to size - 1, so with three ledgers -1 and 3 are both turned
    // away. A tap on the ledger that is already current ends here and writes nothing to the
    // session.
    if (row < 0 || row >= ledgers_.size() || model_->isCurrent(row)) return;
    spawn(setCurrentLedger(ledgers_.at(row)), kLedgerSettingsPageWhere);
}

void LedgerSettingsPage::openMenu(int row, const QRect& buttonRect) {
    if (row < 0 || row >= ledgers_.size()) return;
    spawn(runMenu(ledgers_.at(row), buttonRect), kLedgerSettingsPageWhere);
}

// Takes the ledger and the rectangle by value: the coroutine lives on after openMenu has returned,
// and a new read may replace ledgers_ while the menu is open, which would leave a reference
// dangling.
QCoro::Task<> LedgerSettingsPage::runMenu(Ledger row, QRect buttonRect) {
    const PageGuard page = guardPage(this);
    QList<PopupMenuEntry> entries;
    for (const LedgerMenuEntry& entry : ledgerMenuEntries(row))
        entries.append(
            {entry.value, entry.label, entry.destructive, QStringLiteral("ledger_menu_") + entry.value});
    // The viewport is the anchor because buttonRect is measured in its coordinates, as visualRect
    // gives them.
    const std::optional<QString> choice =
        co_await page(showPopupMenu(list_->viewport(), buttonRect, entries));
    if (!choice) co_return;
    // The strings must match the values from ledgerMenuEntries; a value without a branch here does
    // nothing. The share page is merely started, whereas the dialogs are awaited.
    if (*choice == u"share")
        openShareLedger(row);
    else if (*choice == u"owner_remark")
        co_await showOwnerRemarkDialog(row);
    else if (*choice == u"business_info")
        co_await showBusinessInfoDialog(row);
    else if (*choice == u"rename")
        co_await showRenameLedgerDialog(row);
    else if (*choice == u"delete")
        co_await showDeleteLedgerDialog(row);
}

QCoro::Task<> LedgerSettingsPage::showAddLedgerDialog() {
    const PageGuard page = guardPage(this);
    // The callback lets the dialog raise this page's own warning toast while it is still open,
    // under the same rule of one warning at a time.
    const std::optional<LedgerAddInput> input =
        co_await page(showLedgerAddDialog(this, [this](const QString& text) { showWarning(text); }));
    if (!input || input->name.isEmpty()) co_return;
    // An exact comparison with every row in the list, system and shared ledgers included. It saves
    // a call for a name already visible here, but the service may still refuse a name that passes.
    for (const Ledger& row : ledgers_) {
        if (row.name == input->name) {
            showWarning(QStringLiteral("账本") + quoted(input->name) + QStringLiteral("已存在"));
            co_return;
        }
    }

    setBusy(true);
    // Copied into the coroutine because the page, and phone_ with it, may be gone when the service
    // answers. The call below is awaited without the guard so that the steps after an accepted
    // change still run.
    const QString phone = phone_;
    const LedgerChangeReply reply = co_await addLedger(phone, *input);
    if (reply.kind == LedgerChangeReply::Kind::done) {
        // fetchLedgers is a member and may be called only while the page is there. The cache
        // refresh needs nothing but the copied phone and therefore runs either way. The page can
        // close during both awaits, hence the new check after them.
        if (page.shown()) co_await fetchLedgers();
        co_await LedgerTypeStore::refresh(phone);
        if (!page.shown()) co_return;
        showSuccess(QStringLiteral("账本") + quoted(input->name) + QStringLiteral("已添加"));
    } else if (page.shown()) {
        showError(reply.kind == LedgerChangeReply::Kind::refused ? reply.refusalText
                                                                 : kLedgerSettingsPageNetworkFailure);
    }
    if (page.shown()) setBusy(false);
}

QCoro::Task<> LedgerSettingsPage::showRenameLedgerDialog(Ledger row) {
    const PageGuard page = guardPage(this);
    const std::optional<QString> newName = co_await page(showLedgerRenameDialog(this, row.name));
    // A cancelled dialog, an empty name and an unchanged name all end here, before the page turns
    // busy or the service is called.
    if (!newName || newName->isEmpty() || *newName == row.name) co_return;
    for (const Ledger& other : ledgers_) {
        if (other.name == *newName && !(other == row)) {
            showWarning(QStringLiteral("账本") + quoted(*newName) + QStringLiteral("已存在"));
            co_return;
        }
    }

    setBusy(true);
    const QString phone = phone_;
    // Holds the manager itself, not the page's member, so it can be used after the page has
    // closed. The manager has to outlive this coroutine.
    LoginManager& loginManager = loginManager_;
    // The list as it was before the change. By the time the current ledger is checked, ledgers_
    // may already carry the new name while the session still has the old one.
    const QList<Ledger> before = ledgers_;
    const LedgerChangeReply reply = co_await renameLedger(phone, row.name, *newName);
    if (reply.kind == LedgerChangeReply::Kind::done) {
        if (page.shown()) co_await fetchLedgers();
        co_await LedgerTypeStore::refresh(phone);
        // Renaming A to B while A is current: the session still says A and the old list still
        // contains A, so the row matches and the session is moved to B under the same id. Any
        // other ledger leaves the session alone.
        if (::isCurrentLedger(row, currentRefOf(loginManager.session()), before)) {
            co_await loginManager.updateCurrentLedger(*newName, {.ledgerId = row.ledgerId});
            // Started but not awaited, so the toast does not wait for the server. It follows the
            // session update because it is given only the phone, not the new name.
            spawn(loginManager.syncCurrentLedgerToServer(phone), kLedgerSettingsPageWhere);
        }
        if (!page.shown()) co_return;
        showSuccess(QStringLiteral("已重命名为") + quoted(*newName));
    } else if (page.shown()) {
        showError(reply.kind == LedgerChangeReply::Kind::refused ? reply.refusalText
                                                                 : kLedgerSettingsPageNetworkFailure);
    }
    if (page.shown()) setBusy(false);
}

QCoro::Task<> LedgerSettingsPage::showDeleteLedgerDialog(Ledger row) {
    const PageGuard page = guardPage(this);
    // System rows are turned away before any request is made; other rows still have to pass the
    // check below.
    if (row.isSystem) {
        showWarning(QStringLiteral("系统预置账本不可删除"));
        co_return;
    }
    // Busy covers the check, is lifted while the user reads the warning or the question, and is
    // set again for the deletion itself.
    setBusy(true);
    const AcctLedgerDeleteCheck check = co_await page(acctCheckLedgerDeletable(phone_, row.ledgerId));
    setBusy(false);
    if (check.verdict != AcctLedgerDeleteVerdict::allowed) {
        showWarning(check.message);
        co_return;
    }
    const bool confirmed = co_await page(
        showConfirmDialog(this, {.title = QStringLiteral("删除账本"),
                                 .message = QStringLiteral("确定要删除账本") + quoted(row.name) +
                                            QStringLiteral("吗？\n已有记账记录不受影响。"),
                                 .confirmText = QStringLiteral("删除"),
                                 .destructive = true}));
    if (!confirmed) co_return;

    setBusy(true);
    const QString phone = phone_;
    LoginManager& loginManager = loginManager_;
    // After the new read the deleted row is no longer in ledgers_, so whether it was the current
    // one is judged against this earlier copy.
    const QList<Ledger> before = ledgers_;
    const LedgerChangeReply reply = co_await deleteLedger(phone, row.name);
    if (reply.kind == LedgerChangeReply::Kind::done) {
        if (page.shown()) co_await fetchLedgers();
        co_await LedgerTypeStore::refresh(phone);
        if (::isCurrentLedger(row, currentRefOf(loginManager.session()), before)) {
            // The session must not go on pointing to a deleted ledger, so the personal one takes
            // its place, by name and without an id.
            co_await loginManager.updateCurrentLedger(ledger_names::kPersonal);
            spawn(loginManager.syncCurrentLedgerToServer(phone), kLedgerSettingsPageWhere);
        }
        if (!page.shown()) co_return;
        showSuccess(QStringLiteral("账本") + quoted(row.name) + QStringLiteral("已删除"));
    } else if (page.shown()) {
        showError(reply.kind == LedgerChangeReply::Kind::refused ? reply.refusalText
                                                                 : kLedgerSettingsPageNetworkFailure);
    }
    if (page.shown()) setBusy(false);
}

QCoro::Task<> LedgerSettingsPage::setCurrentLedger(Ledger row) {
    const PageGuard page = guardPage(this);
    const QString phone = phone_;
    LoginManager& loginManager = loginManager_;
    // The session is updated first, since the sync started after it is not told which ledger was
    // chosen. A permission is read from the row only for a shared ledger; an own one gets none,
    // whatever text the row carries.
    co_await loginManager.updateCurrentLedger(
        row.name,
        {.ledgerId = row.ledgerId,
         .isShared = row.isShared,
         .permission = row.isShared ? sharePermissionFromText(row.sharePermission) : SharePermission::none});
    spawn(loginManager.syncCurrentLedgerToServer(phone), kLedgerSettingsPageWhere);
    if (!page.shown()) co_return;
    refreshCurrentMarks();
    QString text = QStringLiteral("当前账本已切换为") + quoted(row.name);
    if (row.isShared) text += QStringLiteral("（共享自 ") + row.sharedFromText() + QStringLiteral("）");
    showSuccess(text);
}

QCoro::Task<> LedgerSettingsPage::showBusinessInfoDialog(Ledger row) {
    const PageGuard page = guardPage(this);
    if (!row.ledgerId) {
        showError(QStringLiteral("该账本还没有同步完成，请下拉刷新列表后重试"));
        co_return;
    }
    // A year below 1 means that none is set and opens as an empty field: 0 gives an empty text,
    // 2015 gives "2015".
    const std::optional<LedgerBusinessInfoInput> input = co_await page(showLedgerBusinessInfoDialog(
        this, row.name,
        {row.entityName, row.address, row.openYear >= 1 ? QString::number(row.openYear) : QString()}));
    if (!input) co_return;
    // The upper limit follows the application's clock. The check has to come before the conversion
    // below, as toLongLong turns text that is not a number into 0 without complaint.
    if (!isValidOpenYear(input->openYear, Clock::instance().now().date().year())) {
        showWarning(QStringLiteral("请填写正确的开业年份（1900 ~ 当前年份）"));
        co_return;
    }
    // Awaited through the guard, unlike a rename: nothing outside this screen has to be brought up
    // to date after the save.
    const LedgerBusinessInfo saved = co_await page(saveLedgerBusinessInfo(
        phone_, *row.ledgerId, input->entityName, input->address, input->openYear.toLongLong()));
    if (!saved.ok) {
        showError(saved.message);
        co_return;
    }
    co_await fetchLedgers();
    // fetchLedgers also returns when the screen has closed, so the page is checked once more
    // before the toast.
    page.check();
    showSuccess(QStringLiteral("已保存") + row.name + QStringLiteral("的个体户名称、经营地址与开业年份"));
}

QCoro::Task<> LedgerSettingsPage::showOwnerRemarkDialog(Ledger row) {
    const PageGuard page = guardPage(this);
    // An id below 1 is treated like a missing one, so the dereference further down always has a
    // positive id.
    if (!row.ledgerId || *row.ledgerId < 1) {
        showAppToast(this, QStringLiteral("该账本尚未完成同步，暂时无法设置备注名；请稍后重试"));
        co_return;
    }
    const std::optional<QString> remark =
        co_await page(showLedgerRemarkDialog(this, {.fieldKey = QStringLiteral("ledger_owner_remark_field"),
                                                    .hintText = QStringLiteral("如：王老板（留空表示清除）"),
                                                    .initialText = row.ownerRemark,
                                                    .saveKey = QStringLiteral("ledger_owner_remark_save"),
                                                    .title = QStringLiteral("设置作者备注名")}));
    // No value means that the dialog was cancelled, while an empty text is a real answer that
    // clears the remark. The two must not be merged into one test.
    if (!remark) co_return;
    const LedgerChangeReply reply = co_await page(setLedgerOwnerRemark(phone_, *row.ledgerId, *remark));
    if (reply.kind == LedgerChangeReply::Kind::done) {
        co_await fetchLedgers();
        page.check();
        showAppToast(this, remark->isEmpty() ? QStringLiteral("已清除作者备注名")
                                             : QStringLiteral("作者备注名已保存：") + *remark);
    } else if (reply.kind == LedgerChangeReply::Kind::refused) {
        showAppToast(this, reply.refusalText);
    } else {
        showAppToast(this, kCheckNetworkFailures.network);
    }
}

void LedgerSettingsPage::openShareLedger(const Ledger& row) {
    if (!row.ledgerId || *row.ledgerId < 1) {
        showAppToast(this, QStringLiteral("该账本尚未完成同步，暂时无法共享；请稍后重试"));
        return;
    }
    Navigator* navigator = Navigator::of(this);
    // The share page is reached through a function that has to be set elsewhere; without it, or
    // without a navigator around this page, the menu entry does nothing.
    if (!navigator || !LedgerPages::ledgerShare) return;
    // The result of the pushed page is ignored, and the list is not read again on return.
    spawn(navigator->push(LedgerPages::ledgerShare(phone_, *row.ledgerId, row.name)), this,
          [](const QVariant&) {});
}
