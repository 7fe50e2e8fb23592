/*
 * Shows the attachment library as a searchable list and runs what can be done with an entry:
 * share, open, rename, delete, reference to a record or hand to a draft, besides uploading a
 * batch. A click or key spawns a coroutine, which waits for the service under a page guard,
 * because the page may close meanwhile. Flags for loading, uploading and sharing are set around
 * those waits, and refresh() turns them into what is visible and enabled. Changes to the library
 * end in load() with the current search text, so the list comes from the service rather than being
 * patched here. A generation number lets the newest load win.
 */
#include "ui/attachment/existing_attachments_page.h"

#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/ai/content/share_out.h"
#include "core/attachment/attachment_ai_naming.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/foundation/startup/ui_config.h"
#include "core/ui/failure_text.h"
#include "platform/file_picker.h"
#include "ui/attachment/ai_naming_option_dialog.h"
#include "ui/attachment/attachment_bound_records_page.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/attachment/existing_attachments_model.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Passed to each spawn() on this page to name where the coroutine came from.
const QString kExistingAttachmentsPageWhere = u"现有附件页"_s;
// A reference: a copy made at load could run before the texts it copies exist.
const QString& kExistingAttachmentsPageLoadFailed = kCheckNetworkFailures.network;

// The file name of a share copy: "mt_share_" + id + "_" + the name ("attachment_" + id when it is
// blank), with the characters that file systems refuse made "_".
QString shareFileName(const ExistingAttachmentItem& item) {
    // The id in the name keeps copies apart when a batch holds two entries with the same name: 7
    // and 8, both "a.pdf", become "mt_share_7_a.pdf" and "mt_share_8_a.pdf".
    const QString id = QString::number(item.id);
    const QString name = item.name.trimmed().isEmpty() ? u"attachment_"_s + id : item.name;
    return safeTempFileName(u"mt_share_"_s + id + u'_' + name, id);
}

// "正在下载附件，准备分享...": it cannot be dismissed; the share that opens it closes it.
class ExistingAttachmentsPageShareProgressDialog : public AppDialog {
public:
    // With both ways of dismissing it switched off, done() in share() is what closes it, so each
    // way out of share() has to reach that call.
    explicit ExistingAttachmentsPageShareProgressDialog(QWidget* parent)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
        setObjectName(u"attachmentShareProgress"_s);
        setPreferredWidth(280);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 22);
        layout->setSpacing(14);
        layout->addWidget(new Spinner(this, Spinner::Tone::accent, 32), 0, Qt::AlignHCenter);
        QLabel* text = plainLabel(u"正在下载附件，准备分享..."_s, u"attachmentShareProgressText"_s);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    }
};

// The delete entry of the menu while the attachment is still referenced: grey, with the reason
// under it.
// Why an attachment register entries hold cannot go: an entry is never edited, so it keeps it.
QString existingAttachmentsRegisterNote(qint64 entries) {
    // Worded so that it can stand alone under the menu entry and also follow "该附件" in the toast of
    // remove().
    return u"已被 "_s + QString::number(entries) + u" 条台账记录引用，台账记录的原始凭证不能删除"_s;
}

// Builds the entry from a widget because a plain action has no room for a second line. The menu
// owns the action, and the action owns the widget from setDefaultWidget() on.
QWidgetAction* blockedDeleteAction(QMenu* menu, const QString& note) {
    auto* action = new QWidgetAction(menu);
    action->setObjectName(u"existing_attachment_delete"_s);
    action->setText(u"删除附件"_s);
    auto* widget = new QWidget();
    widget->setObjectName(u"existingAttachmentBlockedDelete"_s);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 6, 20, 6);
    layout->setSpacing(2);
    layout->addWidget(plainLabel(u"删除附件"_s, u"existingAttachmentDeleteTitle"_s));
    QLabel* reason = plainLabel(note, u"existingAttachmentDeleteNote"_s);
    // One line without wrapping lets the menu grow to the width of the reason.
    reason->setWordWrap(false);
    layout->addWidget(reason);
    // Disabling the widget greys both labels; disabling the action below also keeps it from being
    // triggered.
    widget->setEnabled(false);
    action->setDefaultWidget(widget);
    action->setEnabled(false);
    return action;
}

}  // namespace

