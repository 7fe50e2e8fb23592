/*
 * Shows the home of one ledger's bookkeeping: a status card, two switches for tips, and either a
 * button that starts the setup or the list of entries for the book type. The first show starts the
 * load; loadProfile() fills the state and render() draws everything from it. A tap goes through
 * openEntry(), which runs the integrity check in place or lets pageFor() make a page and open()
 * push it, after which the state is read again.
 */
#include "ui/acct/home/acct_home_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "core/acct/close/acct_integrity.h"
#include "core/ledger/ledger_business_info.h"
#include "ui/acct/acct_tap_row.h"
#include "ui/acct/close/acct_integrity_dialog.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/acct_pages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The kit's icon label, letting clicks through to the row it stands in.
QLabel* tapRowIcon(const char* name, const QColor& colour, int size) {
    QLabel* label = iconLabel(QLatin1StringView(name), colour, size);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Some targets share an icon. With no default in the switch, a compiler with enum warnings reports
// a target that is missing; the return at the end serves a value outside the enum.
const char* acctHomePageIconOf(AcctHomeTarget target) {
    switch (target) {
    case AcctHomeTarget::books:
        return "menu_book";
    case AcctHomeTarget::categoryBookMap:
    case AcctHomeTarget::categoryMap:
        return "swap_horiz";
    case AcctHomeTarget::subjects:
        return "account_tree";
    case AcctHomeTarget::vouchers:
        return "receipt_long";
    case AcctHomeTarget::bookQuery:
        return "search";
    case AcctHomeTarget::report:
        return "assessment";
    case AcctHomeTarget::taxExport:
    case AcctHomeTarget::archiveExport:
        return "file_download";
    case AcctHomeTarget::auditLog:
        return "history";
    case AcctHomeTarget::taxAdjust:
        return "tune";
    case AcctHomeTarget::fixedAssets:
        return "precision_manufacturing";
    case AcctHomeTarget::bankReconciliation:
        return "account_balance";
    case AcctHomeTarget::yearEnd:
        return "inventory_2";
    case AcctHomeTarget::invoiceTax:
        return "receipt";
    case AcctHomeTarget::reminders:
        return "alarm";
    case AcctHomeTarget::integrityCheck:
        return "fact_check";
    case AcctHomeTarget::backup:
        return "backup";
    case AcctHomeTarget::setup:
        return "settings";
    }
    return "chevron_right";
}

// A switch with its title and subtitle.
QWidget* switchRow(QCheckBox* box, const QString& subtitle) {
    auto* row = new QWidget();
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    box->setProperty("acctSwitch", true);
    box->setCursor(Qt::PointingHandCursor);
    layout->addWidget(box);
    QLabel* note = acctTapRowLabel(subtitle, "switchNote");
    layout->addWidget(note);
    return row;
}

}  // namespace

AcctHomePage::AcctHomePage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent)
    : QWidget(parent), phone_(std::move(phone)), ledgerId_(ledgerId), ledgerName_(std::move(ledgerName)) {
    setObjectName(u"acctHomePage"_s);
    state_.startYear = Clock::instance().now().date().year();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(u"合规账簿 · "_s + ledgerName_);
    bar->setObjectName(u"acctHomeBar"_s);
    layout->addWidget(bar);

    body_ = new ScrollColumn(kPageMaxWidth);
    body_->setObjectName(u"acct_home_entry_list"_s);
    body_->column()->setSpacing(10);
    body_->column()->setContentsMargins(20, 14, 20, 16);
    // A failed read still shows the home, with the failure in its status card.
    stack_ = new LoadStateStack(body_, {.retryText = QString()});
    layout->addWidget(stack_, 1);
}

// Loading waits for the first show, not the constructor. Show events come again, for example when
// the page is hidden and shown, and started_ keeps those from loading anew; the refresh after a
// pushed page is made in open().
void AcctHomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    spawn(start(), this, [] {});
}

QCoro::Task<> AcctHomePage::start() {
    auto page = guardPage(this);
    // The switches show their stored values once the tips are read; the profile loads meanwhile.
    spawn(loadProfile(true), this, [] {});
    co_await page(AcctGuide::load());
    // While the profile is still loading, its own render() will pick up the stored values. If it
    // finished first, the switches were drawn before those values were read, and this draw
    // corrects them.
    if (!loading_) render();
}

