/*
 * Builds the monthly reconciliation form and keeps it in step with the statement object, which
 * holds the data. What the user types or picks goes to the statement through signals that only
 * user actions raise, so filling widgets from code does not come back as an edit. In the other
 * direction there are two paths: changed runs render(), which refreshes the period boxes, status
 * and results but leaves the text inputs alone, and fieldsReplaced runs rebuildFields(), which
 * rewrites the inputs and the item rows.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/close/acct_bank_reconciliation_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctBankReconciliationPageWhere = u"银行存款余额调节表"_s;

using acct_parts::label;
using acct_parts::roleLabel;

// The field is made without a parent; the layout it is added to gives it one. The key becomes the
// object name, which is the same in every item row for the item amounts.
QLineEdit* amountField(const QString& key, const QString& placeholder) {
    auto* field = new QLineEdit();
    field->setObjectName(key);
    field->setPlaceholderText(placeholder);
    // A numeric keyboard where there is one; what is typed is not filtered.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setMinimumHeight(36);
    return field;
}

}  // namespace

// The statement is a child of the page and is deleted with it. The date it receives is read from
// the clock once, here.
AcctBankReconciliationPage::AcctBankReconciliationPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent),
      statement_(
          new AcctBankReconciliation(std::move(phone), ledgerId, Clock::instance().now().date(), this)) {
    setObjectName(u"acctBankReconciliationPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"银行存款余额调节表"_s));
    auto* body = new ScrollColumn(kPageMaxWidth);
    QVBoxLayout* column = body->column();
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);
    layout->addWidget(body, 1);

    column->addWidget(new AcctGuideCard(
        u"每月与银行对账单核对时用这张表"_s,
        u"银行存款日记账要定期与银行对账单核对（实务上每月一次，月末结账前做）：账面余额和对账单余额常常不同"
        u"，"
        "原因通常是“未达账项”（银行已收企业未收、企业已付银行未付等）。把两类余额和未达账项填进来，"
        "调节后两边相等就说明差额查清了。年度终了（12 月）必须编制并归档，结账前会检查。"_s,
        u"《个体工商户会计制度（试行）》银行存款日记账核对要求；《会计档案管理办法》银行存款余额调节表保管 10 年"_s));

    // The period card.
    auto* period = new Card();
    auto* periodRow = new QHBoxLayout();
    periodRow->setSpacing(8);
    periodRow->addWidget(roleLabel(u"期间："_s, "title"));
    yearBox_ = new QComboBox();
    yearBox_->setObjectName(u"bank_year"_s);
    monthBox_ = new QComboBox();
    monthBox_->setObjectName(u"bank_month"_s);
    periodRow->addWidget(yearBox_);
    periodRow->addWidget(monthBox_);
    periodRow->addStretch(1);
    spinner_ = new Spinner(period, Spinner::Tone::accent, 18);
    periodRow->addWidget(spinner_);
    status_ = label(QString());
    status_->setObjectName(u"bank_status"_s);
    status_->setWordWrap(false);
    periodRow->addWidget(status_);
    period->body()->addLayout(periodRow);
    hint_ = roleLabel(QString(), "hint12");
    hint_->setObjectName(u"bank_period_hint"_s);
    period->body()->addWidget(hint_);
    column->addWidget(period);

    // The balances card.
    auto* balances = new Card();
    balances->body()->setSpacing(6);
    balances->body()->addWidget(roleLabel(u"企业账面余额（元）"_s, "body"));
    book_ = amountField(u"bank_book_balance"_s, u"银行存款日记账的月末余额"_s);
    balances->body()->addWidget(book_);
    balances->body()->addWidget(roleLabel(u"银行对账单余额（元）"_s, "body"));
    bank_ = amountField(u"bank_statement_balance"_s, u"银行对账单上的月末余额"_s);
    balances->body()->addWidget(bank_);
    column->addWidget(balances);

    // The outstanding items.
    auto* items = new Card();
    items->body()->addWidget(roleLabel(u"未达账项"_s, "title"));
    // The item rows have a layout of their own so that rebuildFields() can clear it without
    // touching the card's title or the add button.
    itemRows_ = new QVBoxLayout();
    itemRows_->setSpacing(6);
    items->body()->addLayout(itemRows_);
    auto* add = new QPushButton(material_icons::icon(u"add"_s, AppColors::kTeal), u"添加未达账项"_s);
    add->setObjectName(u"bank_item_add"_s);
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    items->body()->addWidget(add, 0, Qt::AlignLeft);
    column->addWidget(items);

    // The result.
    auto* result = new QFrame();
    result->setObjectName(u"bank_result"_s);
    auto* resultLayout = new QVBoxLayout(result);
    resultLayout->setContentsMargins(14, 12, 14, 12);
    resultLayout->setSpacing(6);
    // The result labels start empty; render() fills them at the end of the constructor.
    adjustedBook_ = roleLabel(QString(), "body14");
    adjustedBook_->setObjectName(u"bank_adjusted_book"_s);
    adjustedBank_ = roleLabel(QString(), "body14");
    adjustedBank_->setObjectName(u"bank_adjusted_bank"_s);
    verdict_ = label(QString());
    verdict_->setObjectName(u"bank_verdict"_s);
    resultLayout->addWidget(adjustedBook_);
    resultLayout->addWidget(adjustedBank_);
    resultLayout->addWidget(verdict_);
    column->addWidget(result);

    auto* saveButton = primaryButton(u"保存调节表"_s);
    saveButton->setObjectName(u"bank_save"_s);
    saveButton->setFixedHeight(46);
    column->addWidget(saveButton);
    column->addStretch(1);

    // This first fill is needed: yearsStart_ begins empty, so while booksStart() is empty too,
    // render() sees no difference and would leave the year box without its options.
    fillYears();
    // activated fires for a user's choice only, so the setCurrentIndex() calls in render() and
    // fillMonths() do not start another select(). The number is taken from the item data because
    // the text carries a suffix. Only the year changes here; the month is passed on as it stands,
    // even if the new year does not offer it.
    connect(yearBox_, &QComboBox::activated, this, [this](int index) {
        spawn(statement_->select(yearBox_->itemData(index).toInt(), statement_->month()),
              kAcctBankReconciliationPageWhere);
    });
    connect(monthBox_, &QComboBox::activated, this, [this](int index) {
        spawn(statement_->select(statement_->year(), monthBox_->itemData(index).toInt()),
              kAcctBankReconciliationPageWhere);
    });
    // textEdited, unlike textChanged, is not emitted by setText(), so rebuildFields() does not
    // send the statement its own text back.
    connect(book_, &QLineEdit::textEdited, statement_, &AcctBankReconciliation::setBookText);
    connect(bank_, &QLineEdit::textEdited, statement_, &AcctBankReconciliation::setBankText);
    connect(add, &QPushButton::clicked, statement_, &AcctBankReconciliation::addItem);
    connect(saveButton, &QPushButton::clicked, this, [this] { spawn(save(), this, [] {}); });
    connect(statement_, &AcctBankReconciliation::changed, this, &AcctBankReconciliationPage::render);
    connect(statement_, &AcctBankReconciliation::fieldsReplaced, this,
            &AcctBankReconciliationPage::rebuildFields);
    // Both run before anything is loaded, so the page shows the statement's initial state at once.
    // The connections above are already made, so changes signalled by open() reach the page.
    rebuildFields();
    render();
    spawn(AcctGuide::load(), kAcctBankReconciliationPageWhere);
    spawn(statement_->open(), kAcctBankReconciliationPageWhere);
}

// Clearing the box loses the selection and the first added year becomes current, so the caller has
// to select the statement's year afterwards, as render() does. The start used is remembered so
// that render() refills the box only when it differs.
void AcctBankReconciliationPage::fillYears() {
    const QSignalBlocker block(yearBox_);
    yearsStart_ = statement_->booksStart();
    yearBox_->clear();
    for (const int year : acctBankYearOptions(statement_->today(), yearsStart_))
        yearBox_->addItem(QString::number(year) + u" 年"_s, year);
}

// Runs on every render(), because the months offered depend on the selected year as well as on
// today and the books' start.
void AcctBankReconciliationPage::fillMonths() {
    const QSignalBlocker block(monthBox_);
    monthBox_->clear();
    for (const int month : acctBankMonthOptions(statement_->year(), statement_->today(), statement_->booksStart()))
        monthBox_->addItem(QString::number(month) + u" 月"_s, month);
    // With months 1 to 3 on offer and month 11 selected, findData() gives -1, 11 is added at the
    // end and index becomes 3.
    int index = monthBox_->findData(statement_->month());
    if (index < 0) {
        // A month the list no longer offers stays selected (the year changed under it): shown as it is.
        monthBox_->addItem(QString::number(statement_->month()) + u" 月"_s, statement_->month());
        index = monthBox_->count() - 1;
    }
    monthBox_->setCurrentIndex(index);
}

// Leaves the balance fields and item rows alone, so a change that arrives while the user is typing
// does not move the cursor or replace the text. The year box is refilled first because a refill
// drops its selection.
void AcctBankReconciliationPage::render() {
    if (statement_->booksStart() != yearsStart_) fillYears();
    {
        const QSignalBlocker block(yearBox_);
        const int index = yearBox_->findData(statement_->year());
        // A year outside the options is added so that the box can show it; it stays there until
        // the next fillYears(). The index is looked up again below, since the one found before the
        // addition is still -1.
        if (index < 0) yearBox_->addItem(QString::number(statement_->year()) + u" 年"_s, statement_->year());
        yearBox_->setCurrentIndex(yearBox_->findData(statement_->year()));
    }
    fillMonths();
    spinner_->setVisible(statement_->isLoading());
    // Spinner and status take turns, so neither "已编制" nor "尚未编制" is shown while a statement is
    // loading.
    status_->setVisible(!statement_->isLoading());
    status_->setText(statement_->isSaved() ? u"已编制"_s : u"尚未编制"_s);
    // Saved or not decides the colour in the style sheet, as the verdict's balance does below.
    setStyleProperty(status_, "saved", statement_->isSaved());
    hint_->setText(statement_->periodHint());
    // Taken once, so that both balances, the verdict's words and its colour describe the same
    // state.
    const AcctBankVerdict verdict = statement_->verdict();
    adjustedBook_->setText(u"调节后企业账面余额：¥"_s + formatFixed(verdict.adjustedBook, 2));
    adjustedBank_->setText(u"调节后银行对账单余额：¥"_s + formatFixed(verdict.adjustedBank, 2));
    verdict_->setText(verdict.text);
    setStyleProperty(verdict_, "equal", verdict.equal);
}

// Replaces the item rows as a whole instead of matching old rows to new items. It therefore must
// not run inside a signal of a row's own widget, which is why removal is queued in itemRow().
void AcctBankReconciliationPage::rebuildFields() {
    book_->setText(statement_->bookText());
    bank_->setText(statement_->bankText());
    clearLayout(itemRows_);
    const QList<AcctBankItem>& items = statement_->items();
    for (int i = 0; i < items.size(); ++i) itemRows_->addWidget(itemRow(items[i], i));
}

QWidget* AcctBankReconciliationPage::itemRow(const AcctBankItem& item, int index) {
    auto* row = new QWidget();
    // The index only names the row; the handlers below find their item by its key.
    row->setObjectName(u"bank_item_%1"_s.arg(index));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* type = new QComboBox();
    type->setObjectName(u"bank_item_type"_s);
    type->addItems(acctBankItemTypes());
    // A type that is not in the list gives -1 and leaves the box without a selection. The item
    // keeps its type until the user picks another.
    type->setCurrentIndex(type->findText(item.type));
    auto* amount = amountField(u"bank_item_amount"_s, u"金额"_s);
    amount->setText(item.amount);
    amount->setMaximumWidth(160);
    auto* remove = new QToolButton();
    remove->setObjectName(u"bank_item_remove"_s);
    remove->setIcon(material_icons::icon(u"close"_s, AppColors::kMutedText));
    remove->setToolTip(u"删除这条未达账项"_s);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    layout->addWidget(type, 1);
    layout->addWidget(amount);
    layout->addWidget(remove);
    // The key is copied because a position can shift: once item 0 of three is removed, the former
    // items 1 and 2 are at 0 and 1, while their keys still find them.
    const quint64 key = item.key;
    connect(type, &QComboBox::activated, this,
            [this, type, key](int i) { statement_->setItemType(key, type->itemText(i)); });
    connect(amount, &QLineEdit::textEdited, this,
            [this, key](const QString& text) { statement_->setItemAmount(key, text); });
    // Removing rebuilds the rows: leave the button's own signal first.
    connect(remove, &QToolButton::clicked, this, [this, key] {
        // The statement is the context object, so the queued call is dropped if the statement is
        // deleted first. The lambda holds the statement and the key by value and needs neither the
        // button nor the page.
        QMetaObject::invokeMethod(
            statement_, [s = statement_, key] { s->removeItem(key); }, Qt::QueuedConnection);
    });
    return row;
}

// The guard is taken before the wait because the page can be closed while the save is under way.
// An empty toast text means there is nothing to tell.
QCoro::Task<> AcctBankReconciliationPage::save() {
    const PageGuard page = guardPage(this);
    const AcctBankReconciliation::SaveOutcome outcome = co_await page(statement_->save());
    if (!outcome.toast.isEmpty()) showAppToast(this, outcome.toast);
}
