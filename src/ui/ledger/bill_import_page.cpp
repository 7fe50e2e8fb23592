/*
 * Lets the user choose a ledger and a bill file, posts the file for import and turns the reply
 * into voucher drafts. The page's state lives in members, and refresh() copies it to the widgets,
 * so a handler changes the members first and then calls refresh(). loadLedgers() fills the ledger
 * list, pickBillFile() reads a file into memory, and startImport() sends what those two left
 * behind. All three are coroutines that wait through a PageGuard. `importing_` keeps a second
 * import or a new choice of file from starting while one import runs.
 */
#include "ui/ledger/bill_import_page.h"

#include "base/acct_books_start_text.h"
#include "base/app_error.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/bill/bill_import.h"
#include "core/foundation/session/login_manager.h"
#include "platform/file_picker.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kBillImportPageWhere = u"导入数据页"_s;

// Waits for a file being read.
QCoro::Task<BillFileRead> awaitRead(QFuture<BillFileRead> reading) {
    // Turns the future into a task, the form in which pickBillFile() hands it to the page guard.
    // The parameter is a copy, so the coroutine keeps its own handle on the result during the
    // wait.
    co_return co_await reading;
}

// "处理中，请稍等...": it cannot be dismissed; the import that opens it closes it.
class BillImportProgressDialog : public AppDialog {
public:
    BillImportProgressDialog(QWidget* parent, QDateTime started)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}),
          started_(std::move(started)),
          elapsed_(plainLabel(QString(), u"billImportElapsed"_s)),
          ticker_(TickerFactory::instance().create(this)) {
        setObjectName(u"billImportProgressDialog"_s);
        setPreferredWidth(300);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 20);
        layout->setSpacing(10);
        layout->addWidget(new Spinner(this, Spinner::Tone::accent, 32), 0, Qt::AlignHCenter);
        layout->addSpacing(4);
        QLabel* title = plainLabel(u"处理中，请稍等..."_s, u"billImportProgressTitle"_s);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        QLabel* hint = plainLabel(u"AI 正在分析账单每一笔记录的收支与分类"_s, u"billImportProgressHint"_s);
        hint->setAlignment(Qt::AlignCenter);
        layout->addWidget(hint);
        elapsed_->setAlignment(Qt::AlignCenter);
        layout->addWidget(elapsed_);
        // Shown once by hand, since the first tick comes a second later and the line would be
        // empty until then.
        showElapsed();
        QObject::connect(ticker_, &Ticker::ticked, this, [this] { showElapsed(); });
        ticker_->start(1s);
    }

    void stopTimer() { ticker_->stop(); }

private:
    void showElapsed() {
        // Worked out from the start time and not by counting ticks, so a late or lost tick does
        // not make the shown time drift.
        const qint64 seconds = started_.secsTo(Clock::instance().now());
        elapsed_->setText(u"已等待 "_s + billImportElapsedText(seconds));
    }

    QDateTime started_;
    QLabel* elapsed_;
    Ticker* ticker_;
};

