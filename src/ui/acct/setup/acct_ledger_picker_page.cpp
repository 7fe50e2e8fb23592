/*
 * Lists the ledgers of a phone and opens the accounting home of the one tapped. The first show
 * starts load(), which resets the state, draws it and starts loadTask(); that fetches the ledgers,
 * draws them and starts loadStatuses(), which draws them once more with their statuses. Both tasks
 * compare their generation with the current one before they touch the shared fields, so only the
 * newest load changes the page. Returning from the home page starts the cycle again.
 */
#include "ui/acct/setup/acct_ledger_picker_page.h"

#include "base/spawn.h"
#include "ui/acct/acct_tap_row.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/acct_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kEmptyText =
    u"暂无可启用合规记账的经营账本。\n合规记账只对经营账本开放，请先到「个人中心 → 服务 → 账本」添加一个经营账本（并填写个体户名称与经营地址）。"_s;
const QString kLoadFailedText = u"账本加载失败，请检查网络后重试"_s;

}  // namespace

AcctLedgerPickerPage::AcctLedgerPickerPage(QString phone, QWidget* parent)
    : QWidget(parent), phone_(std::move(phone)) {
    setObjectName(u"acctLedgerPickerPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"选择要启用合规记账的账本"_s));

    list_ = new ScrollColumn(kPageMaxWidth);
    list_->setObjectName(u"acct_picker_list"_s);
    list_->column()->setSpacing(0);
    stack_ = new LoadStateStack(list_, {.retryText = u"重新加载"_s,
                                        .emptyText = kEmptyText,
                                        .failedKey = u"acct_picker_error"_s,
                                        .retryKey = u"acct_picker_reload"_s,
                                        .emptyKey = u"acct_picker_empty"_s});
    stack_->retryButton()->setIcon(material_icons::icon(u"refresh", AppColors::kTeal));
    connect(stack_, &LoadStateStack::retryRequested, this, [this] { load(); });
    layout->addWidget(stack_, 1);
}

// Loading waits for the first show. started_ keeps later show events from loading again; a reload
// comes from the retry button or from openHome().
void AcctLedgerPickerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    load();
}

// Worked out afresh on each call from the present statuses. value() returns a default ledger for
// an index outside the list, so such an index causes no invalid access.
AcctStatusLine AcctLedgerPickerPage::statusLine(int index) const {
    return acctStatusLineOf(statuses_, statusesKnown_, ledgers_.value(index).id);
}

// The old ledgers stay in ledgers_ until the reply arrives; only the error and the statuses are
// dropped at once.
void AcctLedgerPickerPage::load() {
    // A reload empties the statuses first, so an old status never stands beside a new list.
    loading_ = true;
    errorText_.clear();
    statuses_ = {};
    statusesKnown_ = false;
    render();
    // The number goes up before the task starts: if load 1 is still waiting, load 2 sets
    // generation_ to 2 and the reply to 1 no longer matches.
    spawn(loadTask(++generation_), this, [] {});
}

QCoro::Task<> AcctLedgerPickerPage::loadTask(quint64 generation) {
    auto page = guardPage(this);
    const std::optional<QList<AcctPickerLedger>> ledgers = co_await page(acctLoadPickerLedgers(phone_));
    // A stale reply leaves before loading_ is cleared, so it cannot end the loading view of the
    // newer load.
    if (generation != generation_) co_return;
    loading_ = false;
    // No value means that the request failed and sets the error text. An empty list is a valid
    // answer and goes on to render() without one.
    if (!ledgers) {
        ledgers_.clear();
        errorText_ = kLoadFailedText;
        render();
        co_return;
    }
    ledgers_ = *ledgers;
    render();
    // The ledgers are already drawn here, so the user need not wait for the statuses. The task
    // gets the same generation and goes stale together with this one.
    if (!ledgers_.isEmpty()) spawn(loadStatuses(generation, ledgers_), this, [] {});
}

QCoro::Task<> AcctLedgerPickerPage::loadStatuses(quint64 generation, QList<AcctPickerLedger> ledgers) {
    auto page = guardPage(this);
    AcctLedgerStatuses statuses = co_await page(acctLoadLedgerStatuses(phone_, std::move(ledgers)));
    if (generation != generation_) co_return;
    statuses_ = std::move(statuses);
    statusesKnown_ = true;
    render();
}

// Does nothing without a navigator, a ledger id or a page function in acctHome. The push is
// awaited, so load() runs after the opened page has finished and picks up what changed there.
QCoro::Task<> AcctLedgerPickerPage::openHome(AcctPickerLedger ledger) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !ledger.id || !AcctPages::acctHome) co_return;
    auto page = guardPage(this);
    co_await page(navigator->push(AcctPages::acctHome(phone_, *ledger.id, ledger.name)));
    load();
}

void AcctLedgerPickerPage::render() {
    stack_->showFor(loading_, errorText_, !ledgers_.isEmpty());
    if (stack_->state() != LoadStateStack::State::content) return;
    QVBoxLayout* column = list_->column();
    // This also takes the stretch added by the last pass; it has no widget, so only its item is
    // deleted.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (int index = 0; index < ledgers_.size(); ++index) {
        const AcctPickerLedger& ledger = ledgers_[index];
        auto* row = new AcctTapRow();
        row->setObjectName(u"acct_picker_ledger_%1"_s.arg(index));
        row->setCursor(ledger.id ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A ledger without an id cannot be opened, so its row is disabled; openHome() tests the id
        // again.
        row->setEnabled(ledger.id.has_value());
        row->setProperty("acctPickerRow", true);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(12);
        auto* icon = new QLabel();
        icon->setPixmap(material_icons::icon(u"menu_book", AppColors::kTeal).pixmap(28, 28));
        // Lets mouse events fall through to the row, so that a tap on the icon counts as a tap on
        // the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        QLabel* title = acctTapRowLabel(ledger.name, nullptr, u"acct_picker_title"_s);
        texts->addWidget(title);
        QLabel* source = acctTapRowLabel(ledger.sourceLine, nullptr, u"acct_picker_source"_s);
        texts->addWidget(source);
        if (!ledger.sharedLine.isEmpty()) {
            QLabel* shared = acctTapRowLabel(ledger.sharedLine, nullptr, u"acct_picker_shared"_s);
            texts->addWidget(shared);
        }
        const AcctStatusLine status = statusLine(index);
        QLabel* statusLabel = acctTapRowLabel(status.text, nullptr, u"acct_picker_status"_s);
        statusLabel->setProperty("accent", status.accent);
        texts->addWidget(statusLabel);
        line->addLayout(texts, 1);
        auto* chevron = new QLabel();
        chevron->setPixmap(material_icons::icon(u"chevron_right", AppColors::kHintGrey).pixmap(22, 22));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(chevron, 0, Qt::AlignVCenter);
        // The capture copies the ledger, because a later load replaces ledgers_ while this row may
        // still await deletion.
        connect(row, &AcctTapRow::tapped, this, [this, ledger] { spawn(openHome(ledger), this, [] {}); });
        column->addWidget(row);
    }
    column->addStretch(1);
}