// Only the newest load may write the state. If load 1 is waiting when load 2 starts, generation_
// is 2; load 1 then finds 1 != 2 and leaves without touching anything, and load 2 clears loading_
// for both. With showLoading false the old content stays up until the new state is there.
QCoro::Task<> AcctHomePage::loadProfile(bool showLoading) {
    auto page = guardPage(this);
    const quint64 generation = ++generation_;
    if (showLoading) {
        loading_ = true;
        render();
    }
    AcctHomeState state =
        co_await page(acctLoadHomeState(phone_, ledgerId_, Clock::instance().now().date().year()));
    if (generation != generation_) co_return;
    loading_ = false;
    state_ = std::move(state);
    // The entries belong to the book type just read, so they are replaced together with the state.
    // A ledger that is not enabled has none, and render() offers the setup instead.
    entries_ = state_.enabled ? acctHomeEntries(state_.bookType) : QList<AcctHomeEntry>();
    render();
}

// Takes ownership of next. A null page, as pageFor() gives for an unset port, or a missing
// Navigator ends the call, and next is deleted because nothing else owns it. When push() has
// finished, the profile is read again without the loading view, since the page may have changed
// what the home shows.
QCoro::Task<> AcctHomePage::open(QWidget* next) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !next) {
        delete next;
        co_return;
    }
    auto page = guardPage(this);
    co_await page(navigator->push(next));
    co_await page(loadProfile(false));
}

// Asks first what business information the ledger lacks; if something is missing, a dialog with
// one button says so and the setup is not opened. The setup entry of the list goes to the same
// page without this check, but the list is drawn only for an enabled ledger.
QCoro::Task<> AcctHomePage::startSetup() {
    auto page = guardPage(this);
    const std::optional<QString> missing = co_await page(ledgerBusinessInfoMissingMessage(phone_, ledgerId_));
    if (missing) {
        co_await page(showConfirmDialog(this, {.title = u"还不能开始建账"_s,
                                               .message = *missing,
                                               .confirmText = u"知道了"_s,
                                               .cancelText = QString(),
                                               .confirmKey = u"acct_setup_blocked_ok"_s}));
        co_return;
    }
    if (AcctPages::acctSetup) co_await page(open(AcctPages::acctSetup(phone_, ledgerId_, ledgerName_)));
}

// Checks the current calendar year. The variant holds either the report or an error text, and the
// matching one is shown. The profile is not read again, as it is after a pushed page.
QCoro::Task<> AcctHomePage::runIntegrityCheck() {
    auto page = guardPage(this);
    const int year = Clock::instance().now().date().year();
    const std::variant<AcctIntegrityReport, QString> checked =
        co_await page(acctRunIntegrityCheck(phone_, ledgerId_, year));
    if (const QString* failed = std::get_if<QString>(&checked)) {
        showAppToast(this, *failed);
        co_return;
    }
    co_await page(showAcctIntegrityDialog(this, std::get<AcctIntegrityReport>(checked)));
}

// Draws again once the value is stored, because the other switch is usable only while the tips are
// on.
QCoro::Task<> AcctHomePage::setGuideEnabled(bool enabled) {
    auto page = guardPage(this);
    co_await page(AcctGuide::setEnabled(enabled));
    render();
}

QCoro::Task<> AcctHomePage::setDebitCreditHint(bool enabled) {
    auto page = guardPage(this);
    co_await page(AcctGuide::setDebitCreditHint(enabled));
    render();
}