// Three arguments choose the mode: a record id adds the reference entry to the menu, a non-empty
// draft label adds the draft entry, and multi-select makes a click select instead of opening the
// bound records. The parts are built before the first refresh(), which uses them without null
// checks.
ExistingAttachmentsPage::ExistingAttachmentsPage(const QString& phone, std::optional<qint64> recordId,
                                                 const QString& draftActionLabel, bool multiSelect,
                                                 QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      recordId_(recordId),
      draftActionLabel_(draftActionLabel),
      multiSelect_(multiSelect),
      model_(new ExistingAttachmentsModel(this)),
      proxy_(new ExistingAttachmentsProxy(this)),
      searchTimer_(TickerFactory::instance().create(this)) {
    setObjectName(u"existingAttachmentsPage"_s);
    proxy_->setSourceModel(model_);
    // Column 0 in ascending order, which the proxy's comparison turns into newest first. Without
    // this call the rows would stay in the service's order.
    proxy_->sort(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(u"现有附件"_s);
    uploadButton_ = new QToolButton();
    uploadButton_->setObjectName(u"existing_attachments_upload"_s);
    uploadButton_->setIcon(material_icons::icon(u"upload_file"_s, AppColors::kPrimary));
    uploadButton_->setIconSize(QSize(22, 22));
    uploadButton_->setToolTip(u"批量上传附件（任意类型，不绑定记账流水）"_s);
    uploadButton_->setCursor(Qt::PointingHandCursor);
    connect(uploadButton_, &QToolButton::clicked, this,
            [this] { spawn(uploadBatch(), kExistingAttachmentsPageWhere); });
    if (multiSelect_) {
        selectAllButton_ = new QPushButton(u"全选"_s);
        selectAllButton_->setObjectName(u"existing_attachments_select_all"_s);
        selectAllButton_->setProperty("link", true);
        selectAllButton_->setCursor(Qt::PointingHandCursor);
        connect(selectAllButton_, &QPushButton::clicked, this, [this] {
            // Follows the same test as the label set in refresh(), so the button does what it
            // says.
            if (model_->allSelected())
                model_->clearSelection();
            else
                model_->selectAll();
        });
        bar->addTrailing(selectAllButton_);
        bar->setSideWidths(88, 120);
    }
    bar->addTrailing(uploadButton_);
    layout->addWidget(bar);
    layout->addWidget(buildSearchField());
    layout->addWidget(buildBody(), 1);
    if (multiSelect_) layout->addWidget(buildSelectionBar());

    // Covers toggles, select all, clearing and setItems(), so those callers need not update the
    // selection bar themselves.
    connect(model_, &ExistingAttachmentsModel::selectionChanged, this, [this] { refresh(); });
    // Stopping it at its first tick turns the ticker into a single delayed search. A page that is
    // no longer shown does not ask the service.
    connect(searchTimer_, &Ticker::ticked, this, [this] {
        searchTimer_->stop();
        if (Navigator::isShown(this)) searchNow();
    });
    // Pulling the list down reloads it on a phone; here the usual key does.
    auto* reload = new QShortcut(QKeySequence::Refresh, this);
    // Reloads with the text now in the field, so a search stays in force.
    connect(reload, &QShortcut::activated, this, [this] { searchNow(); });

    refresh();
    // Once the page stands on the navigator.
    QTimer::singleShot(0, this, [this] { spawn(load(QString()), kExistingAttachmentsPageWhere); });
}

QWidget* ExistingAttachmentsPage::buildSearchField() {
    auto* box = new QWidget();
    box->setObjectName(u"existingAttachmentsSearchBox"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 10, 16, 8);
    search_ = new QLineEdit();
    search_->setObjectName(u"existing_attachments_search"_s);
    search_->setPlaceholderText(u"搜索附件名称"_s);
    search_->addAction(material_icons::icon(u"search"_s, AppColors::kMutedText), QLineEdit::LeadingPosition);
    // refresh() shows this icon while the field has text and hides it otherwise.
    clearAction_ = search_->addAction(material_icons::icon(u"close"_s, AppColors::kMutedText),
                                      QLineEdit::TrailingPosition);
    clearAction_->setObjectName(u"existing_attachments_search_clear"_s);
    clearAction_->setToolTip(u"清除"_s);
    // clear() reports a text change, which starts the delayed search; searchNow() then stops that
    // timer and loads at once, so the list is requested once.
    connect(clearAction_, &QAction::triggered, this, [this] {
        search_->clear();
        searchNow();
    });
    // Refreshes at once for the clear icon, while the request to the service waits for a pause in
    // typing.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        refresh();
        searchSoon();
    });
    // Enter skips the rest of the delay.
    connect(search_, &QLineEdit::returnPressed, this, [this] { searchNow(); });
    row->addWidget(search_);
    return box;
}

