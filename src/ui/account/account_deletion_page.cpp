/*
 * Builds the account deletion form and drives it through a chain of coroutines. sendCode stands on
 * its own; submitDeletion, showConfirmDialog, confirmDeletion and executeLogout run in that order,
 * each awaiting the next. busy_ is set at the start of the chain and held across all of it, so a
 * step that ends the chain early has to release it. countdown_ and codeInFlight_ decide through
 * redraw what the code field offers beside it. The number typed must equal phone_ before a request
 * goes out, and messages about requests appear in two bottom banners.
 */
#include "ui/account/account_deletion_page.h"

#include "base/spawn.h"
#include "base/ticker.h"
#include "core/account/account_requests.h"
#include "core/account/sign_in_rules.h"
#include "core/foundation/session/login_manager.h"
#include "ui/account/login_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/acct_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kMismatch = QStringLiteral("手机号与当前登录账号不一致");
// For a code request that brought no answer; checking the code and applying for the deletion use
// the next text instead.
const QString kSendNetworkFailure = QStringLiteral("网络连接失败，请检查网络状态");
const QString kAccountDeletionPageNetworkFailure = QStringLiteral("网络连接失败，请稍后重试");
const QColor& kWarning = AppColors::kExpenseRed;

// Joined with line breaks into a single label, so an empty entry shows as a blank line between two
// paragraphs.
const QStringList kNoticeLines = {
    QStringLiteral("提交注销申请后，账号将进入7天等待期。"),
    QStringLiteral("等待期内数据不会被清除，账号可继续正常使用；7天内登录账号可自动撤销注销申请。"),
    QString(),
    QStringLiteral("7天后系统将正式注销账号，并清除该账号内的全部会计数据（凭证、账簿、报表、归档档案与原始凭"
                   "证附件等），"
                   "平台不留档、不代管，清除后不可恢复。"),
    QString(),
    QStringLiteral(
        "会计档案由你自行保管：提交注销申请前请先到「合规账簿」里把归档包导出并下载到本机（复式账 / 简易账在"
        "「申报口径导出」页，第三档账册在「导出会计档案归档包」页；含原始凭证附件）。"),
    QStringLiteral(
        "归档包是按账本导出的：如果账号里有多个已启用合规记账的账本（例如同时有复式账、简易账与第三档账册），"
        "**每个账本都要各自导出并下载一次**；系统会逐个账本检查，未全部归档时会提示还差哪几个账本。"),
    QStringLiteral(
        "从未启用过合规记账的账号没有需要先导出的会计数据，可直接提交注销申请；系统提示需要导出时再按提示操作"
        "即可——被拦下时验证码不会被消耗，下载后可用同一条验证码继续提交。"),
};

// The reply's own message when it has one, else the table's text of its code.
QString accountDeletionPageMessageOf(const ServiceStatus& reply) {
    // Trimmed first, so a message of blanks alone counts as none and the code's text is used.
    const QString own = reply.message.trimmed();
    return own.isEmpty() ? SignInRules::messageForCode(reply.code) : own;
}

// The last question: it closes by its two buttons only, neither by a click beside it nor by Esc.
class DeletionConfirmDialog : public AppDialog {
public:
    // The dialog carries no data out, just its result: accept() yields QDialog::Accepted, which
    // showConfirmDialog tests for, and reject() yields the other outcome. The object names let the
    // buttons and labels be found from outside the class.
    explicit DeletionConfirmDialog(QWidget* parent)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
        setObjectName(QStringLiteral("deletionConfirmDialog"));
        setPreferredWidth(340);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 14);
        layout->setSpacing(8);
        auto* title = new QHBoxLayout();
        auto* mark = new QLabel();
        mark->setPixmap(material_icons::icon(u"warning", kWarning).pixmap(22, 22));
        title->addWidget(mark);
        auto* titleText = plainLabel(QStringLiteral("确认注销账号"), QStringLiteral("dialogTitle"));
        title->addWidget(titleText, 1);
        layout->addLayout(title);
        auto* lead =
            plainLabel(QStringLiteral("您的账号将在7天后正式完成注销。"), QStringLiteral("confirmLead"));
        QFont bold = lead->font();
        bold.setBold(true);
        lead->setFont(bold);
        layout->addWidget(lead);
        // One label per entry. The third entry carries on the sentence of the second, hence its
        // two leading spaces in place of a bullet.
        for (const QString& line :
             {QStringLiteral("⚠️ 7 天后完成注销，以下数据将被清除且不可恢复："),
              QStringLiteral("• 全部会计数据：合规账套、凭证与分录、账簿与报表、"),
              QStringLiteral("  会计档案台账与移交清册、原始凭证附件（平台不留档）"),
              QStringLiteral("• 全部记账记录与附件、分类与账本、个人设置、头像与昵称"),
              QStringLiteral("请确认已把归档包（含原始凭证附件）下载到本机；7 天内登录可撤销注销申请。")})
            layout->addWidget(plainLabel(line, QStringLiteral("confirmLine")));
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        // QDialog makes its push buttons auto-default unless told otherwise, which would let Enter
        // press this one.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* confirm = new QPushButton(QStringLiteral("确认注销"));
        confirm->setObjectName(QStringLiteral("dialogConfirm"));
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(confirm);
        layout->addLayout(buttons);
    }
};

}  // namespace