// Makes the page for a target; open() takes it over. A port that is not set gives null, and so
// does the integrity check, which openEntry() handles before it gets here.
QWidget* AcctHomePage::pageFor(AcctHomeTarget target) const {
    const QString& bookType = state_.bookType;
    const bool basic = bookType == u"BASIC";
    const auto ledgerPage = [this](const AcctPages::LedgerPage& factory) -> QWidget* {
        return factory ? factory(phone_, ledgerId_) : nullptr;
    };
    const auto typedPage = [this, &bookType](const AcctPages::BookTypePage& factory) -> QWidget* {
        return factory ? factory(phone_, ledgerId_, bookType) : nullptr;
    };
    switch (target) {
    case AcctHomeTarget::books:
        return typedPage(AcctPages::acctBooks);
    case AcctHomeTarget::categoryBookMap:
        return ledgerPage(AcctPages::acctCategoryBookMap);
    case AcctHomeTarget::subjects:
        return ledgerPage(AcctPages::acctSubject);
    case AcctHomeTarget::vouchers:
        return AcctPages::acctVoucherList ? AcctPages::acctVoucherList(phone_, ledgerId_, std::nullopt, std::nullopt)
                                          : nullptr;
    case AcctHomeTarget::categoryMap:
        return AcctPages::acctCategoryMap ? AcctPages::acctCategoryMap(phone_, ledgerId_, ledgerName_) : nullptr;
    case AcctHomeTarget::bookQuery:
        return ledgerPage(AcctPages::acctBookQuery);
    case AcctHomeTarget::report:
        return typedPage(AcctPages::acctReport);
    case AcctHomeTarget::taxExport:
    case AcctHomeTarget::archiveExport:
        return AcctPages::acctTaxExport
                   ? AcctPages::acctTaxExport(phone_, ledgerId_, target == AcctHomeTarget::archiveExport)
                   : nullptr;
    case AcctHomeTarget::auditLog:
        return typedPage(AcctPages::acctAuditLog);
    case AcctHomeTarget::taxAdjust:
        return ledgerPage(AcctPages::acctTaxAdjust);
    case AcctHomeTarget::fixedAssets:
        return ledgerPage(AcctPages::acctFixedAssets);
    case AcctHomeTarget::bankReconciliation:
        return ledgerPage(AcctPages::acctBankReconciliation);
    case AcctHomeTarget::yearEnd:
        // The flag offers the carry forward: true for "FULL" and "SIMPLE", false for "BASIC",
        // which gets the archive alone.
        return AcctPages::acctYearEnd ? AcctPages::acctYearEnd(phone_, ledgerId_, !basic) : nullptr;
    case AcctHomeTarget::invoiceTax:
        return ledgerPage(AcctPages::acctInvoiceTax);
    case AcctHomeTarget::reminders:
        return typedPage(AcctPages::acctReminders);
    case AcctHomeTarget::backup:
        return ledgerPage(AcctPages::acctBackup);
    case AcctHomeTarget::setup:
        return AcctPages::acctSetup ? AcctPages::acctSetup(phone_, ledgerId_, ledgerName_) : nullptr;
    case AcctHomeTarget::integrityCheck:
        break;
    }
    return nullptr;
}

void AcctHomePage::openEntry(const AcctHomeEntry& entry) {
    if (entry.target == AcctHomeTarget::integrityCheck) {
        spawn(runIntegrityCheck(), this, [] {});
        return;
    }
    spawn(open(pageFor(entry.target)), this, [] {});
}