QWidget* ExistingAttachmentsPage::buildBody() {
    view_ = new QListView();
    view_->setObjectName(u"existing_attachments_list"_s);
    // The view sees the proxy, so each index it hands out has to go through mapToSource() before
    // it is used as a row of the model.
    view_->setModel(proxy_);
    // A view does not take ownership of its delegate; giving it the view as parent ties their
    // lifetimes.
    delegate_ = new ExistingAttachmentDelegate(multiSelect_, view_);
    view_->setItemDelegate(delegate_);
    // Lets the view measure one card for all, which keeps a list of thousands quick to lay out. It
    // holds because the delegate's height is constant.
    view_->setUniformItemSizes(true);
    // The view's own selection is off, as the model keeps the selected ids; two selections side by
    // side could disagree.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    view_->viewport()->setCursor(Qt::PointingHandCursor);
    connect(delegate_, &ExistingAttachmentDelegate::cardClicked, this,
            [this](const QModelIndex& index) { onCardClicked(index); });
    connect(delegate_, &ExistingAttachmentDelegate::menuRequested, this,
            [this](const QModelIndex& index, const QRect& button) { openMenu(index, button); });
    // A little room between the bar above and the first card.
    auto* listBox = new QWidget();
    listBox->setObjectName(u"existingAttachmentsListBox"_s);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 6, 0, 0);
    listLayout->addWidget(view_);
    // Holds the list together with the loading, failed and empty views; refresh() picks one
    // through showFor().
    body_ = new LoadStateStack(listBox, {.failedIcon = u"error_outline"_s,
                                         .retryText = u"重新加载"_s,
                                         .emptyText = u"暂无附件"_s,
                                         .failedKey = u"existingAttachmentsError"_s,
                                         .retryKey = u"existing_attachments_reload"_s,
                                         .emptyKey = u"existingAttachmentsEmpty"_s});
    body_->setObjectName(u"existingAttachmentsBody"_s);
    // Retries with the current search text, not the one that failed.
    connect(body_, &LoadStateStack::retryRequested, this, [this] { searchNow(); });
    return body_;
}

// Called in multi-select mode alone, so the widgets made here exist only there and refresh() must
// test the mode before it touches them.
QWidget* ExistingAttachmentsPage::buildSelectionBar() {
    selectionBar_ = new QFrame();
    selectionBar_->setObjectName(u"existingAttachmentsSelectionBar"_s);
    auto* row = new QHBoxLayout(selectionBar_);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    selectionText_ = plainLabel(QString(), u"existingAttachmentsSelectionText"_s);
    row->addWidget(selectionText_, 1);
    shareSelected_ = primaryButton(u"分享"_s);
    shareSelected_->setObjectName(u"existing_attachments_share_selected"_s);
    shareSelected_->setIcon(material_icons::icon(u"share"_s, Qt::white));
    // The selection is turned into a list of entries at the click, so changing it during the
    // downloads does not alter what is shared.
    connect(shareSelected_, &QPushButton::clicked, this,
            [this] { spawn(share(selectedInListOrder()), kExistingAttachmentsPageWhere); });
    row->addWidget(shareSelected_);
    return selectionBar_;
}

