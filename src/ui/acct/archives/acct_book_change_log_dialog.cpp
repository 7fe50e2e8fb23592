/*
 * Shows the change history of one register row in a dialog. The constructor builds the fixed
 * header and an empty card area, load() fetches the log into the loading, error and entry fields,
 * and render() turns those fields into what is seen. Opening the dialog and pressing the retry
 * button both go through load(), so a retry replaces the earlier result in full.
 */
#include "ui/acct/archives/acct_book_change_log_dialog.h"
#include "ui/acct/acct_page_parts.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/load_state_stack.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One card per audit entry: the time first, then the title, then as many detail lines as the view
// carries, which may be none.
QWidget* logCard(const AcctAuditView& view) {
    auto* card = new QFrame();
    card->setObjectName(u"acct_book_change_card"_s);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    lines->addWidget(acct_parts::namedLabel(u"操作时间："_s + view.timeText, u"acct_book_change_time"_s));
    lines->addWidget(acct_parts::namedLabel(view.title, u"acct_book_change_title"_s));
    for (const QString& line : view.detailLines)
        lines->addWidget(acct_parts::namedLabel(line, u"acct_book_change_line"_s));
    return card;
}

}  // namespace

AcctBookChangeLogDialog::AcctBookChangeLogDialog(QWidget* parent, qint64 ledgerId, QString phone,
                                                 AcctBookChangeLogTarget row)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}),
      ledgerId_(ledgerId),
      phone_(std::move(phone)),
      row_(std::move(row)) {
    setObjectName(u"acct_book_change_log_dialog"_s);
    setPreferredWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(u"变更记录"_s);
    title->setObjectName(u"dialogTitle"_s);
    title->setProperty("acctText", u"heading"_s);
    layout->addWidget(title);

    auto* content = new QWidget();
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    const QString rowTitle = row_.title;
    // The row's title line is left out when the title is empty, while the description below is
    // added in either case.
    if (!rowTitle.isEmpty())
        body_->addWidget(acct_parts::namedLabel(u"这条记录："_s + rowTitle, u"acct_book_change_row"_s));
    body_->addWidget(acct_parts::namedLabel(row_.description, u"acct_book_change_description"_s));
    auto* cards = new QWidget();
    cards_ = new QVBoxLayout(cards);
    cards_->setContentsMargins(0, 4, 0, 0);
    cards_->setSpacing(8);
    // The stack wraps the card area, so the header lines above stay visible while loading, after a
    // failure and when there are no entries.
    state_ = new LoadStateStack(cards, {.compact = true,
                                        .spinnerSize = 20,
                                        .retryText = u"重新加载"_s,
                                        .emptyText = u"这条记录还没有变更记录"_s,
                                        .failedKey = u"acct_book_change_error"_s,
                                        .retryKey = u"acct_book_change_reload"_s,
                                        .emptyKey = u"acct_book_change_empty"_s});
    state_->retryButton()->setFlat(true);
    acct_parts::styleLink(state_->retryButton());
    connect(state_, &LoadStateStack::retryRequested, this, [this] { spawn(load(), u"变更记录"_s); });
    body_->addWidget(state_);
    body_->addStretch(1);
    layout->addWidget(new DialogScrollArea(content), 1);

    auto* close = new QPushButton(u"关闭"_s);
    close->setObjectName(u"acct_book_change_close"_s);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // loading_ starts as true, so this first call shows the loading state and builds no cards,
    // even before load() has run.
    render();
}

// Draws twice: once to show loading, and once with the reply. The error and entries are both taken
// over from the reply, so no entry of an earlier attempt survives.
QCoro::Task<> AcctBookChangeLogDialog::load() {
    auto alive = lifeGuard(this);
    loading_ = true;
    render();
    AcctBookChangeLog log = co_await acctLoadBookChangeLog(phone_, ledgerId_, row_);
    // The dialog may be gone or closed once the await resumes. alive is tested first because
    // isClosed() reads the object and must not run on a destroyed one. No member may be touched
    // above this check.
    if (!alive || isClosed()) co_return;
    loading_ = false;
    error_ = log.error;
    logs_.clear();
    for (const AcctAuditEntry& entry : log.logs) logs_.append(entry.view);
    render();
}

// Cards are rebuilt when a load has finished without error; during loading or after a failure the
// layout is left alone. With an empty log the loop adds nothing and showFor gets false as its last
// argument, which leads to the empty text.
void AcctBookChangeLogDialog::render() {
    if (!loading_ && error_.isEmpty()) {
        clearLayout(cards_);
        for (const AcctAuditView& view : logs_) cards_->addWidget(logCard(view));
    }
    state_->showFor(loading_, error_, !logs_.isEmpty());
}

// The load is spawned rather than awaited, so the dialog opens at once and fills in when the reply
// comes. The coroutine ends when the dialog closes.
QCoro::Task<> showAcctBookChangeLogDialog(QWidget* context, qint64 ledgerId, QString phone,
                                          AcctBookChangeLogTarget row) {
    auto* dialog = new AcctBookChangeLogDialog(context, ledgerId, std::move(phone), std::move(row));
    spawn(dialog->load(), u"变更记录"_s);
    co_await openDialog(dialog);
}