void AcctHomePage::render() {
    if (loading_) {
        stack_->showLoading();
        return;
    }
    // Taken before the column is emptied, since a shorter column would pull the scroll value down.
    const int scroll = body_->verticalScrollBar()->value();
    QVBoxLayout* column = body_->column();
    while (QLayoutItem* item = column->takeAt(0)) {
        // deleteLater() and not delete: a tip switch can lead here from its own toggled signal,
        // and the sender must outlive that call. Spacers have no widget; the item itself belongs
        // to the caller after takeAt().
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }

    // The status card.
    auto* status = new Card();
    status->setProperty("acctHomeStatus", true);
    auto* headline = new QHBoxLayout();
    headline->setSpacing(8);
    headline->addWidget(state_.enabled ? tapRowIcon("check_circle", AppColors::kTeal, 22)
                                       : tapRowIcon("info", AppColors::kWarningOrange, 22));
    headline->addWidget(acctTapRowLabel(acctHomeHeadline(state_), "headline16", u"acct_home_headline"_s), 1);
    status->body()->addLayout(headline);
    status->body()->addWidget(
        acctTapRowLabel(acctHomeStatusBody(state_, ledgerName_), "desc13", u"acct_home_status_body"_s));
    if (!state_.errorText.isEmpty()) {
        status->body()->addWidget(acctTapRowLabel(state_.errorText, "error13", u"acct_home_error"_s));
    }
    column->addWidget(status);

    // The two tip switches.
    auto* switches = new Card();
    auto* guide = new QCheckBox(u"合规提示与引导"_s);
    guide->setObjectName(u"acct_home_guide_switch"_s);
    guide->setChecked(AcctGuide::enabled());
    // Connected after setChecked(), as drawing a switch that is on would otherwise count as a
    // toggle, store the value and draw again.
    connect(guide, &QCheckBox::toggled, this,
            [this](bool on) { spawn(setGuideEnabled(on), this, [] {}); });
    switches->body()->addWidget(switchRow(
        guide, u"面向不熟悉税务法规的用户，逐步解释“为什么必须这样做”；熟悉后可关闭，不影响记账功能"_s));
    auto* hint = new QCheckBox(u"借贷说明"_s);
    hint->setObjectName(u"acct_home_debit_credit_switch"_s);
    hint->setChecked(AcctGuide::debitCreditHint());
    hint->setEnabled(AcctGuide::enabled());
    connect(hint, &QCheckBox::toggled, this,
            [this](bool on) { spawn(setDebitCreditHint(on), this, [] {}); });
    QWidget* hintRow =
        switchRow(hint, u"在凭证页与试算平衡页解释「借=记账方向、科目=费用归属」，熟悉后可单独关闭"_s);
    // Third-tier books have neither vouchers nor a trial balance: nothing there to explain.
    hintRow->setVisible(state_.bookType != u"BASIC");
    switches->body()->addWidget(hintRow);
    column->addWidget(switches);

    if (!state_.enabled) {
        auto* setup = primaryButton(u"开始建账（选择复式账 / 简易账）"_s);
        setup->setObjectName(u"acct_home_start_setup"_s);
        connect(setup, &QPushButton::clicked, this, [this] { spawn(startSetup(), this, [] {}); });
        column->addWidget(setup);
    } else {
        column->addSpacing(4);
        for (int index = 0; index < entries_.size(); ++index) {
            const AcctHomeEntry& entry = entries_[index];
            auto* card = new AcctTapRow();
            // The name counts places in the list, so the first card is acct_home_entry_0 and a
            // target's number depends on the entries before it; entryTitle tells which entry it
            // is.
            card->setObjectName(u"acct_home_entry_%1"_s.arg(index));
            card->setProperty("entryTitle", entry.title);
            card->setProperty("acctEntryCard", true);
            auto* line = new QHBoxLayout(card);
            line->setContentsMargins(14, 10, 12, 10);
            line->setSpacing(12);
            line->addWidget(tapRowIcon(acctHomePageIconOf(entry.target), AppColors::kTeal, 26), 0,
                            Qt::AlignVCenter);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            texts->addWidget(acctTapRowLabel(entry.title, "title"));
            texts->addWidget(acctTapRowLabel(entry.subtitle, "desc12"));
            line->addLayout(texts, 1);
            // The check runs from this page and pushes no other, so it gets the play sign in place
            // of the arrow.
            const bool action = entry.target == AcctHomeTarget::integrityCheck;
            line->addWidget(tapRowIcon(action ? "play_arrow" : "chevron_right", AppColors::kHintGrey, 22), 0,
                            Qt::AlignVCenter);
            // Copies the entry: loadProfile() replaces entries_, and a reference into it would
            // dangle.
            connect(card, &AcctTapRow::tapped, this, [this, entry] { openEntry(entry); });
            column->addWidget(card);
        }
    }
    column->addStretch(1);
    stack_->showContent();
    // The list keeps its place when it is built again (coming back from a screen).
    QPointer<QScrollBar> bar = body_->verticalScrollBar();
    // Queued, because the new cards get their place only when the event loop has laid them out;
    // set now, a value such as 600 could be cut to the range of the unfinished column. A value
    // beyond the new range ends at the bottom.
    QMetaObject::invokeMethod(
        this, [bar, scroll] { if (bar) bar->setValue(scroll); }, Qt::QueuedConnection);
}