// The one place that derives the look of the page from its flags and the model. Call it after each
// change of loading_, uploading_, sharing_ or error_; it only reads them, so extra calls do no
// harm.
void ExistingAttachmentsPage::refresh() {
    const bool empty = model_->rowCount() == 0;
    body_->showFor(loading_, error_, !empty);
    clearAction_->setVisible(!search_->text().isEmpty());
    // An upload ends in a reload of its own, so it is not offered while either is under way.
    uploadButton_->setEnabled(!loading_ && !uploading_);
    if (multiSelect_) {
        selectAllButton_->setText(model_->allSelected() ? u"取消全选"_s : u"全选"_s);
        selectAllButton_->setEnabled(!empty);
        // Hidden during a load, because load() has just cleared the selection and the entries are
        // about to be replaced.
        selectionBar_->setVisible(!loading_);
        const int count = model_->selectedCount();
        selectionText_->setText(count == 0 ? u"点击卡片可多选附件"_s
                                           : u"已选择 "_s + QString::number(count) + u" 个附件"_s);
        shareSelected_->setText(count == 0 ? u"分享"_s : u"分享选中（"_s + QString::number(count) + u"）"_s);
        // Off while a share runs, which matches the early return in share(). With 3 selected the
        // text reads "分享选中（3）".
        shareSelected_->setEnabled(count > 0 && !sharing_);
    }
}

QString ExistingAttachmentsPage::searchText() const {
    return search_->text();
}

void ExistingAttachmentsPage::searchSoon() {
    searchTimer_->stop();
    // Each change of the text stops and restarts the wait, so typing "abc" quickly leads to one
    // search for "abc", not three.
    searchTimer_->start(std::chrono::milliseconds(kSearchDelayMs));
}

void ExistingAttachmentsPage::searchNow() {
    // Cancels a delayed search that is still waiting, which would repeat the same request a moment
    // later.
    searchTimer_->stop();
    spawn(load(searchText()), kExistingAttachmentsPageWhere);
}

// Walks the proxy's rows because the model's set of ids has no order. The result holds copies in
// the order seen on screen, which a reload cannot change.
QList<ExistingAttachmentItem> ExistingAttachmentsPage::selectedInListOrder() const {
    QList<ExistingAttachmentItem> items;
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        const ExistingAttachmentItem& item = model_->item(proxy_->mapToSource(proxy_->index(row, 0)).row());
        if (model_->isSelected(item.id)) items << item;
    }
    return items;
}

void ExistingAttachmentsPage::showErrorToast(const QString& text) {
    // An error that comes back after the page has left the screen is dropped.
    if (Navigator::isShown(this))
        showAppToast(this, text, {.backgroundColor = AppColors::kError, .centered = true, .duration = 2s});
}

void ExistingAttachmentsPage::onCardClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    // Copied, not referenced: a reload replaces the model's entries while the coroutine may still
    // be waiting.
    const ExistingAttachmentItem item = model_->item(proxy_->mapToSource(index).row());
    if (multiSelect_)
        model_->toggleSelected(item.id);
    else
        spawn(openBoundRecords(item), kExistingAttachmentsPageWhere);
}