// Creates the widgets, lays them out from the app bar down, then connects them. codeField_ is
// missing from the initializer list on purpose: it is declared ahead of codeButton_ and
// countdownLabel_, and members are initialized in declaration order, so an initializer would run
// while both pointers were still unset. It is created in the body, once they exist.
AccountDeletionPage::AccountDeletionPage(const QString& phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      loginManager_(loginManager),
      phoneField_(new SignInField({.label = QStringLiteral("手机号"),
                                   .hint = QStringLiteral("请输入当前登录的手机号"),
                                   .maxLength = SignInRules::kPhoneLength,
                                   .showCounter = true,
                                   .inputHints = Qt::ImhDialableCharactersOnly})),
      codeButton_(new QPushButton(QStringLiteral("获取验证码"))),
      countdownLabel_(new QLabel()),
      submitButton_(primaryButton(QStringLiteral("提交注销申请"))),
      errorBanner_(new BottomBanner(this, BottomBanner::Kind::error, SignInTimings::messageLife,
                                    &TickerFactory::instance())),
      successBanner_(new BottomBanner(this, BottomBanner::Kind::success, SignInTimings::messageLife,
                                      &TickerFactory::instance())),
      countdown_(new CodeCountdown(this)) {
    setObjectName(QStringLiteral("accountDeletionPage"));
    errorBanner_->setRestartsClearing(true);
    successBanner_->setRestartsClearing(true);
    codeButton_->setObjectName(QStringLiteral("codeButton"));
    codeButton_->setFlat(true);
    codeButton_->setCursor(Qt::PointingHandCursor);
    countdownLabel_->setObjectName(QStringLiteral("codeCountdown"));
    // Button and countdown share one holder at the end of the code field; redraw shows one of the
    // two at a time.
    auto* trailing = new QWidget();
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->addWidget(codeButton_);
    trailingLayout->addWidget(countdownLabel_);
    codeField_ = new SignInField({.label = QStringLiteral("验证码"),
                                  .hint = QStringLiteral("请输入6位验证码"),
                                  .maxLength = SignInRules::kCodeMaxLength,
                                  .showCounter = true,
                                  .inputHints = Qt::ImhDigitsOnly,
                                  .trailing = trailing});
    phoneField_->setObjectName(QStringLiteral("phoneField"));
    codeField_->setObjectName(QStringLiteral("codeField"));
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setMinimumHeight(46);
    submitButton_->setIcon(material_icons::icon(u"delete_forever", Qt::white));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("注销账号"));
    bar->setObjectName(QStringLiteral("deletionAppBar"));
    bar->backButton()->setIcon(material_icons::icon(u"chevron_left", Qt::white));
    outer->addWidget(bar);

    auto* scroll = new ScrollColumn();
    scroll->setObjectName(QStringLiteral("accountDeletionScroll"));
    QVBoxLayout* column = scroll->column();
    column->setContentsMargins(20, 16, 20, 72);
    column->setSpacing(12);
    auto* notice = new QFrame();
    notice->setObjectName(QStringLiteral("deletionNotice"));
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(14, 12, 14, 12);
    noticeLayout->setSpacing(6);
    auto* heading = plainLabel(QStringLiteral("⚠️ 注销须知"), QStringLiteral("noticeHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    noticeLayout->addWidget(heading);
    noticeLayout->addWidget(plainLabel(kNoticeLines.join(u'\n'), QStringLiteral("noticeText")));
    column->addWidget(notice);

    auto* archive = new QPushButton(material_icons::icon(u"archive", AppColors::kTeal),
                                    QStringLiteral("去导出会计档案（先下载归档包）"));
    archive->setObjectName(QStringLiteral("archiveButton"));
    archive->setCursor(Qt::PointingHandCursor);
    archive->setMinimumHeight(40);
    column->addWidget(archive);
    column->addWidget(phoneField_);
    column->addWidget(codeField_);
    column->addWidget(submitButton_);
    column->addStretch(1);
    outer->addWidget(scroll, 1);

    // The countdown's own signal repaints the code button, so nothing else has to poll the
    // remaining seconds.
    connect(countdown_, &CodeCountdown::changed, this, &AccountDeletionPage::redraw);
    connect(archive, &QPushButton::clicked, this, &AccountDeletionPage::openArchiveExport);
    // The slots return at once: spawn runs the coroutine, and the empty callback means its end
    // needs no further handling here.
    connect(codeButton_, &QPushButton::clicked, this, [this] { spawn(sendCode(), this, [] {}); });
    connect(submitButton_, &QPushButton::clicked, this, [this] { spawn(submitDeletion(), this, [] {}); });
    // Puts the code button and the countdown into their first state; it has to follow the creation
    // of both and of countdown_.
    redraw();
}

std::optional<QString> AccountDeletionPage::validatePhone(const QString& text) {
    return SignInRules::validatePhone(text);
}

// Tests from the coarsest fault to the finest, so the user reads the most helpful message: an
// empty text, then a wrong length, then a wrong character. "12345" is told about the length,
// "12a456" about the format. Nothing is trimmed, so " 12345" has six characters and fails on the
// format.
std::optional<QString> AccountDeletionPage::validateCode(const QString& text) {
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (text.isEmpty()) return QStringLiteral("请输入验证码");
    if (text.size() != 6) return QStringLiteral("验证码必须为6位数字");
    if (!sixDigits.match(text).hasMatch()) return QStringLiteral("验证码格式不正确");
    return std::nullopt;
}

// Derives the code button and the countdown label from countdown_ and codeInFlight_, so whoever
// changes that flag must call this afterwards. With 42 seconds left the button is hidden and the
// label reads "42s"; at 0 the label hides and the button returns, disabled while a request is
// under way.
void AccountDeletionPage::redraw() {
    const bool counting = countdown_->remaining() > 0;
    codeButton_->setVisible(!counting);
    codeButton_->setEnabled(!codeInFlight_);
    countdownLabel_->setVisible(counting);
    countdownLabel_->setText(QString::number(countdown_->remaining()) + QStringLiteral("s"));
}

// Keeps the flag, the button's state and its text in step. Change busy_ through here, as
// submitDeletion turns away a second run by the flag alone.
void AccountDeletionPage::setBusy(bool busy) {
    busy_ = busy;
    submitButton_->setEnabled(!busy);
    submitButton_->setText(busy ? QStringLiteral("提交中...") : QStringLiteral("提交注销申请"));
}

// Says nothing when the page is not the one shown, so a late reply does not put a message on a
// covered page. Raising the other banner afterwards keeps the same stacking order whichever
// message came last.
void AccountDeletionPage::showError(const QString& text) {
    if (!Navigator::isShown(this)) return;
    errorBanner_->showMessage(text);
    successBanner_->raise();
}

void AccountDeletionPage::showSuccess() {
    if (!Navigator::isShown(this)) return;
    successBanner_->showMessage(QStringLiteral("验证码已发送"));
    // The success banner covers the error banner.
    successBanner_->raise();
}

// Does nothing without a navigator or when no ledger picker has been registered in AcctPages. The
// picked page's closing value is ignored.
void AccountDeletionPage::openArchiveExport() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !AcctPages::acctLedgerPicker) return;
    spawn(navigator->push(AcctPages::acctLedgerPicker(phone_)), this, [](const QVariant&) {});
}