// Closes the progress dialog whichever way the import ends.
class ProgressScope {
public:
    // The dialog is held through a QPointer, which turns null if the dialog is deleted elsewhere;
    // close() then does nothing.
    explicit ProgressScope(BillImportProgressDialog* dialog) : dialog_(dialog) {}
    ~ProgressScope() { close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    // May be called early, as startImport() does, and again by the destructor: the first call
    // clears the pointer and the second returns at once.
    void close() {
        if (!dialog_) return;
        dialog_->stopTimer();
        // A dialog that has already closed must not be finished a second time.
        if (!dialog_->isClosed()) dialog_->done(QDialog::Accepted);
        dialog_ = nullptr;
    }

private:
    QPointer<BillImportProgressDialog> dialog_;
};

// Only reports, so unlike the progress dialog it may be dismissed in any way. All lines are built
// in the constructor, and the reference to the summary is not kept.
class BillImportResultDialog : public AppDialog {
public:
    BillImportResultDialog(QWidget* parent, const BillImportSummary& summary)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"billImportResultDialog"_s);
        setPreferredWidth(340);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 16);
        layout->setSpacing(12);

        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        heading->addWidget(plainLabel(u"导入完成"_s, u"dialogTitle"_s));
        if (summary.isAi) {
            QLabel* badge = plainLabel(u"AI 生成"_s, u"aiBadge"_s);
            badge->setWordWrap(false);
            heading->addWidget(badge, 0, Qt::AlignVCenter);
        }
        heading->addStretch(1);
        layout->addLayout(heading);

        QStringList lines{u"共识别 %1 条记录"_s.arg(summary.total),
                          u"成功导入 %1 条"_s.arg(summary.successCount),
                          u"失败 %1 条"_s.arg(summary.failCount)};
        // Rows that were no transaction (totals, notes, duplicates) are told apart from failures.
        if (summary.skipCount > 0) lines << u"跳过 %1 条"_s.arg(summary.skipCount);
        // Adds a heading and at most five rows; an empty list adds nothing, not even the heading.
        // With 8 rows it shows five and then "...等 8 条", where the number is the total and not the
        // three left out.
        const auto details = [&lines](const QString& heading, const QList<BillImportFailure>& rows) {
            if (rows.isEmpty()) return;
            lines << heading;
            for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), 5); ++i)
                lines << u"  第"_s + rows[i].row + u"行："_s + rows[i].reason;
            if (rows.size() > 5) lines << u"  ...等 %1 条"_s.arg(rows.size());
        };
        details(u"失败明细："_s, summary.failures);
        details(u"跳过明细："_s, summary.skipped);
        auto* content = new QWidget();
        content->setObjectName(u"billImportResultContent"_s);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        contentLayout->setSpacing(6);
        for (const QString& line : lines)
            contentLayout->addWidget(plainLabel(line, u"billImportResultLine"_s));
        // Takes up the spare height, so that a few lines stay together at the top.
        contentLayout->addStretch(1);
        auto* scroll = new QScrollArea();
        scroll->setObjectName(u"billImportResultScroll"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        // The area claims the height its text needs, up to 320: content 150 high gets 150 and
        // shows whole, content 900 high gets 320 and scrolls.
        scroll->setMinimumHeight(std::min(content->sizeHint().height(), 320));
        layout->addWidget(scroll, 1);

        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        QPushButton* ok = primaryButton(u"知道了"_s);
        ok->setObjectName(u"bill_import_result_ok"_s);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { accept(); });
        buttons->addWidget(ok);
        layout->addLayout(buttons);
    }
};

}  // namespace

// The tappable box of the file card: an upload icon and "点击选择账单文件", or the chosen file's
// name with its format under it.
class BillFileBox : public QPushButton {
public:
    BillFileBox() : icon_(new QLabel()), name_(new QLabel()), format_(new QLabel()) {
        setObjectName(u"bill_import_file"_s);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(96);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(6);
        icon_->setFixedSize(32, 32);
        // The labels cover much of the button. With the mouse passing through them, a click on the
        // icon or the text still reaches the button.
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon_, 0, Qt::AlignHCenter);
        for (QLabel* label : {name_, format_}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(label);
        }
        name_->setObjectName(u"billFileName"_s);
        format_->setObjectName(u"billFileFormat"_s);
        // The empty state is drawn by the same code as a chosen file, so the two cannot drift
        // apart.
        setFile(std::nullopt, std::nullopt);
    }

    void setFile(const std::optional<QString>& name, const std::optional<QString>& format) {
        // Both parts are needed; a name without a format is shown as nothing chosen.
        const bool chosen = name && format;
        icon_->setPixmap(
            material_icons::icon(chosen ? "description"_L1 : "upload_file"_L1, AppColors::kPrimary)
                .pixmap(32, 32));
        name_->setText(chosen ? *name : u"点击选择账单文件"_s);
        format_->setText(chosen ? format->toUpper() : QString());
        format_->setVisible(chosen);
        setProperty("chosen", chosen);
        style()->unpolish(this);
        style()->polish(this);
    }

    // QPushButton works out its size from its own text and icon, which are unset here. Without
    // these two overrides the labels laid out inside it would not count and could be cut off.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

private:
    QLabel* icon_;
    QLabel* name_;
    QLabel* format_;
};

