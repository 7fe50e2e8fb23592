/*
 * Builds the sharing screen of one ledger and runs its requests to the service. Each request is a
 * coroutine started with spawn: it takes a page guard before its first wait and goes on after the
 * reply only if the guard says the screen is still shown. An accepted change to a share ends in
 * loadShares, which replaces rows_ and has showRows build the row widgets anew, so the list shows
 * the service's state and not a local edit. sending_, submitting_ and the countdown decide how the
 * form's two buttons look, so refreshButtons must follow a change to either flag.
 */
#include "ui/ledger/ledger_share_page.h"

#include "base/spawn.h"
#include "core/ledger/ledger_share.h"
#include "core/ui/failure_text.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/ledger_remark_dialog.h"
#include "ui/ledger/ledger_share_log_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

const QString kLedgerSharePageWhere = QStringLiteral("共享账本页");
// Shown when the reply to an action is neither ok nor refused. loadShares has a text of its own,
// as its failure stays in the list instead of passing in a toast.
const QString& kLedgerSharePageNetworkFailure = kCheckNetworkFailures.network;
const QString kBadPhone = QStringLiteral("请输入正确的 11 位共享对象手机号");
const QString kGuide = QStringLiteral(
    "共享账本给其他人：共享对象**默认只能查看**（只读）；需要让对方修改本账本数据时，再单独给 TA "
    "授权「写权限」。每次共享都用**你自己手机收到的 6 "
    "位验证码**确认，验证码不会发给对方。你可以在下方看到每个共享对象，并查看 TA "
    "对本账本的操作日志（仅保留最近 30 天）。");

// The button has no parent yet; it gets one when the layout that holds it joins the row's layout.
QPushButton* ledgerSharePageLinkButton(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setProperty("shareAction", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The text key of a row's control: the prefix and the row's parsed share id, or "null".
QString rowKey(const QString& prefix, std::optional<qint64> shareId) {
    // With the prefix "ledger_share_row_", share id 17 gives "ledger_share_row_17". Rows without
    // an id all get the same name, ending in "null", so such a name does not single out one row.
    return prefix + (shareId ? QString::number(*shareId) : QStringLiteral("null"));
}

// One share target: a click beside its buttons opens the target's log.
class ShareRow : public QFrame {
public:
    explicit ShareRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Remembers whether the left button went down on the row itself. A left press on one of the
    // row's buttons is taken by that button and does not arrive here. Accepting the event keeps
    // the press from going on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    // A tap needs a left press and a left release, both inside the row; dragging off the row
    // before letting go cancels it. pressed_ is cleared before the callback runs, so the row holds
    // no half-finished press while another page opens.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tapped =
            pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (tapped) onTap_();
    }

private:
    std::function<void()> onTap_;
    bool pressed_ = false;
};

}  // namespace