// Made anew for each click from a copy of the entry, so the reference counts it judges by are
// those of the last load.
void ExistingAttachmentsPage::openMenu(const QModelIndex& index, const QRect& button) {
    if (!index.isValid()) return;
    const ExistingAttachmentItem item = model_->item(proxy_->mapToSource(index).row());
    auto* menu = new QMenu(this);
    menu->setObjectName(u"existingAttachmentMenu"_s);
    // The menu frees itself when it closes; as a child of the page it would otherwise pile up with
    // each click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The page is the context of each connection, so an action has no effect once the page is
    // destroyed.
    auto add = [&](const QString& text, const QString& name, auto then) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, then);
        return action;
    };
    if (recordId_)
        add(u"引用到当前记录"_s, u"existing_attachment_reference"_s,
            [this, item] { spawn(reference(item), kExistingAttachmentsPageWhere); });
    if (!draftActionLabel_.isEmpty()) {
        add(draftActionLabel_, u"existing_attachment_draft"_s, [this, item] {
            // Closes the page with the chosen id as its result. Unlike reference(), it asks
            // nothing of the service; binding is left to whoever opened the page.
            if (Navigator* navigator = Navigator::of(this))
                navigator->popPage(this, QVariant::fromValue(ExistingAttachmentSelection{item.id}));
        });
    }
    add(u"分享"_s, u"existing_attachment_share"_s,
        [this, item] { spawn(share({item}), kExistingAttachmentsPageWhere); });
    add(u"打开（图片在应用内，其它用默认应用）"_s, u"existing_attachment_open"_s,
        [this, item] { spawn(open(item), kExistingAttachmentsPageWhere); });
    add(u"重命名"_s, u"existing_attachment_rename"_s,
        [this, item] { spawn(rename(item), kExistingAttachmentsPageWhere); });
    // The first count that is not zero gives the reason, in the same order as in remove(). An
    // attachment with 1 voucher and 3 records shows the voucher note; the record note comes up
    // once the voucher is gone.
    if (item.voucherRefCount >= 1) {
        menu->addAction(blockedDeleteAction(menu, u"已被 "_s + QString::number(item.voucherRefCount) +
                                                      u" 张凭证引用，请先在对应凭证中解除绑定"_s));
    } else if (item.registerRefCount >= 1) {
        menu->addAction(blockedDeleteAction(menu, existingAttachmentsRegisterNote(item.registerRefCount)));
    } else if (item.refCount >= 1) {
        menu->addAction(blockedDeleteAction(
            menu, u"已被 "_s + QString::number(item.refCount) + u" 条记录引用，请先到记录里解除引用"_s));
    } else {
        add(u"删除附件"_s, u"existing_attachment_delete"_s,
            [this, item] { spawn(remove(item), kExistingAttachmentsPageWhere); });
    }
    popupMenuBeside(menu, button, this);
}

// Takes the keyword by value, as it has to outlive the caller's text. Loads may overlap, and the
// list then shows the answer to the last one started.
QCoro::Task<> ExistingAttachmentsPage::load(QString keyword) {
    // Cleared before the request, so nobody can act on selected entries that the new list may no
    // longer hold.
    if (multiSelect_) model_->clearSelection();
    // If "a" starts as number 5 and "ab" as number 6, the answer to "a" finds 5 against 6 and is
    // dropped, whichever comes back first.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    refresh();
    const PageGuard page = guardPage(this);
    const AttachmentListLoad<ExistingAttachmentItem> load = co_await page(loadExistingAttachments(keyword));
    // Leaves before touching loading_, which belongs to the newer load still on its way.
    if (generation != generation_) co_return;
    // Set, like error_, before setItems(), because that call signals a selection change and so
    // runs refresh() at once.
    loading_ = false;
    if (load.result.isOk()) {
        // An accepted reply without a list counts as a failure; an empty list is a valid answer
        // and shows the empty text.
        if (!load.rows) error_ = kExistingAttachmentsPageLoadFailed;
    } else {
        error_ = failureText(load.result, kCheckNetworkFailures);
    }
    // Without rows the list is emptied, so entries of an earlier keyword do not stay below a new
    // search text.
    model_->setItems(load.rows.value_or(QList<ExistingAttachmentItem>()));
    refresh();
}

