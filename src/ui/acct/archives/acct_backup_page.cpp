/*
 * Lists a ledger's backups as cards and lets the user make, download or restore one. The
 * constructor lays out the page, draws it once and starts loading the list. The AcctBackups object
 * holds the list, the loading flag and the error text, and its changed signal leads back to
 * render(), which rebuilds the cards from that state. The three actions are coroutines started by
 * button clicks. They report through toasts, and those that alter the stored backups reload the
 * list afterwards.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/archives/acct_backup_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Label handed to spawn with the two loads the constructor starts. The button actions pass the
// page and an empty callback instead.
const QString kAcctBackupPageWhere = u"备份与恢复"_s;

using acct_parts::keyed;
using acct_parts::roleLabel;

QPushButton* acctBackupPageTextButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    acct_parts::styleLink(button);
    return button;
}

}  // namespace

// The page layout must be built before the first render(), because page_ holds null pointers until
// acctCardListPage returns and render() goes straight through them.
AcctBackupPage::AcctBackupPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent), backups_(new AcctBackups(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctBackupPage"_s);
    auto* guide = new AcctGuideCard(
        u"为什么建议定期备份"_s,
        u"会计数据一旦丢失，账簿和凭证都要重建，税也说不清。备份会保存科目、期初余额、会计期间、类别→科目映射"
        u"与凭证分录"
        "（账簿与报表可由凭证重新生成），换手机或误操作后可以恢复；恢复前系统会自动再做一份当前数据快照，"
        "恢复后凭证上的原始凭证附件需要到附件库重新引用（备份不含附件图片/文件本体）。"_s,
        u"财会〔2024〕12号（数据可靠存储、容灾与备份）"_s);
    auto* backupButton = primaryButton(u"立即备份"_s);
    backupButton->setObjectName(u"backup_create"_s);
    backupButton->setIcon(material_icons::icon(u"cloud_upload"_s, Qt::white));
    backupButton->setFixedHeight(46);
    // The guide card and the button are created without a parent. Adding them to the page's column
    // gives them one, so Qt deletes them with the page.
    page_ = acctCardListPage(this, u"备份与恢复"_s, {guide, backupButton},
                             {.retryText = QString(),
                              .emptyText = u"暂无备份记录"_s,
                              .failedKey = u"backup_error"_s,
                              .emptyKey = u"backup_empty"_s});
    connect(backupButton, &QPushButton::clicked, this, [this] { spawn(backup(), this, [] {}); });
    // Connected before the load below starts, so a change that load reports is drawn.
    connect(backups_, &AcctBackups::changed, this, &AcctBackupPage::render);
    render();
    spawn(AcctGuide::load(), kAcctBackupPageWhere);
    spawn(backups_->load(), kAcctBackupPageWhere);
}

// Safe to repeat at will: acctShowCards sets the load state, removes the old cards and builds new
// ones when the state is content. Nothing may keep a pointer to a card between calls.
void AcctBackupPage::render() {
    acctShowCards(page_, backups_->isLoading(), backups_->errorText(), backups_->backups(),
                  [this](const AcctBackupCard& backup, int index) { return backupCard(backup, index); });
}

// Builds one card. The index is the position in the list counted from 0, so the first card is
// keyed backup_card_0, and the keys shift when the list changes.
QWidget* AcctBackupPage::backupCard(const AcctBackupCard& backup, int index) {
    const AcctBackupCard& texts = backup;
    auto* card = new Card();
    auto* row = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->setSpacing(2);
    auto* title = roleLabel(texts.title, "title");
    title->setObjectName(u"backup_title"_s);
    left->addWidget(title);
    auto* date = roleLabel(texts.dateLine, "muted");
    date->setObjectName(u"backup_date"_s);
    auto* size = roleLabel(texts.sizeLine, "muted");
    size->setObjectName(u"backup_size"_s);
    left->addWidget(date);
    left->addWidget(size);
    row->addLayout(left, 1);
    QPushButton* download = acctBackupPageTextButton(u"下载"_s, u"backup_download"_s);
    QPushButton* restore = acctBackupPageTextButton(u"恢复"_s, u"backup_restore"_s);
    row->addWidget(download);
    row->addWidget(restore);
    card->body()->addLayout(row);
    // The lambdas copy the backup, since the reference belongs to a list that a reload may replace
    // before the click. The explicit this-> is needed because the local buttons download and
    // restore hide the methods of the same names.
    connect(download, &QPushButton::clicked, this,
            [this, backup] { spawn(this->download(backup), this, [] {}); });
    connect(restore, &QPushButton::clicked, this,
            [this, backup] { spawn(this->restore(backup), this, [] {}); });
    return keyed(card, u"backup_card_%1"_s.arg(index));
}

// create() answers with a text when it refuses and with nothing on success. A refusal is shown and
// ends the action, leaving the list as it is; otherwise the list is reloaded before the success
// toast.
QCoro::Task<> AcctBackupPage::backup() {
    const PageGuard page = guardPage(this);
    const std::optional<QString> refused = co_await page(backups_->create());
    if (refused) {
        showAppToast(this, *refused);
        co_return;
    }
    co_await page(backups_->load());
    showAppToast(this, u"备份已生成，可在下方卡片点「下载」取回文件"_s);
}

// Takes the backup by value so that the coroutine owns its copy while it is suspended, whatever
// happens to the card or the list meanwhile.
QCoro::Task<> AcctBackupPage::download(AcctBackupCard backup) {
    const PageGuard page = guardPage(this);
    const AcctBackupCard& texts = backup;
    // An address of blanks counts as missing, so no fetch is started for it.
    if (texts.downloadUrl.trimmed().isEmpty()) {
        showAppToast(this, u"该备份没有可下载地址，请重新生成备份"_s);
        co_return;
    }
    const AcctDownloadResult result = co_await page(
        downloadAndShareAcctFile(texts.downloadUrl, acctBackupFileName(backup, Clock::instance().nowMs())));
    showAppToast(this, result.message);
}

// Asks once for any backup and a second time when the ledger has posted vouchers. Declining either
// question returns before backups_->restore() is called, so nothing has been replaced by then. As
// in create(), a returned text means failure.
QCoro::Task<> AcctBackupPage::restore(AcctBackupCard backup) {
    const PageGuard page = guardPage(this);
    const bool confirmed =
        co_await page(showConfirmDialog(this, {.title = u"确认恢复备份？"_s,
                                               .message = acctRestoreConfirmText(backup.confirmName),
                                               .confirmText = u"确认恢复"_s,
                                               .confirmKey = u"backup_restore_confirm"_s}));
    if (!confirmed) co_return;
    // Posted vouchers are replaced too: a second, plain question.
    if (co_await page(backups_->hasPostedVouchers())) {
        const bool again = co_await page(showConfirmDialog(
            this,
            {.title = u"再次确认恢复"_s,
             .message = u"恢复会替换全部凭证与期初余额：本账套已记账的凭证也会换成备份里的样子，"
                        "备份之后记的凭证将不再出现在账簿中（恢复前的快照仍可再恢复回来）。确定继续吗？"_s,
             .confirmText = u"仍然恢复"_s,
             .destructive = true,
             .confirmKey = u"backup_restore_confirm_again"_s}));
        if (!again) co_return;
    }
    const std::optional<QString> failed = co_await page(backups_->restore(backup));
    if (failed) {
        showAppToast(this, *failed);
        co_return;
    }
    showAppToast(this, u"已恢复备份"_s);
    // The snapshot made before the restore shows at once.
    co_await page(backups_->load());
}