// Requests a code for the typed number. Refusals go to the error banner, where submitDeletion
// marks the fields instead. There is no test of codeInFlight_ here: the button disabled by redraw
// is what holds back a second request.
QCoro::Task<> AccountDeletionPage::sendCode() {
    if (!Navigator::isShown(this)) co_return;
    const QString phone = phoneField_->text();
    if (const std::optional<QString> refusal = validatePhone(phone)) {
        showError(*refusal);
        co_return;
    }
    // Compared exactly as typed, after the format check, so a malformed number gets its own
    // message rather than this one.
    if (phone != phone_) {
        showError(kMismatch);
        co_return;
    }
    // Set before the first suspension, so the button is already disabled when control returns to
    // the event loop.
    codeInFlight_ = true;
    redraw();
    const PageGuard page = guardPage(this);
    const ServiceStatus reply =
        co_await page(requestVerificationCode(QStringLiteral("/delete_account"), phone));
    // Three outcomes: success starts the countdown, an answered refusal is explained by its code,
    // and anything else counts as a network failure. A refusal leaves the countdown alone, so the
    // user can ask again straight away.
    if (reply.isOk()) {
        showSuccess();
        countdown_->start();
    } else if (reply.answered()) {
        showError(SignInRules::messageForCode(reply.code));
    } else {
        showError(kSendNetworkFailure);
    }
    codeInFlight_ = false;
    redraw();
}