// Downloads private copies of the entries one after another, then hands them over in a single
// share. One failed download ends the whole share, so a partial set is not sent.
QCoro::Task<> ExistingAttachmentsPage::share(QList<ExistingAttachmentItem> items) {
    // The menu entry remains available during a share, so a second request is turned away here.
    if (sharing_ || items.isEmpty()) co_return;
    const PageGuard page = guardPage(this);
    sharing_ = true;
    refresh();
    // A child of the page, so it may be destroyed during a wait; the QPointer then reads null
    // instead of dangling.
    QPointer<ExistingAttachmentsPageShareProgressDialog> progress =
        new ExistingAttachmentsPageShareProgressDialog(this);
    progress->present();
    const QPointer<ExistingAttachmentsPage> self(this);
    // Whatever happens next, the dialog goes, and the flag with it while the page stands.
    const auto finish = [self, progress] {
        if (progress && !progress->isClosed()) progress->done(QDialog::Accepted);
        if (self && Navigator::isShown(self)) {
            self->sharing_ = false;
            self->refresh();
        }
    };
    // Covers the exits by exception, such as one that is not an AppError and passes the catch
    // below.
    auto finishOnExit = qScopeGuard(finish);

    QString error;
    QStringList paths;
    for (const ExistingAttachmentItem& item : items) {
        try {
            paths << co_await page(fetchToPrivateCopy(item.filePath, shareFileName(item)));
        } catch (const AppError& e) {
            Logger::logWarn(u"附件下载失败"_s, {.error = e.message()});
            error = u"附件下载失败，请检查网络后重试"_s;
            break;
        }
    }
    std::optional<ShareOutResult> result;
    if (error.isEmpty()) {
        // One file goes out under its own name; several share a general title.
        const bool single = items.size() == 1;
        const QString subject = single ? items.first().name : u"青禾簿附件"_s;
        const QString text = single ? items.first().name : u"青禾簿附件分享"_s;
        result = co_await page(shareOutFilesSilently(paths, subject, text));
        if (result->status == ShareOutStatus::failed) error = u"分享失败，请稍后重试"_s;
    }
    // Dismissed and then called by hand, so the dialog closes before a toast appears and the
    // clean-up does not run twice.
    finishOnExit.dismiss();
    finish();
    // An empty error means the share was reached, so the result is set and may be read in the
    // other branch. An outcome without a toast text ends silently.
    if (!error.isEmpty()) {
        showErrorToast(error);
    } else if (const std::optional<QString> text = shareOutToastText(*result)) {
        showAppToast(this, *text);
    }
}

QCoro::Task<> ExistingAttachmentsPage::open(ExistingAttachmentItem item) {
    // Tested before anything is downloaded, as there is no address to fetch.
    if (item.filePath.isEmpty()) {
        showAppToast(this, u"该附件缺少文件地址，无法打开"_s);
        co_return;
    }
    const PageGuard page = guardPage(this);
    QString path;
    try {
        // Both ways of opening need a local file, so the copy is fetched first; its name is the
        // attachment's, made fit for the file system.
        path = co_await page(
            fetchToPrivateCopy(item.filePath, safeTempFileName(item.name, QString::number(item.id))));
    } catch (const AppError& e) {
        Logger::logError(u"附件下载失败"_s, {.error = e.message()});
        // The download may fail after the page was left; the log entry is kept, the toast is not
        // shown.
        if (page.shown()) showAppToast(this, u"文件下载失败，请检查网络"_s);
        co_return;
    }
    // Decided by the file name, not by the content. The preview also offers the system
    // application, so a picture can still be opened outside.
    if (isInAppPreviewableImage(item.name)) {
        co_await showInAppImagePreview(this, path, {.title = item.name, .onOpenWithSystemApp = [path] {
                                                        return openFileWithSystemApp(path, true);
                                                    }});
        co_return;
    }
    // A false answer is taken to mean that no application handles the type, and the toast says so.
    if (!co_await page(openFileWithSystemApp(path, true)))
        showAppToast(this, u"无法打开该文件，"_s + acctMissingViewerHint(u"该类型"_s));
}

// The prompt and the request happen in the called helper. Without a new name nothing has changed,
// so the reload is skipped and the selection and scroll position are left alone.
QCoro::Task<> ExistingAttachmentsPage::rename(ExistingAttachmentItem item) {
    const PageGuard page = guardPage(this);
    const std::optional<QString> renamed = co_await page(
        promptAndRenameAttachment(this, item.name, item.id, item.refCount, item.voucherRefCount));
    if (renamed) co_await load(searchText());
}

