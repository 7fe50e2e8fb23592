/*
 * Offers the close of one month and runs the checks that come before it. The setters gather the
 * period, the steps of the book type and the state of the year; each press works on a copy of
 * them. The checks run in a fixed order: the period itself, earlier open months, the year-end
 * carry forward for December, then the bank statement. Each can end the run with a toast or a
 * dialog, and only a run that passes them all asks for the close.
 */
#include "ui/acct/close/acct_close_card.h"

#include "base/logger.h"
#include "base/spawn.h"
#include "core/acct/close/acct_period_close.h"
#include "ui/acct/close/acct_bank_reconciliation_page.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kToastTime{6000};

}  // namespace

// close_ is built from the members because phone has already been moved from. Members are
// initialised in the order of their declaration, so phone_ and ledgerId_ must be declared before
// close_.
AcctCloseCard::AcctCloseCard(QString phone, qint64 ledgerId, QWidget* parent)
    : QFrame(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      close_(new AcctMonthClose(phone_, ledgerId_, this)) {
    setObjectName(u"acctCloseCard"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    title_ = new QLabel();
    title_->setObjectName(u"close_card_title"_s);
    title_->setProperty("acctText", u"title"_s);
    layout->addWidget(title_);
    checklist_ = new QLabel(acctCloseChecklistText(u"FULL"_s));
    checklist_->setObjectName(u"close_card_checklist"_s);
    checklist_->setWordWrap(true);
    checklist_->setTextFormat(Qt::PlainText);
    checklist_->setProperty("acctText", u"muted"_s);
    layout->addWidget(checklist_);
    button_ = primaryButton(QString());
    button_->setObjectName(u"close_card_button"_s);
    button_->setFixedHeight(44);
    layout->addWidget(button_);
    // Not disabled while a close runs: each press runs the whole sequence again.
    connect(button_, &QPushButton::clicked, this, [this] { spawn(runClose(), this, [] {}); });
    render();
}

// closed decides only the button's text and whether it can be pressed; runClose() reads the year
// and month.
void AcctCloseCard::setPeriod(int year, int month, bool closed) {
    inputs_.year = year;
    inputs_.month = month;
    periodClosed_ = closed;
    render();
}

// The steps and the checklist come from the same book type, so the text on the card and the checks
// of a run change together. A run already under way keeps its old steps.
void AcctCloseCard::setBookType(const QString& bookType) {
    inputs_.steps = acctCloseStepsOf(bookType);
    checklist_->setText(acctCloseChecklistText(bookType));
}

// While inputsLoaded is false, runClose() ignores yearClosed and reads the state itself.
void AcctCloseCard::setYearState(bool inputsLoaded, bool yearClosed) {
    inputs_.inputsLoaded = inputsLoaded;
    inputs_.yearClosed = yearClosed;
}

void AcctCloseCard::render() {
    title_->setText(acctCloseCardTitle(inputs_.year, inputs_.month));
    button_->setText(acctCloseButtonText(periodClosed_));
    button_->setEnabled(!periodClosed_);
}

void AcctCloseCard::toast(const QString& text) {
    showAppToast(this, text, {.duration = kToastTime});
}

QCoro::Task<> AcctCloseCard::runClose() {
    const PageGuard page = guardPage(this);
    // The copy keeps one period for the whole run. setPeriod() may be called during any wait
    // below; without the copy, checks made for March could end in closing April.
    const AcctCloseInputs in = inputs_;
    if (const std::optional<QString> reason = acctClosePeriodBlockReason(in.year, in.month)) {
        toast(*reason);
        co_return;
    }
    // Months close in order: say so before any warning a user would confirm in vain.
    if (const std::optional<QString> firstOpen = co_await page(close_->readEarlierOpen(in.year, in.month))) {
        toast(acctCloseOrderText(*firstOpen));
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    // Only December of a book type with this step is checked; month 11 goes straight on to the
    // bank statement.
    if (in.steps.carryForwardBeforeDecember && in.month == 12) {
        bool yearClosed = in.yearClosed;
        if (!in.inputsLoaded) {
            // Never close December unchecked: the carry forward must come first.
            const std::optional<bool> read = co_await page(close_->readYearClosed(in.year));
            // Empty means the read failed, which is not the same as false, a year read and found
            // not closed. A failure ends the run.
            if (!read) {
                toast(u"读取年末结转状态失败，本次不能结账，请稍后重试"_s);
                co_return;
            }
            yearClosed = *read;
        }
        if (const std::optional<QString> text =
                acctYearEndBeforeDecemberCloseText(in.month, in.year, yearClosed)) {
            // Either answer ends this run. After the carry forward the user presses the button
            // again, and all checks start from the beginning.
            const bool go =
                co_await page(showConfirmDialog(this, {.title = u"请先完成 %1 年度年末结转"_s.arg(in.year),
                                                       .message = *text,
                                                       .confirmText = u"去生成年末结转凭证"_s,
                                                       .confirmKey = u"close_go_year_end"_s}));
            if (go && navigator) {
                auto* yearEnd = new AcctYearEndPage(phone_, ledgerId_, true, in.year);
                co_await page(navigator->push(yearEnd));
                // Sent once the awaited push has ended, whether or not a carry forward was made on
                // that page.
                emit yearEndLeft();
            }
            co_return;
        }
    }
    if (in.steps.bankStatement) {
        const AcctMonthClose::Statement statement = co_await page(close_->readStatement(in.year, in.month));
        // An unreadable statement is only logged and the run goes on, in December too. A missing
        // one depends on the month: for month 12 the dialog leads to the statement page and the
        // run ends, for month 5 the user may choose to close anyway.
        if (statement == AcctMonthClose::Statement::unreadable) {
            Logger::logWarn(u"结账前读取银行存款余额调节表失败，本次不做本地拦截"_s);
        } else if (statement == AcctMonthClose::Statement::missing && in.month == 12) {
            const bool go = co_await page(
                showConfirmDialog(this, {.title = u"请先编制 %1 月银行存款余额调节表"_s.arg(in.month),
                                         .message = acctCloseBankReconciliationBlockText(in.year, in.month),
                                         .confirmText = u"去编制调节表"_s,
                                         .confirmKey = u"close_go_bank"_s}));
            if (go && navigator)
                co_await page(navigator->push(new AcctBankReconciliationPage(phone_, ledgerId_)));
            co_return;
        } else if (statement == AcctMonthClose::Statement::missing) {
            const bool anyway = co_await page(
                showConfirmDialog(this, {.title = u"本月还没有银行存款余额调节表"_s,
                                         .message = acctCloseBankReconciliationWarnText(in.year, in.month),
                                         .confirmText = u"仍然结账"_s,
                                         .cancelText = u"返回"_s,
                                         .confirmKey = u"close_anyway"_s}));
            if (!anyway) co_return;
        }
    }
    const AcctMonthClose::Closed result = co_await page(close_->close(in.year, in.month));
    // A refused close shows its reason and emits nothing, so listeners hear only of closes that
    // succeeded.
    if (!result.closed) {
        toast(result.toast);
        co_return;
    }
    // The card does not mark the month closed itself: its button changes when setPeriod() is
    // called with closed set to true.
    emit closed();
    toast(result.toast);
}