// Checks the fields, has the service verify the code, then hands over to the confirmation dialog.
// No deletion is applied for in this step.
QCoro::Task<> AccountDeletionPage::submitDeletion() {
    if (busy_) co_return;
    bool ok = phoneField_->setError(validatePhone(phoneField_->text()));
    // `ok` stands on the right of && so that setError runs even when the phone has failed; the
    // other way round, the code field would keep a stale message until the phone was right.
    ok = codeField_->setError(validateCode(codeField_->text())) && ok;
    if (!ok) co_return;
    if (phoneField_->text() != phone_) {
        showError(kMismatch);
        co_return;
    }
    setBusy(true);
    const PageGuard page = guardPage(this);
    const ServiceStatus reply = co_await page(verifyDeletionCode(phoneField_->text(), codeField_->text()));
    if (reply.isOk()) {
        // Busy until "取消", a failure or the sign-out.
        co_await showConfirmDialog();
        co_return;
    }
    // A failed check releases the button, and both fields keep their text for another try.
    showError(reply.answered() ? accountDeletionPageMessageOf(reply) : kAccountDeletionPageNetworkFailure);
    setBusy(false);
}

// Runs while the page is still busy. A result other than Accepted releases it and ends the chain
// with nothing applied for.
QCoro::Task<> AccountDeletionPage::showConfirmDialog() {
    const PageGuard page = guardPage(this);
    const int result = co_await page(openDialog(new DeletionConfirmDialog(this)));
    if (result != QDialog::Accepted) {
        setBusy(false);
        co_return;
    }
    co_await confirmDeletion();
}

// Sends the application itself, with the same phone and code fields that were checked before.
// Success leaves the page busy, since the sign-out follows; a failure shows the reason and frees
// the button, and the next try starts again from submitDeletion.
QCoro::Task<> AccountDeletionPage::confirmDeletion() {
    const PageGuard page = guardPage(this);
    const ServiceStatus reply =
        co_await page(requestAccountDeletion(phoneField_->text(), codeField_->text()));
    if (reply.isOk()) {
        co_await executeLogout();
        co_return;
    }
    showError(reply.answered() ? accountDeletionPageMessageOf(reply) : kAccountDeletionPageNetworkFailure);
    setBusy(false);
}

QCoro::Task<> AccountDeletionPage::executeLogout() {
    // The local sign-out goes on whatever happens to the page.
    const PageGuard page = guardPage(this);
    // Awaited directly rather than through `page`, unlike the requests above. The page is
    // therefore checked by hand on the next line, before Navigator::of touches it.
    co_await loginManager_.clearLoginState();
    page.check();
    // Replaces the whole stack, so there is no signed-in page left to go back to. Keep it the last
    // use of this page.
    if (Navigator* navigator = Navigator::of(this)) navigator->replaceAll(new LoginPage(loginManager_));
}