// Goes on only when all three counts are zero. They date from the last load, so the service still
// has the last word and may refuse with its own message.
QCoro::Task<> ExistingAttachmentsPage::remove(ExistingAttachmentItem item) {
    if (item.voucherRefCount >= 1) {
        showAppToast(this, u"该附件已被 "_s + QString::number(item.voucherRefCount) +
                               u" 张凭证引用，请先在对应凭证中解除绑定"_s);
        co_return;
    }
    if (item.registerRefCount >= 1) {
        showAppToast(this, u"该附件"_s + existingAttachmentsRegisterNote(item.registerRefCount));
        co_return;
    }
    if (item.refCount >= 1) {
        showAppToast(this, u"该附件已被 "_s + QString::number(item.refCount) +
                               u" 条记账记录引用，请先到对应记录里解除引用"_s);
        co_return;
    }
    const PageGuard page = guardPage(this);
    const bool confirmed = co_await page(showConfirmDialog(
        this, {.title = u"删除附件"_s,
               .message = u"将删除附件「"_s + item.name + u"」及其文件，删除后不可恢复。\n"_s +
                          u"该附件尚未绑定任何记账记录，也未被任何合规凭证引用，删除不影响账目。"_s,
               .confirmText = u"确认删除"_s,
               .destructive = true}));
    // Nothing has been sent up to here, so cancelling changes nothing.
    if (!confirmed) co_return;
    const ServiceResult reply = co_await page(requestAttachmentDelete(item.id));
    if (reply.isOk()) {
        // The list is reloaded before the toast, so the entry has gone from it when the message
        // appears. load() is awaited without the guard here, which is why the page is checked once
        // more.
        co_await load(searchText());
        page.check();
        showAppToast(this, u"已删除附件「"_s + item.name + u"」"_s);
    } else if (reply.isRefused()) {
        // A refusal shows the service's reason, or a general hint if it gave none.
        showAppToast(this, u"删除失败："_s + (reply.message.isEmpty() ? u"请稍后重试"_s : reply.message));
    } else {
        // What remains is a request that got no proper answer; its error goes to the log and the
        // user sees a hint about the network.
        Logger::logError(u"删除附件失败"_s, {.error = reply.error});
        showAppToast(this, u"删除失败，请检查网络"_s);
    }
}

// Binds the attachment to the record the page was opened for, then closes the page with the
// attachment's id. On failure the page stays, so another attachment can be tried.
QCoro::Task<> ExistingAttachmentsPage::reference(ExistingAttachmentItem item) {
    if (!recordId_) co_return;
    const PageGuard page = guardPage(this);
    const ServiceResult reply = co_await page(requestAttachmentReference(item.id, *recordId_));
    if (reply.isOk()) {
        showAppToast(this, u"已引用附件"_s,
                     {.backgroundColor = AppColors::kSuccess, .centered = true, .duration = 1s});
        // Outside a navigator there is nothing to close, and the page stays with its toast.
        if (Navigator* navigator = Navigator::of(this))
            navigator->popPage(this, QVariant::fromValue(ExistingAttachmentSelection{item.id}));
    } else {
        showErrorToast(failureText(reply, kRetryLaterFailures));
    }
}