// rowsLayout_ is constructed on rowsBox_, so the header must keep declaring rowsBox_ before it:
// members are initialised in the order of their declaration, not of this list. The constructor
// ends by starting the first load, so all widgets and connections that the load relies on are set
// up before that.
LedgerSharePage::LedgerSharePage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      ledgerName_(std::move(ledgerName)),
      sharesHeading_(plainLabel(QString(), QStringLiteral("shareCardTitle"))),
      rowsBox_(new QWidget()),
      rowsLayout_(new QVBoxLayout(rowsBox_)),
      targetField_(new QLineEdit()),
      codeField_(new QLineEdit()),
      codeButton_(new QPushButton()),
      submitButton_(primaryButton(QString())),
      countdown_(new CodeCountdown(this)) {
    setObjectName(QStringLiteral("ledgerSharePage"));

    auto* guide = new QFrame();
    guide->setObjectName(QStringLiteral("ledgerShareGuide"));
    guide->setAttribute(Qt::WA_StyledBackground);
    auto* guideLayout = new QVBoxLayout(guide);
    guideLayout->setContentsMargins(14, 12, 14, 12);
    guideLayout->addWidget(plainLabel(kGuide, QStringLiteral("ledgerShareGuideText")));

    // The shares: exactly one of a spinner, the error with "重试", the rows, or the empty text.
    auto* shares = new Card();
    shares->body()->addWidget(sharesHeading_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // Wraps rowsBox_, which showRows fills. showRows also picks the state to show, and the retry
    // signal is connected to loadShares below.
    sharesBody_ = new LoadStateStack(rowsBox_, {.compact = true,
                                                .spinnerSize = 28,
                                                .emptyText = QStringLiteral("本账本还没有共享给其他人"),
                                                .failedKey = QStringLiteral("shareError"),
                                                .retryKey = QStringLiteral("ledger_share_retry"),
                                                .emptyKey = QStringLiteral("shareEmpty")});
    shares->body()->addWidget(sharesBody_);

    // The form that adds one share target.
    auto* add = new Card();
    add->body()->addWidget(plainLabel(QStringLiteral("新增共享对象"), QStringLiteral("shareCardTitle")));
    auto* targetLabel = plainLabel(QStringLiteral("共享对象手机号"), QStringLiteral("fieldLabel"));
    targetLabel->setBuddy(targetField_);
    add->body()->addWidget(targetLabel);
    targetField_->setObjectName(QStringLiteral("ledger_share_target_phone"));
    targetField_->setPlaceholderText(QStringLiteral("请输入对方的 11 位手机号"));
    // The hint only steers on-screen keyboards and keeps no character out, so sendCode and
    // submitShare both check the number themselves.
    targetField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    add->body()->addWidget(targetField_);
    auto* codeLabel = plainLabel(QStringLiteral("验证码"), QStringLiteral("fieldLabel"));
    codeLabel->setBuddy(codeField_);
    add->body()->addWidget(codeLabel);
    auto* codeLine = new QHBoxLayout();
    codeLine->setSpacing(10);
    codeField_->setObjectName(QStringLiteral("ledger_share_code"));
    codeField_->setPlaceholderText(QStringLiteral("你的手机收到的 6 位数字"));
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Limits the length but not the kind of characters; submitShare still has the code checked
    // before it is sent.
    codeField_->setMaxLength(6);
    codeLine->addWidget(codeField_, 1);
    codeButton_->setObjectName(QStringLiteral("ledger_share_send_code"));
    codeButton_->setProperty("shareCodeButton", true);
    // With a fixed width the code field beside it does not change size when the text switches
    // between "获取验证码" and the running seconds.
    codeButton_->setFixedWidth(120);
    codeLine->addWidget(codeButton_);
    add->body()->addLayout(codeLine);
    add->body()->addWidget(plainLabel(QStringLiteral("验证码会发送到你的手机 ") +
                                          ledgerShareMaskPhone(phone_) +
                                          QStringLiteral("，填入后即完成共享（对方默认只读）。"),
                                      QStringLiteral("shareNote")));
    submitButton_->setObjectName(QStringLiteral("ledger_share_submit"));
    add->body()->addSpacing(4);
    add->body()->addWidget(submitButton_);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("ledgerShareContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(14);
    column->addWidget(guide);
    column->addWidget(shares);
    column->addWidget(add);
    column->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("ledgerShareScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content, whose layout has to be in place by now for
    // the area to size and show it properly.
    scroll->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Reads the member, because the ledgerName parameter was moved from in the initialiser list.
    layout->addWidget(new AppBar(QStringLiteral("共享账本 · ") + ledgerName_));
    layout->addWidget(scroll, 1);

    connect(sharesBody_, &LoadStateStack::retryRequested, this,
            [this] { spawn(loadShares(), kLedgerSharePageWhere); });
    connect(codeButton_, &QPushButton::clicked, this, [this] { spawn(sendCode(), kLedgerSharePageWhere); });
    connect(submitButton_, &QPushButton::clicked, this,
            [this] { spawn(submitShare(), kLedgerSharePageWhere); });
    // Keeps the seconds on the code button current, and enables the button again when they run
    // out.
    connect(countdown_, &CodeCountdown::changed, this, &LedgerSharePage::refreshButtons);

    // loading_ starts out true, so this shows the loading state under a heading that counts 0. The
    // next call gives the two form buttons their first texts, as both were created with an empty
    // one.
    showRows();
    refreshButtons();
    spawn(loadShares(), kLedgerSharePageWhere);
}

int LedgerSharePage::countdown() const {
    return countdown_->remaining();
}

// An empty optional means that the read failed, while an empty list is a good answer: the ledger
// has no shares. The outcome is not returned, so callers see a failure only through errorText_.
QCoro::Task<> LedgerSharePage::loadShares() {
    const PageGuard page = guardPage(this);
    loading_ = true;
    showRows();
    const std::optional<QList<LedgerShareRow>> rows = co_await fetchLedgerShares(phone_, ledgerId_);
    // The screen may have closed during the wait. The guard lives in the coroutine's own frame and
    // is asked before any member is written.
    if (!page.shown()) co_return;
    loading_ = false;
    if (rows) {
        errorText_.clear();
        rows_ = *rows;
    } else {
        // rows_ keeps the list of the last good read. After a failed reload of three shares the
        // heading still says 3, but showRows builds no row for them.
        errorText_ = QStringLiteral("共享对象读取失败，请检查网络后重试");
    }
    showRows();
}

// Rebuilds the whole list from rows_, loading_ and errorText_, so it must be called after a change
// to any of them. While a reload runs there are no row widgets, and so no buttons that could act
// on an outdated row.
void LedgerSharePage::showRows() {
    sharesHeading_->setText(QStringLiteral("共享对象（%1）").arg(rows_.size()));
    // Later, not now: a row's own button may be what got here.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // takeAt hands over only the layout item. The widget remains a child of rowsBox_ and would
        // stay visible there if it were not hidden and detached; the item itself is deleted
        // separately below.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (!loading_ && errorText_.isEmpty())
        for (const LedgerShareRow& row : rows_) rowsLayout_->addWidget(shareRow(row));
    sharesBody_->showFor(loading_, errorText_, !rows_.isEmpty());
}

// Builds the widget for one share. The click handlers capture the row by value, because the
// reference points into rows_, which the next successful load replaces.
QWidget* LedgerSharePage::shareRow(const LedgerShareRow& row) {
    const std::optional<qint64> shareId = row.shareId;
    auto* frame = new ShareRow([this, row] { openLogs(row); });
    frame->setObjectName(rowKey(QStringLiteral("ledger_share_row_"), shareId));
    frame->setProperty("shareRow", true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);

    const QString masked =
        row.targetPhoneMasked.isEmpty() ? QStringLiteral("（手机号未知）") : row.targetPhoneMasked;
    const QString& remark = row.remark;
    const bool canWrite = row.canWrite();
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(8);
    // A remark "A" and a masked phone "P" give the title "A · P"; without a remark the title is
    // the phone, or its placeholder text, alone.
    titleLine->addWidget(plainLabel(remark.isEmpty() ? masked : remark + QStringLiteral(" · ") + masked,
                                    QStringLiteral("shareTitle")),
                         1);
    auto* badge = new QLabel(ledgerSharePermissionText(row.permission));
    badge->setObjectName(rowKey(QStringLiteral("ledger_share_permission_"), shareId));
    badge->setProperty("permissionBadge", canWrite ? QStringLiteral("write") : QStringLiteral("read"));
    titleLine->addWidget(badge, 0, Qt::AlignVCenter);
    layout->addLayout(titleLine);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    auto* rename = ledgerSharePageLinkButton(QStringLiteral("备注名"),
                                             rowKey(QStringLiteral("ledger_share_remark_"), shareId));
    // The button offers the opposite of the present permission. Its text, the badge's property and
    // the value toggleWrite sends all rest on canWrite(), so they agree with each other.
    auto* toggle =
        ledgerSharePageLinkButton(canWrite ? QStringLiteral("取消写权限") : QStringLiteral("授权写权限"),
                                  rowKey(QStringLiteral("ledger_share_toggle_"), shareId));
    auto* logs = ledgerSharePageLinkButton(QStringLiteral("操作日志"),
                                           rowKey(QStringLiteral("ledger_share_logs_"), shareId));
    auto* remove = ledgerSharePageLinkButton(QStringLiteral("删除"),
                                             rowKey(QStringLiteral("ledger_share_delete_"), shareId));
    remove->setProperty("destructive", true);
    buttons->addWidget(rename);
    buttons->addWidget(toggle);
    buttons->addWidget(logs);
    // The stretch takes up the spare width and so pushes the delete button to the far edge, apart
    // from the other three.
    buttons->addStretch(1);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    auto* divider = new QFrame();
    divider->setObjectName(QStringLiteral("shareDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    connect(rename, &QPushButton::clicked, this,
            [this, row] { spawn(editRemark(row), kLedgerSharePageWhere); });
    connect(toggle, &QPushButton::clicked, this,
            [this, row] { spawn(toggleWrite(row), kLedgerSharePageWhere); });
    connect(logs, &QPushButton::clicked, this, [this, row] { openLogs(row); });
    connect(remove, &QPushButton::clicked, this,
            [this, row] { spawn(deleteShare(row), kLedgerSharePageWhere); });
    return frame;
}

// The one place that sets the text and enabled state of the two form buttons. With 42 seconds left
// the code button reads "42s 后重发" and is disabled; with none left it reads "获取验证码", yet stays
// disabled while sending_ is true.
void LedgerSharePage::refreshButtons() {
    const int seconds = countdown_->remaining();
    codeButton_->setText(seconds > 0 ? QString::number(seconds) + QStringLiteral("s 后重发")
                                     : QStringLiteral("获取验证码"));
    codeButton_->setEnabled(!sending_ && seconds <= 0);
    submitButton_->setText(submitting_ ? QStringLiteral("提交中…") : QStringLiteral("确认共享"));
    submitButton_->setEnabled(!submitting_);
}

void LedgerSharePage::toast(const QString& text, int seconds) {
    showAppToast(this, text, {.duration = std::chrono::seconds(seconds)});
}

// Checks the number locally, asks whether it has an account, then requests the code. Every way out
// while the screen is still shown has to clear sending_ and refresh the buttons once the flag is
// set, or no further code could be requested.
QCoro::Task<> LedgerSharePage::sendCode() {
    if (sending_) co_return;
    const PageGuard page = guardPage(this);
    const QString target = targetField_->text().trimmed();
    if (!ledgerSharePhoneValid(target)) {
        toast(kBadPhone);
        co_return;
    }
    if (target == phone_.trimmed()) {
        toast(QStringLiteral("不能把账本共享给自己"));
        co_return;
    }
    // Set only after the local checks, so a mistyped number leaves the button usable. There is no
    // wait between the test at the top and this line, so a second call cannot slip in between.
    sending_ = true;
    refreshButtons();

    // Only a clear answer that the number has no account stops the request; a failed check does
    // not.
    const LedgerShareReply registered = co_await checkLedgerShareTarget(target);
    if (!page.shown()) co_return;
    if (registered.kind == LedgerShareReply::Kind::ok && !registered.registered) {
        toast(QStringLiteral("该手机号还没有注册青禾簿，请让对方先用这个号码注册后再共享"), 5);
        sending_ = false;
        refreshButtons();
        co_return;
    }

    const LedgerShareReply reply = co_await sendLedgerShareCode(phone_, ledgerId_, target);
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        // Only a code that was really sent starts the countdown. After a refusal or a network
        // failure the owner can try again at once.
        countdown_->start();
        toast(QStringLiteral("验证码已发送到你的手机 ") + ledgerShareMaskPhone(phone_) +
                  QStringLiteral("，请查看短信"),
              4);
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        toast(refusalCodeText(reply.code));
    } else {
        toast(kLedgerSharePageNetworkFailure);
    }
    sending_ = false;
    refreshButtons();
}

// Shares the ledger with the number in the form, using the code typed there. The input stays in
// the fields unless the service accepts it, so a refused code can be corrected without typing the
// phone number again.
QCoro::Task<> LedgerSharePage::submitShare() {
    if (submitting_) co_return;
    const PageGuard page = guardPage(this);
    const QString target = targetField_->text().trimmed();
    const QString code = codeField_->text().trimmed();
    if (!ledgerSharePhoneValid(target)) {
        toast(kBadPhone);
        co_return;
    }
    if (!ledgerShareCodeValid(code)) {
        toast(QStringLiteral("请输入手机收到的 6 位数字验证码"));
        co_return;
    }
    submitting_ = true;
    refreshButtons();

    const LedgerShareReply reply = co_await addLedgerShare(phone_, ledgerId_, target, code);
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        const QString masked = reply.targetPhoneMasked;
        targetField_->clear();
        codeField_->clear();
        // submitting_ stays true during this reload, which keeps the submit button disabled until
        // the new list is in.
        co_await loadShares();
        // loadShares also completes when the screen closes, so the guard is asked again before the
        // toast. A reload that failed does not hold the toast back: the share itself was accepted,
        // and the list shows its own error.
        page.check();
        toast(masked.isEmpty()
                  ? QStringLiteral("已完成共享（默认只读）")
                  : QStringLiteral("已共享给 ") + masked + QStringLiteral("（默认只读，写权限需你单独授权）"),
              4);
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        toast(refusalCodeText(reply.code));
    } else {
        toast(kLedgerSharePageNetworkFailure);
    }
    submitting_ = false;
    refreshButtons();
}

// Takes the row by value, so the coroutine has its own copy when the reload removes the row widget
// whose handler started it. The same holds for editRemark and deleteShare.
QCoro::Task<> LedgerSharePage::toggleWrite(LedgerShareRow row) {
    const std::optional<qint64> shareId = row.shareId;
    // Without an id the service cannot be told which share is meant, so the click does nothing.
    if (!shareId) co_return;
    const PageGuard page = guardPage(this);
    // Sends the reverse of what the row showed: couldWrite true asks for false, which withdraws
    // the permission. The toast words the result from the same value.
    const bool couldWrite = row.canWrite();
    const QString masked = row.targetPhoneMasked;
    const LedgerShareReply reply =
        co_await setLedgerSharePermission(phone_, ledgerId_, *shareId, !couldWrite);
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        co_await loadShares();
        page.check();
        toast(couldWrite ? QStringLiteral("已取消 ") + masked + QStringLiteral(" 的写权限（回到只读）")
                         : QStringLiteral("已授权 ") + masked + QStringLiteral(" 写权限"),
              4);
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        toast(refusalCodeText(reply.code));
    } else {
        toast(kLedgerSharePageNetworkFailure);
    }
}

QCoro::Task<> LedgerSharePage::editRemark(LedgerShareRow row) {
    const std::optional<qint64> shareId = row.shareId;
    if (!shareId) co_return;
    const PageGuard page = guardPage(this);
    const QString masked = row.targetPhoneMasked;
    QString title = QStringLiteral("设置备注名");
    if (!masked.isEmpty()) title += QStringLiteral("（") + masked + QStringLiteral("）");
    const std::optional<QString> remark = co_await page(
        showLedgerRemarkDialog(this, {.fieldKey = QStringLiteral("ledger_share_remark_field"),
                                      .hintText = QStringLiteral("如：张三（留空表示清除备注名）"),
                                      .initialText = row.remark,
                                      .saveKey = QStringLiteral("ledger_share_remark_save"),
                                      .title = title}));
    // No value means the dialog ended without saving, and nothing is sent. An empty string is a
    // value: it goes to the service and clears the remark.
    if (!remark) co_return;
    const LedgerShareReply reply = co_await setLedgerShareRemark(phone_, ledgerId_, *shareId, *remark);
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        co_await loadShares();
        page.check();
        toast(remark->isEmpty() ? QStringLiteral("已清除备注名")
                                : QStringLiteral("备注名已保存：") + *remark);
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        toast(refusalCodeText(reply.code));
    } else {
        toast(kLedgerSharePageNetworkFailure);
    }
}