// 125 seconds read "02:05", and an hour reads "60:00", as minutes do not wrap. A negative span,
// which a clock set back during the wait can give, reads "00:00".
QString billImportElapsedText(qint64 elapsedSeconds) {
    const qint64 seconds = std::max<qint64>(0, elapsedSeconds);
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// The summary is taken by value because startImport() spawns this task and ends without waiting
// for it, so its own copy may be gone while the dialog is still open.
QCoro::Task<> showBillImportResultDialog(QWidget* parent, BillImportSummary summary) {
    co_await openDialog(new BillImportResultDialog(parent, summary));
}

BillImportPage::BillImportPage(const QString& phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent), phone_(phone), loginManager_(loginManager) {
    setObjectName(u"billImportPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"导入数据"_s));

    auto* content = new QWidget();
    content->setObjectName(u"billImportContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(14);
    column->addWidget(buildLedgerCard());
    column->addWidget(buildFileCard());
    column->addWidget(buildImportButton());
    column->addWidget(
        plainLabel(u"说明：支持 xlsx / xls / txt 账单文件；提交后由 AI "
                   "智能分析每一笔记录的收支属性、分类与备注，并写入所选账本。处理期间请勿关闭页面。"_s,
                   u"billImportNote"_s));
    column->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"billImportScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // Has to come after the three cards are built: refresh() uses the ledger box, the retry link,
    // the file box and the import button, which the build methods create.
    refresh();
    // Once the page stands on the navigator.
    QTimer::singleShot(0, this, [this] { spawn(loadLedgers(), kBillImportPageWhere); });
}

// Ends a running file read before the page's members go: it asks for the cancel, then blocks until
// the read has finished. When no file was ever read the future is an empty one, which counts as
// finished, so the wait returns at once.
BillImportPage::~BillImportPage() {
    reading_.cancel();
    reading_.waitForFinished();
}

QWidget* BillImportPage::buildLedgerCard() {
    auto* card = new Card();
    card->body()->addWidget(plainLabel(u"账单所属账本"_s, u"billImportCardTitle"_s));
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(iconLabel("menu_book", AppColors::kPrimary, 22));
    ledgerBox_ = new QComboBox();
    ledgerBox_->setObjectName(u"bill_import_ledger"_s);
    ledgerBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // `activated` is sent for the user's choice only, so the setCurrentIndex() in refresh() does
    // not come back here and overwrite `selectedLedger_`.
    connect(ledgerBox_, &QComboBox::activated, this, [this](int index) {
        // The index fits `ledgerNames_` because refresh() fills the box from that list in the same
        // order.
        if (index >= 0 && index < ledgerNames_.size()) selectedLedger_ = ledgerNames_[index];
    });
    row->addWidget(ledgerBox_, 1);
    card->body()->addLayout(row);
    // refresh() shows or hides this link according to `ledgerListFailed_`. A click repeats the
    // same load that the page runs when it opens.
    ledgerRetry_ = new QPushButton(u"账本列表加载失败，点击重试"_s);
    ledgerRetry_->setObjectName(u"bill_import_ledger_retry"_s);
    ledgerRetry_->setProperty("link", true);
    ledgerRetry_->setCursor(Qt::PointingHandCursor);
    connect(ledgerRetry_, &QPushButton::clicked, this,
            [this] { spawn(loadLedgers(), kBillImportPageWhere); });
    card->body()->addWidget(ledgerRetry_, 0, Qt::AlignLeft);
    return card;
}

QWidget* BillImportPage::buildFileCard() {
    auto* card = new Card();
    card->body()->addWidget(plainLabel(u"账单文件"_s, u"billImportCardTitle"_s));
    card->body()->addWidget(plainLabel(u"仅支持 xlsx、xls、txt 三种格式"_s, u"billImportCardHint"_s));
    fileBox_ = new BillFileBox();
    connect(fileBox_, &QPushButton::clicked, this, [this] { spawn(pickBillFile(), kBillImportPageWhere); });
    card->body()->addWidget(fileBox_);
    return card;
}

QWidget* BillImportPage::buildImportButton() {
    importButton_ = primaryButton(u"开始导入"_s);
    importButton_->setObjectName(u"bill_import_submit"_s);
    importButton_->setIcon(material_icons::icon("auto_awesome"_L1, Qt::white));
    importButton_->setIconSize(QSize(18, 18));
    // Raises the minimum height that makePrimary() has set, so it must come after primaryButton().
    importButton_->setMinimumHeight(46);
    importButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(importButton_, &QPushButton::clicked, this,
            [this] { spawn(startImport(), kBillImportPageWhere); });
    return importButton_;
}

// Brings all the widgets in line with the members. It keeps no state of its own, so it can be
// called after any change and as often as needed.
void BillImportPage::refresh() {
    QStringList shown;
    for (int i = 0; i < ledgerBox_->count(); ++i) shown << ledgerBox_->itemText(i);
    // The box is refilled only when the names differ, so a refresh for another reason, such as a
    // new file, does not rebuild the list.
    if (shown != ledgerNames_) {
        // Clearing and filling move the current index. With the signals blocked, nobody hears of
        // these steps in between.
        const QSignalBlocker block(ledgerBox_);
        ledgerBox_->clear();
        ledgerBox_->addItems(ledgerNames_);
    }
    // indexOf() gives -1 for a name that is not in the list, as before the first load, and the box
    // then shows no selection.
    ledgerBox_->setCurrentIndex(int(ledgerNames_.indexOf(selectedLedger_)));
    ledgerRetry_->setVisible(ledgerListFailed_);
    fileBox_->setFile(fileName_, fileFormat_);
    importButton_->setText(importing_ ? u"导入中..."_s : u"开始导入"_s);
    importButton_->setEnabled(!importing_);
}

void BillImportPage::showTip(const QString& text) {
    // Most tips follow a wait during which the user may have gone to another page; the tip is then
    // dropped and does not appear over that page.
    if (!Navigator::isShown(this)) return;
    AppToastHost* host = AppToastHost::of(this);
    if (!host) return;
    host->clear();
    AppToastBar bar;
    bar.text = text;
    bar.centered = true;
    bar.duration = 3s;
    host->show(appToastBar(bar));
}

// Three endings are told apart. Names replace the list and clear the failure mark, a refusal
// changes nothing on the page, and any other failure brings up the retry link. After a failed
// reload the names loaded earlier stay usable.
QCoro::Task<> BillImportPage::loadLedgers() {
    const PageGuard page = guardPage(this);
    const BillImportLedgers ledgers = co_await page(loadBillImportLedgers(phone_));
    if (ledgers.names) {
        ledgerNames_ = *ledgers.names;
        ledgerIds_ = ledgers.ids;
        sharedLedgerIds_ = ledgers.shared;
        // A reload keeps the user's choice as long as that ledger is still in the list, else it
        // falls back to the first.
        if (!ledgerNames_.contains(selectedLedger_)) selectedLedger_ = ledgerNames_.first();
        ledgerListFailed_ = false;
        refresh();
    } else if (!ledgers.refused) {
        ledgerListFailed_ = true;
        refresh();
    }
}

QCoro::Task<> BillImportPage::pickBillFile() {
    // A new file during an import would change the content under it, and `picking_` keeps a second
    // click from opening another file dialog.
    if (importing_ || picking_) co_return;
    const PageGuard page = guardPage(this);
    picking_ = true;
    const QPointer<BillImportPage> self(this);
    // Resets the flag on every way out, exceptions included. The QPointer is there because the
    // coroutine may be unwound after the page has been deleted, when `this` can no longer be used.
    const auto donePicking = qScopeGuard([self] {
        if (self) self->picking_ = false;
    });

    std::optional<QString> path;
    try {
        path =
            co_await page(FilePicker::instance().pickFile({u"账单文件"_s, {u"xlsx"_s, u"xls"_s, u"txt"_s}}));
    } catch (const AppError& e) {
        Logger::logWarn(u"⚠️ 打开账单文件选择框失败: "_s + errorText(e));
    }
    // Without a path, be it for want of a choice or after the failure above, the file chosen
    // earlier stays chosen.
    if (!path) co_return;

    // The name after the last separator of either kind, so a Windows path reads as well.
    const QString name = path->mid(std::max(path->lastIndexOf(u'/'), path->lastIndexOf(u'\\')) + 1);
    // The format is judged by the name alone, not by the content. For "C:\bills\may.xlsx" the name
    // is "may.xlsx"; without a separator both searches give -1, and the whole path is the name.
    const std::optional<QString> format = billFileFormatOf(name);
    if (!format) {
        showTip(u"仅支持 xlsx、xls、txt 三种账单文件格式"_s);
        co_return;
    }
    // Kept in a member so that the destructor can cancel the read and wait for it.
    reading_ = readBillFile(*path, *format);
    BillFileRead read = co_await page(awaitRead(reading_));
    // Only a successful read replaces the earlier file. The other outcomes leave the name, format,
    // content and encoding as they were, so the four go on describing the same file.
    switch (read.outcome) {
        case BillFileRead::Outcome::tooLarge:
            showTip(u"文件过大，最大支持 100MB，请拆分后导入"_s);
            break;
        case BillFileRead::Outcome::empty:
            showTip(u"文件内容为空，请重新选择"_s);
            break;
        case BillFileRead::Outcome::failed:
            Logger::logWarn(u"⚠️ 读取账单文件失败: "_s + read.error);
            showTip(u"读取账单文件失败，请检查文件是否损坏"_s);
            break;
        // No tip here: a cancelled read is not an error the user has to act on.
        case BillFileRead::Outcome::canceled:
            break;
        case BillFileRead::Outcome::read:
            fileName_ = name;
            fileFormat_ = format;
            // Moved and not copied, since a bill file may be large.
            content_ = std::move(read.content);
            contentEncoding_ = read.encoding;
            refresh();
            break;
    }
}

QCoro::Task<> BillImportPage::startImport() {
    if (importing_) co_return;
    if (!fileName_ || !fileFormat_ || content_.empty()) {
        showTip(u"请先选择账单文件"_s);
        co_return;
    }
    const PageGuard page = guardPage(this);
    // Set and shown before the first wait, so the button is disabled before another click can be
    // handled.
    importing_ = true;
    refresh();
    const QPointer<BillImportPage> self(this);
    const auto doneImporting = qScopeGuard([self] {
        if (!self || !Navigator::isShown(self)) return;
        self->importing_ = false;
        self->refresh();
    });

    auto* dialog = new BillImportProgressDialog(this, Clock::instance().now());
    // Declared after `doneImporting` and so destroyed before it: on an early exit the dialog
    // closes first and the page is updated after that.
    ProgressScope progress(dialog);
    dialog->present();

    // Copied before the wait. A ledger list that arrives meanwhile may change `selectedLedger_`,
    // but the drafts must go to the ledger the file was posted for.
    const QString ledger = selectedLedger_;
    // A name without a known id is still sent; the request then carries the name and an empty id.
    const std::optional<qint64> ledgerId =
        ledgerIds_.contains(ledger) ? std::optional<qint64>(ledgerIds_.value(ledger)) : std::nullopt;
    // A ledger that the loaded list marks as shared uses its own id. In the other cases, a missing
    // id among them, the login manager is asked by name.
    const std::optional<qint64> sharedId =
        ledgerId && sharedLedgerIds_.contains(*ledgerId) ? ledgerId : loginManager_.sharedLedgerIdOf(ledger);
    // The content is not moved out of the page, so a failed import can be repeated without
    // choosing the file again.
    BillImportReply reply = co_await page(postBillImport({.phone = phone_,
                                                          .ledger = ledger,
                                                          .ledgerId = ledgerId,
                                                          .fileName = *fileName_,
                                                          .fileFormat = *fileFormat_,
                                                          .content = content_,
                                                          .contentEncoding = contentEncoding_}));
    // Closed here and not left to the destructor, so the dialog is gone before the tips, the
    // drafts and the result follow.
    progress.close();

    // No answer at all is told apart from an answer that refuses: the first gets the network text,
    // the second the service's reason.
    if (!reply.status.answered()) {
        showTip(u"导入失败，请检查网络后重试"_s);
        co_return;
    }
    if (!reply.status.isOk()) {
        // The service's own words when it gave them (they name the line or the limit), else its
        // code's text.
        const QString own = reply.status.message.trimmed();
        // A message that is blank after trimming, or that came without a code, gives way to the
        // text for the code.
        showTip(reply.status.hasCode && !own.isEmpty() ? own : ErrorCode::getMessage(int(reply.status.code)));
        co_return;
    }
    // Taken out before the reply is moved into the next call; after that its fields can no longer
    // be relied on.
    const BillImportSummary summary = reply.summary;
    const BillImportDrafts drafts = co_await page(
        draftBillImportRecords(std::move(reply), ledger, sharedId, phone_));
    // Only one of the two tips is shown, and the closed month comes first: with 2 records in a
    // closed month and 3 before the start of the books, the user reads about the closed month.
    if (drafts.periodClosed > 0) showTip(u"该月已结账，没有生成凭证草稿；请把流水日期改到未结账期间"_s);
    else if (drafts.beforeStart > 0) showTip(acctBeforeBooksStartLeftOutText(drafts.beforeStart));
    // Spawned and not awaited, so the toast below does not wait for the user to close the result,
    // and this coroutine can end while the dialog is still open.
    spawn(showBillImportResultDialog(this, summary), kBillImportPageWhere);
    if (drafts.made > 0)
        showAppToast(this, u"已生成 %1 张记账凭证草稿，可在「记账凭证」中确认"_s.arg(drafts.made));
}