// Runs in stages: pick files, offer AI naming if there are pictures, settle the names, upload,
// reload. Cancelling at any dialog ends the batch before the first upload.
QCoro::Task<> ExistingAttachmentsPage::uploadBatch() {
    if (uploading_) co_return;
    const PageGuard page = guardPage(this);
    QStringList paths;
    try {
        paths = co_await page(FilePicker::instance().pickFiles());
    } catch (const AppError& e) {
        Logger::logError(u"❌ 打开系统文件对话框失败: "_s + e.message());
        co_return;
    }
    // Nothing chosen ends here, before the flag is set and the button goes grey.
    if (paths.isEmpty()) co_return;
    uploading_ = true;
    refresh();
    const QPointer<ExistingAttachmentsPage> self(this);
    // Resets the flag on each way out from here, cancelled dialogs and exceptions included;
    // otherwise the upload button would stay off. It goes through the guarded pointer because the
    // page may be gone by then.
    const auto done = qScopeGuard([self] {
        if (!self || !Navigator::isShown(self)) return;
        self->uploading_ = false;
        self->refresh();
    });

    // Kept apart from the names to save under, because failures are reported under the file names
    // the user picked.
    QStringList fileNames;
    QList<AcctNameSuggestInput> inputs;
    int pictures = 0;
    for (const QString& path : paths) {
        fileNames << baseNameOfPath(path);
        inputs << AcctNameSuggestInput{path, fileNames.last()};
        // Counts the pictures, as the question about AI naming is put only when there is at least
        // one.
        if (co_await page(acctIsImageFile(path, fileNames.last()))) ++pictures;
    }
    bool aiNaming = false;
    if (pictures > 0) {
        const std::optional<bool> answer =
            co_await page(showAiNamingOptionDialog(this, int(paths.size()), pictures));
        // No answer cancels the batch, whereas an answer of false goes on with the file names.
        if (!answer) co_return;
        aiNaming = *answer;
    }
    QStringList names = fileNames;
    if (aiNaming) {
        const QList<std::optional<QString>> suggestions =
            co_await page(suggestAttachmentDefaultNames(inputs, phone_));
        // Suggestions match the files by position, and a file without one keeps its own name. For
        // "a.jpg" and "b.pdf" with suggestions "x" and none, the names become "x" and "b.pdf". The
        // second bound covers a shorter list.
        for (qsizetype i = 0; i < names.size() && i < suggestions.size(); ++i)
            if (suggestions[i]) names[i] = *suggestions[i];
    }
    // Settles the names of the whole batch before any file is sent; no result means it was
    // cancelled.
    const std::optional<QStringList> finalNames =
        co_await page(resolveAttachmentNamesBeforeSave(this, this, names, paths));
    if (!finalNames) co_return;

    int uploaded = 0;
    QStringList failures;
    // One file at a time, and a failed one does not stop the rest. Position i has to mean the same
    // file in paths, fileNames and the final names.
    for (qsizetype i = 0; i < paths.size() && i < finalNames->size(); ++i) {
        const ServiceResult reply = co_await page(uploadLibraryAttachment(finalNames->at(i), paths[i]));
        if (reply.isOk()) {
            ++uploaded;
        } else if (reply.isRefused()) {
            // A refusal carries the service's reason; the branch below, for requests without a
            // proper answer, says that the network failed and logs the error.
            failures << fileNames[i] + u"："_s + (reply.message.isEmpty() ? u"上传失败"_s : reply.message);
        } else {
            Logger::logError(u"附件库上传失败："_s + fileNames[i], {.error = reply.error});
            failures << fileNames[i] + u"：网络异常"_s;
        }
    }
    // Reloads even if each file failed. The uploading flag is still set meanwhile, so the button
    // comes back when the coroutine ends.
    co_await load(searchText());
    page.check();
    if (failures.isEmpty()) {
        showAppToast(this, u"已上传 "_s + QString::number(uploaded) +
                               u" 个附件到附件库（未绑定记账流水，可随时引用）"_s);
    } else {
        // With 3 files and "b.pdf" refused as "太大" it reads "已上传 2 个；1 个失败：b.pdf：太大". It stays for
        // 6 seconds, since the list of reasons can be long.
        showAppToast(this,
                     u"已上传 "_s + QString::number(uploaded) + u" 个；"_s +
                         QString::number(failures.size()) + u" 个失败："_s + failures.join(u"；"_s),
                     {.duration = 6s});
    }
}

// Pushes the page on top of this one with its own copy of the entry. The list is not reloaded on
// return, so its counts stay those of the last load.
QCoro::Task<> ExistingAttachmentsPage::openBoundRecords(ExistingAttachmentItem item) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new AttachmentBoundRecordsPage(item));
}