QCoro::Task<> LedgerSharePage::deleteShare(LedgerShareRow row) {
    const std::optional<qint64> shareId = row.shareId;
    if (!shareId) co_return;
    const PageGuard page = guardPage(this);
    const QString masked = row.targetPhoneMasked;
    // The request goes out only after the owner confirms; the guard also covers the time the
    // dialog is open.
    const bool confirmed = co_await page(showConfirmDialog(
        this, {.title = QStringLiteral("删除共享对象"),
               .message = QStringLiteral("确定删除共享对象 ") + masked +
                          QStringLiteral(" 吗？\n删除后该对象将立即失去对本账本的读 / 写权限。"),
               .confirmText = QStringLiteral("删除"),
               .destructive = true,
               .confirmKey = QStringLiteral("ledger_share_delete_confirm")}));
    if (!confirmed) co_return;
    const LedgerShareReply reply = co_await deleteLedgerShare(phone_, ledgerId_, *shareId);
    if (!page.shown()) co_return;
    if (reply.kind == LedgerShareReply::Kind::ok) {
        co_await loadShares();
        page.check();
        toast(QStringLiteral("已删除共享对象 ") + masked);
    } else if (reply.kind == LedgerShareReply::Kind::refused) {
        toast(refusalCodeText(reply.code));
    } else {
        toast(kLedgerSharePageNetworkFailure);
    }
}

// Reached both by a tap on the row and by its log button. It does nothing if the share has no id
// or the page sits under no navigator.
void LedgerSharePage::openLogs(const LedgerShareRow& row) {
    const std::optional<qint64> shareId = row.shareId;
    Navigator* navigator = Navigator::of(this);
    if (!shareId || !navigator) return;
    // The log page's result is ignored and the share list is not read again on return, as nothing
    // done there alters a share.
    spawn(navigator->push(new LedgerShareLogPage(phone_, ledgerId_, ledgerName_, *shareId,
                                                 row.targetPhoneMasked, row.permission.trimmed())),
          this, [](const QVariant&) {});
}
