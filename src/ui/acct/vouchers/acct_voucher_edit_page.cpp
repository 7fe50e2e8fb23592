/*
 * Edits one voucher: its date, its entry rows, its attachments and the steps from draft to
 * submitted, posted or reversed. The fields on the screen hold the rows being typed, while
 * `voucher_` holds what was last read or chosen, and state() joins the two. Requests go through
 * `edit_` in coroutines started by signals; after a save or an attachment change loadDetail()
 * reads the voucher again and rebuilds the rows. render() redraws what depends on the voucher,
 * refreshDerived() what depends on the typing. The flags `loading_`, `saving_` and `acting_` keep
 * these requests from running into each other.
 */
#include "ui/acct/vouchers/acct_voucher_edit_page.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "core/acct/acct_text.h"
#include "core/acct/registers/acct_invoice_tax_form.h"
#include "core/acct/subjects/acct_chart_texts.h"
#include "core/acct/subjects/acct_opening_direction.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/acct/subjects/acct_subject_tree.h"
#include "core/acct/vouchers/acct_voucher_attachments.h"
#include "core/acct/vouchers/acct_voucher_upload.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/remote_files.h"
#include "platform/file_picker.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/vouchers/acct_voucher_attachment_card.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/date_picker.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/acct_pages.h"
#include "ui/ports/attachment_pages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AppColors;

namespace {

const QString kAcctVoucherEditPageWhere = QStringLiteral("凭证页");
// The stored form of a voucher date. It is used both to write `voucherDate` and to parse it back
// for the date picker, so the two must stay the same.
const QString kDay = QStringLiteral("yyyy-MM-dd");

// Owns `next` until the navigator takes it. If the navigator has gone by the time this runs,
// nobody else would delete the page, so it is deleted here.
QCoro::Task<> pushPage(QPointer<Navigator> navigator, QWidget* next) {
    if (!navigator) {
        delete next;
        co_return;
    }
    co_await navigator->push(next);
}

// The note's box (padding, corners) follows a property: a re-polish alone leaves the label's frame
// at its old width, so it is told its style changed, as a style sheet of its own would.
void setNoteBoxed(QLabel* note, bool boxed) {
    setStyleProperty(note, "boxed", boxed);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(note, &changed);
}

// There is no default branch, so a compiler can warn when a tone is added and not mapped. Until
// then such a tone falls through to the warning colour, like `warning` itself.
AcctHintTone toneOf(AcctVoucherHintTone tone) {
    switch (tone) {
        case AcctVoucherHintTone::info:
            return AcctHintTone::info;
        case AcctVoucherHintTone::error:
            return AcctHintTone::error;
        case AcctVoucherHintTone::warning:
            break;
    }
    return AcctHintTone::warning;
}

}  // namespace

// Builds the whole page first, then fills it with blank rows and renders it, and starts the reads
// last. The reads touch the widgets made above, so they must not be started earlier.
AcctVoucherEditPage::AcctVoucherEditPage(QString phone, qint64 ledgerId,
                                         std::optional<AcctVoucherOpening> voucher, int pageYear,
                                         std::optional<int> pageMonth, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      edit_(new AcctVoucherEdit(phone_, ledgerId_, voucher.value_or(AcctVoucherOpening()), this)),
      pageYear_(pageYear),
      pageMonth_(pageMonth) {
    setObjectName(QStringLiteral("acctVoucherEditPage"));
    const AcctVoucherState opening = edit_->openingState(Clock::instance().now().date().toString(kDay));
    // The status and number come with the detail; until then the voucher reads as a new draft.
    voucher_.id = opening.id;
    // Shown until the detail arrives, and kept for a new voucher until the user picks another
    // date.
    voucher_.voucherDate = opening.voucherDate;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new AppBar(QStringLiteral("新建凭证"));
    layout->addWidget(bar_);

    auto* content = new QWidget();
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 12, 16, 16);
    body->setSpacing(10);
    // Named after the FULL chart until the profile says which chart the books keep.
    tip_ = new AcctGuideCard(QStringLiteral("借和贷是什么？"), acctDebitCreditTipText(QStringLiteral("FULL")),
                             QStringLiteral("《个体工商户会计制度（试行）》总则（五）借贷记帐法"),
                             QStringLiteral("debit_credit_hint"));
    body->addWidget(tip_);

    dateLine_ = new QPushButton();
    dateLine_->setObjectName(QStringLiteral("voucher_date_line"));
    dateLine_->setFlat(true);
    dateLine_->setCursor(Qt::PointingHandCursor);
    auto* dateRow = new QHBoxLayout(dateLine_);
    dateRow->setContentsMargins(4, 4, 4, 4);
    auto* calendar = new QLabel();
    calendar->setPixmap(material_icons::icon(u"event", kTeal).pixmap(20, 20));
    dateRow->addWidget(calendar);
    dateText_ = plainLabel();
    dateText_->setObjectName(QStringLiteral("voucher_date_text"));
    dateText_->setWordWrap(false);
    dateRow->addWidget(dateText_, 1);
    // A push button works out its size from its own text and icon, which are empty here, and not
    // from the layout placed inside it. Without this minimum the calendar icon and the date could
    // be cut off.
    dateLine_->setMinimumHeight(32);
    connect(dateLine_, &QPushButton::clicked, this, [this] { spawn(pickDate(), kAcctVoucherEditPageWhere); });
    body->addWidget(dateLine_);
    dateError_ = acct_parts::roleLabel(QString(), "error", QStringLiteral("voucher_date_error"));
    dateError_->hide();
    body->addWidget(dateError_);

    auto* statusRow = new QHBoxLayout();
    statusText_ = plainLabel();
    statusText_->setObjectName(QStringLiteral("voucher_status_text"));
    statusText_->setWordWrap(false);
    statusRow->addWidget(statusText_);
    readOnlyChip_ = plainLabel();
    readOnlyChip_->setObjectName(QStringLiteral("voucher_readonly_chip"));
    readOnlyChip_->setWordWrap(false);
    statusRow->addWidget(readOnlyChip_);
    statusRow->addStretch(1);
    body->addLayout(statusRow);

    hint_ = new AcctDebitCreditHintCard({});
    body->addWidget(hint_);

    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    body->addLayout(rowsLayout_);

    addRow_ = new QPushButton(material_icons::icon(u"add", kTeal), QStringLiteral("增加分录行"));
    addRow_->setObjectName(QStringLiteral("voucher_add_row"));
    // addRow() does not refresh anything itself. Making the new last row active does, and also
    // moves the hint card to it; the active column stays as it was.
    connect(addRow_, &QPushButton::clicked, this, [this] {
        addRow({});
        setActive(int(rows_.size()) - 1, std::nullopt);
    });
    body->addWidget(addRow_, 0, Qt::AlignLeft);

    auto* totals = new Card();
    auto* totalsRow = new QHBoxLayout();
    debitTotal_ = plainLabel();
    debitTotal_->setObjectName(QStringLiteral("voucher_debit_total"));
    creditTotal_ = plainLabel();
    creditTotal_->setObjectName(QStringLiteral("voucher_credit_total"));
    balance_ = plainLabel();
    balance_->setObjectName(QStringLiteral("voucher_balance"));
    balance_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalsRow->addWidget(debitTotal_);
    totalsRow->addWidget(creditTotal_);
    totalsRow->addWidget(balance_, 1);
    totals->body()->addLayout(totalsRow);
    body->addWidget(totals);

    note521_ = new QWidget();
    note521_->setObjectName(QStringLiteral("voucher_521_note"));
    auto* noteRow = new QHBoxLayout(note521_);
    noteRow->setContentsMargins(0, 0, 0, 0);
    auto* noteText = plainLabel(
        QStringLiteral("含 521 税后列支费用：该类支出按税法不得税前扣除，年度汇算时在纳税调整表体现。"));
    noteText->setObjectName(QStringLiteral("voucher_521_note_text"));
    noteRow->addWidget(noteText, 1);
    auto* why = new QPushButton(QStringLiteral("为什么"));
    why->setObjectName(QStringLiteral("voucher_521_why"));
    why->setFlat(true);
    // The tax page comes through a hook that may be unset or may return no page. In both cases, or
    // without a navigator, the button does nothing.
    connect(why, &QPushButton::clicked, this, [this] {
        Navigator* navigator = Navigator::of(this);
        if (!navigator || !AcctPages::acctTaxAdjust) return;
        if (QWidget* next = AcctPages::acctTaxAdjust(phone_, ledgerId_))
            spawn(pushPage(navigator, next), kAcctVoucherEditPageWhere);
    });
    noteRow->addWidget(why, 0, Qt::AlignTop);
    body->addWidget(note521_);

    attachmentCard_ = new AcctVoucherAttachmentCard();
    connect(attachmentCard_, &AcctVoucherAttachmentCard::uploadRequested, this,
            [this] { spawn(uploadAttachment(), kAcctVoucherEditPageWhere); });
    connect(attachmentCard_, &AcctVoucherAttachmentCard::pickRequested, this,
            [this] { spawn(pickExistingAttachment(), kAcctVoucherEditPageWhere); });
    // The id arrives as a reference that lasts only for the signal. unbindAttachment() takes it by
    // value, so its coroutine keeps a copy.
    connect(attachmentCard_, &AcctVoucherAttachmentCard::unbindRequested, this,
            [this](const QString& id) { spawn(unbindAttachment(id), kAcctVoucherEditPageWhere); });
    connect(attachmentCard_, &AcctVoucherAttachmentCard::previewRequested, this,
            [this](int index) { spawn(previewAttachment(index), kAcctVoucherEditPageWhere); });
    body->addWidget(attachmentCard_);

    // The action area starts with the save of a draft.
    save_ = primaryButton(QStringLiteral("保存草稿"));
    save_->setObjectName(QStringLiteral("voucher_save_draft"));
    connect(save_, &QPushButton::clicked, this, [this] { spawn(save(), kAcctVoucherEditPageWhere); });
    body->addWidget(save_);
    auto* actionRow = new QHBoxLayout();
    submit_ = new QPushButton(QStringLiteral("提交审核"));
    submit_->setObjectName(QStringLiteral("voucher_submit"));
    post_ = new QPushButton(QStringLiteral("记账（不可逆）"));
    post_->setObjectName(QStringLiteral("voucher_post"));
    actionRow->addWidget(submit_);
    actionRow->addWidget(post_);
    body->addLayout(actionRow);
    reverse_ = new QPushButton(QStringLiteral("红冲该凭证（生成红字凭证）"));
    reverse_->setObjectName(QStringLiteral("voucher_reverse"));
    body->addWidget(reverse_);
    actionNote_ = plainLabel();
    actionNote_->setObjectName(QStringLiteral("voucher_action_note"));
    body->addWidget(actionNote_);
    connect(submit_, &QPushButton::clicked, this,
            [this] { spawn(act(Action::submit), kAcctVoucherEditPageWhere); });
    connect(post_, &QPushButton::clicked, this,
            [this] { spawn(act(Action::post), kAcctVoucherEditPageWhere); });
    connect(reverse_, &QPushButton::clicked, this,
            [this] { spawn(act(Action::reverse), kAcctVoucherEditPageWhere); });
    body->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    // Wraps the scrolled form so that render() can show loading or a failure in its place. Retry
    // runs the same loadDetail() as the opening of the page.
    body_ = new LoadStateStack(scroll, {.retryText = QStringLiteral("重新加载"),
                                        .failedKey = QStringLiteral("acctVoucherFailure"),
                                        .retryKey = QStringLiteral("acctVoucherReload")});
    connect(body_, &LoadStateStack::retryRequested, this,
            [this] { spawn(loadDetail(), kAcctVoucherEditPageWhere); });
    layout->addWidget(body_, 1);

    // Two blank entries are also the fewest that removeRow() leaves. They are made before
    // render(), which reads the rows back to work out totals, hint and actions.
    setRows({{}, {}});
    render();
    spawn(AcctGuide::load(), kAcctVoucherEditPageWhere);
    // These reads run side by side and may finish in any order. If the detail comes before the
    // subjects, fillSubjects() shows the bare codes, and loadSubjects() later swaps in the full
    // chart.
    spawn(loadSubjects(), kAcctVoucherEditPageWhere);
    spawn(loadBooksProfile(), kAcctVoucherEditPageWhere);
    // A voucher that was never saved has no id and nothing to read; it stays with the two blank
    // rows.
    if (voucher_.id) spawn(loadDetail(), kAcctVoucherEditPageWhere);
}

// Reads the fields afresh at each call and in screen order, so index i here is index i in `rows_`.
// Amounts stay the text that was typed, without parsing or rounding.
QList<AcctVoucherRowInput> AcctVoucherEditPage::rows() const {
    QList<AcctVoucherRowInput> out;
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        // The code is taken from the item's data, not from its visible text. With no subject
        // chosen the data is invalid and becomes an empty string.
        out.append({row.summary->text(), row.subject->currentData().toString(), row.debit->text(),
                    row.credit->text()});
    }
    return out;
}

bool AcctVoucherEditPage::isReadOnly() const {
    return acctVoucherIsReadOnly(voucher_);
}

// Loads the pairings first and the chart second, so that both are there when the final refresh
// builds the hint.
QCoro::Task<> AcctVoucherEditPage::loadSubjects() {
    const PageGuard page = guardPage(this);
    // Not through the page guard: once the pairings are loaded this returns before the editor is
    // on the navigator, and the guard would end the load of the subjects there.
    const LifeGuard alive = lifeGuard(this);
    co_await AcctPairingStore::ensureLoaded(phone_, ledgerId_);
    if (!alive) co_return;
    AcctChartSubjects subjects = co_await page(edit_->subjects());
    // Taken after the wait, so choices made while the chart was loading count, and before the
    // refill, because fillSubjects() clears each combo and the code would be lost.
    const QList<AcctVoucherRowInput> typed = rows();
    subjects_ = std::move(subjects);
    subjectsLoaded_ = true;
    for (int i = 0; i < rows_.size(); ++i) fillSubjects(rows_[i].subject, typed[i].subjectCode);
    refreshDerived();
}

// The profile is optional. Without it the tip keeps its first text, and pickDate() goes on with
// `booksStart_` as it was.
QCoro::Task<> AcctVoucherEditPage::loadBooksProfile() {
    const LifeGuard alive = lifeGuard(this);
    const std::optional<AcctVoucherBooksProfile> profile = co_await edit_->booksProfile();
    if (!alive || !profile) co_return;
    tip_->setBody(acctDebitCreditTipText(profile->bookType));
    booksStart_ = profile->start;
}

// An empty text clears the message and hides its line, which is how pickDate() takes back an
// earlier refusal.
void AcctVoucherEditPage::showDateRefusal(const QString& text) {
    dateError_->setText(text);
    dateError_->setVisible(!text.isEmpty());
}

QCoro::Task<> AcctVoucherEditPage::loadDetail() {
    if (!voucher_.id) co_return;
    const PageGuard page = guardPage(this);
    // Raised and rendered before the wait. While it is up, save(), act() and pickDate() return at
    // once, so nothing is sent on the basis of a voucher that is about to be replaced.
    loading_ = true;
    render();
    // The present state goes along with the id, so that a failed read has something to fall back
    // on. Problems come back as text in `failure`.
    const std::optional<AcctVoucherDetailLoad> load =
        co_await page(edit_->loadDetail(*voucher_.id, voucher_));
    // Overtaken by a newer read, which renders when it comes.
    if (!load) co_return;
    // Lowered only by a read that was not overtaken; one that was leaves the flag up for its
    // successor.
    loading_ = false;
    // The fallback rows of a failed read must never be saved over the stored voucher.
    detailFailure_ = load->failure.isEmpty() ? std::nullopt : std::optional<QString>(load->failure);
    voucher_ = load->state;
    // Comes after `voucher_` is replaced, because setRows() ends in a refresh that asks whether
    // the voucher is read-only. The old fields are destroyed and their contents go with them; the
    // new ones hold the rows of the loaded state.
    setRows(voucher_.rows);
    render();
}

// Deleting a card also deletes the fields inside it and takes it out of the layout, so the Row
// entries are dangling until the list is cleared right after. Nothing that walks `rows_` may be
// called between the two steps.
void AcctVoucherEditPage::setRows(const QList<AcctVoucherRowInput>& rows) {
    for (const Row& row : rows_) delete row.card;
    rows_.clear();
    for (const AcctVoucherRowInput& row : rows) addRow(row);
    refreshDerived();
}

// Refills one combo from the chart and selects `code` again. It serves both new rows and rows that
// already exist when the chart arrives.
void AcctVoucherEditPage::fillSubjects(QComboBox* combo, const QString& code) {
    // Clearing and refilling would otherwise announce one index change after another, though the
    // user has chosen nothing.
    const QSignalBlocker blocker(combo);
    combo->clear();
    // A combo box uses a standard item model by default, and only through it can a single entry be
    // disabled. Subjects that may not be chosen thus stay visible but grey.
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    for (const AcctSubjectChoice& choice : acctSubjectChoices(subjects_)) {
        combo->addItem(acctVoucherSubjectItemText(choice.subject), choice.subject.code);
        if (!choice.selectable && model) model->item(combo->count() - 1)->setEnabled(false);
    }
    // With a blank code the index is -1: no entry is selected, the placeholder shows, and rows()
    // reads an empty code. Otherwise the trimmed code is looked up, so " 501 " finds the entry
    // whose data is "501".
    int index = code.trimmed().isEmpty() ? -1 : combo->findData(code.trimmed());
    // A code the chart does not (yet) hold stays the row's code.
    if (index < 0 && !code.trimmed().isEmpty()) {
        // The code serves as both text and data. If "501" is missing from the chart, the combo
        // shows 501 and rows() still returns "501", so loading and saving a row does not drop its
        // subject.
        combo->addItem(code.trimmed(), code.trimmed());
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Adds one entry at the end, filled from `input`. Totals, object names and the enabled state are
// not brought up to date here, so the caller must follow with refreshDerived(), as setRows() and
// the add button do.
void AcctVoucherEditPage::addRow(const AcctVoucherRowInput& input) {
    Row row;
    row.card = new QFrame();
    row.card->setProperty("voucherEntry", true);
    auto* card = new QVBoxLayout(row.card);
    card->setContentsMargins(10, 8, 10, 8);
    card->setSpacing(6);

    auto* first = new QHBoxLayout();
    first->addWidget(plainLabel(QStringLiteral("摘要")));
    row.summary = new QLineEdit(input.summary);
    row.summary->setPlaceholderText(QStringLiteral("如：9 月房租"));
    first->addWidget(row.summary, 1);
    row.remove = new QToolButton();
    row.remove->setIcon(material_icons::icon(u"close", kMutedText));
    row.remove->setToolTip(QStringLiteral("删除本行"));
    row.remove->setAutoRaise(true);
    first->addWidget(row.remove);
    card->addLayout(first);

    auto* second = new QHBoxLayout();
    // Puts a caption over a field. The caption is handed out for debit and credit, because
    // refreshDerived() marks the one the subject suggests; the subject column needs no such
    // handle.
    const auto column = [](const QString& label, QWidget* field, QLabel** labelOut) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        QLabel* caption = plainLabel(label);
        if (labelOut) *labelOut = caption;
        box->addWidget(caption);
        box->addWidget(field);
        return box;
    };
    row.subject = new QComboBox();
    row.subject->setMinimumContentsLength(8);
    // Sizes the combo by the minimum length and not by its longest entry, so a long subject name
    // cannot push the amount fields out of the row.
    row.subject->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row.subject->setPlaceholderText(QStringLiteral("选择科目"));
    fillSubjects(row.subject, input.subjectCode);
    row.debit = new QLineEdit(input.debitText);
    row.credit = new QLineEdit(input.creditText);
    // Just the two amount fields are watched, since gaining focus there also tells which column is
    // meant.
    for (QLineEdit* field : {row.debit, row.credit}) {
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->installEventFilter(this);
    }
    second->addLayout(column(QStringLiteral("科目（末级）"), row.subject, nullptr), 3);
    second->addLayout(column(QStringLiteral("借方"), row.debit, &row.debitLabel), 1);
    second->addLayout(column(QStringLiteral("贷方"), row.credit, &row.creditLabel), 1);
    card->addLayout(second);

    row.fundHint =
        plainLabel(QStringLiteral("请确认这笔交易的资金方式是否正确无误（避免账单与实际资金不一致）"));
    row.fundHint->setProperty("acctFundHint", true);
    card->addWidget(row.fundHint);

    // The handlers hold the card and not a row number: when row 1 of 0, 1, 2 is removed, the old
    // row 2 becomes 1. rowOf() finds the present number at the time of the signal.
    QFrame* owner = row.card;
    connect(row.remove, &QToolButton::clicked, this, [this, owner] { removeRow(owner); });
    // `activated` comes from a choice by the user and not from setCurrentIndex(), so refilling the
    // combos does not move the active row.
    connect(row.subject, &QComboBox::activated, this,
            [this, owner] { setActive(rowOf(owner), std::nullopt); });
    for (QLineEdit* field : {row.summary, row.debit, row.credit}) {
        // `textEdited` likewise ignores text set by code. Typing an amount makes its row active,
        // while typing a summary just refreshes and leaves the hint where it is.
        connect(field, &QLineEdit::textEdited, this, [this, owner, field, summary = row.summary] {
            if (field != summary) {
                setActive(rowOf(owner), std::nullopt);
            } else {
                refreshDerived();
            }
        });
    }
    rows_.append(row);
    rowsLayout_->addWidget(row.card);
}

// Tests the limits again, although the button is disabled in the same cases: with 3 rows one may
// go, with 2 none.
void AcctVoucherEditPage::removeRow(QFrame* card) {
    if (isReadOnly() || rows_.size() < 3) return;
    const int index = rowOf(card);
    if (index < 0) return;
    // Taken off the list before the card is deleted, so the refresh below does not meet a row
    // whose fields are gone.
    rows_.removeAt(index);
    delete card;
    // The active row number stays: it may now point at the next row or past the end.
    refreshDerived();
}

// Knows a row by its card, debit or credit field. The summary and subject fields are not compared,
// so their handlers pass the card. A widget of no row gives -1.
int AcctVoucherEditPage::rowOf(QObject* widget) const {
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].card == widget || rows_[i].debit == widget || rows_[i].credit == widget) return i;
    }
    return -1;
}

// Follows the cursor into an amount field to set the active row and column. It merely observes:
// the event goes on to the base class, and the field still receives it. Presses count as well as
// focus, so clicking a field that already has the focus marks it again.
bool AcctVoucherEditPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        const int index = rowOf(watched);
        if (index >= 0)
            setActive(index,
                      watched == rows_[index].debit ? QStringLiteral("debit") : QStringLiteral("credit"));
    }
    return QWidget::eventFilter(watched, event);
}

// Both parts may be left out: a negative row keeps the active row, and no column keeps the column.
// After a click into the credit field of row 1, typing there calls setActive(1, nullopt) and the
// column stays "credit".
void AcctVoucherEditPage::setActive(int row, std::optional<QString> column) {
    if (row >= 0) activeRow_ = row;
    if (column) activeColumn_ = *column;
    refreshDerived();
}

// Redraws the page from `voucher_` and the load flags. It has to be called after a change to
// either; typing alone goes through refreshDerived(), which is also the last step here.
void AcctVoucherEditPage::render() {
    bar_->setTitle(acctVoucherEditTitle(voucher_));
    body_->showFor(loading_, detailFailure_.value_or(QString()), true);
    const bool readOnly = isReadOnly();
    dateText_->setText(QStringLiteral("凭证日期：") + voucher_.voucherDate +
                       (readOnly ? QString() : QStringLiteral("  修改")));
    dateLine_->setEnabled(!readOnly);
    statusText_->setText(QStringLiteral("状态：") + acctVoucherStatusText(voucher_.status));
    readOnlyChip_->setVisible(readOnly);
    readOnlyChip_->setText(acctVoucherReadOnlyChipText(voucher_));
    addRow_->setEnabled(!readOnly);
    // Judged on state(), so the rows in the fields count and not those last loaded. This happens
    // at a render and not at each keystroke, which is why act() tests again before it submits.
    const AcctVoucherActions actions = acctVoucherActions(state());
    save_->setVisible(actions.editable);
    submit_->setVisible(actions.editable);
    post_->setVisible(actions.editable);
    submit_->setEnabled(actions.submitEnabled);
    post_->setEnabled(actions.postEnabled);
    reverse_->setVisible(actions.reverse);
    actionNote_->setText(actions.note);
    actionNote_->setVisible(!actions.note.isEmpty());
    // Replaces the card's document lines too, so the index sent by a later preview click matches
    // `voucher_.attachments` as of this render.
    attachmentCard_->showVoucher(acctVoucherAttachmentView(state(), readOnly));
    // A read-only voucher's note stands in a grey box (the style follows the voucher read last).
    setNoteBoxed(actionNote_, !actions.editable);
    refreshDerived();
}

// Works out what follows from the typed rows: marks, hints, totals and enabled states. It never
// writes into an input field, so it can run at each keystroke without moving the cursor.
void AcctVoucherEditPage::refreshDerived() {
    // One snapshot serves the whole pass, so the row marks, totals and hint below agree with each
    // other.
    const QList<AcctVoucherRowInput> typed = rows();
    const bool readOnly = isReadOnly();
    const bool draft = acctVoucherIsDraft(voucher_);
    for (int i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        const bool active = i == activeRow_;
        // Set again at each pass because places shift: once row 0 is removed, the card named
        // voucher-entry-1 must become voucher-entry-0.
        row.card->setObjectName(QStringLiteral("voucher-entry-%1").arg(i));
        // The entry being typed is marked; the name of each card follows its place.
        setStyleProperty(row.card, "active", active);
        row.fundHint->setObjectName(QStringLiteral("fund_confirm_hint_%1").arg(i));
        // The reminder to check the means of payment is for drafts, and for rows whose subject
        // counts as a fund subject in the loaded chart.
        row.fundHint->setVisible(draft && acctVoucherIsFundSubjectCode(typed[i].subjectCode, subjects_));
        row.summary->setEnabled(!readOnly);
        row.subject->setEnabled(!readOnly);
        row.debit->setEnabled(!readOnly);
        row.credit->setEnabled(!readOnly);
        // The same limit as in removeRow(); change the two together.
        row.remove->setEnabled(!readOnly && rows_.size() >= 3);
        // Null while the row has no code or the chart does not hold it. The suggested column is
        // then empty, and neither caption is marked.
        const AcctChartSubject* subject = acctSubjectByCode(subjects_, typed[i].subjectCode);
        const QString suggested =
            subject ? acctOpeningSuggestColumn(acctSubjectDirectionOf(*subject)) : QString();
        // The column the subject's direction suggests, as typed now.
        setStyleProperty(row.debitLabel, "voucherColumnSuggested", suggested == u"debit");
        setStyleProperty(row.creditLabel, "voucherColumnSuggested", suggested == u"credit");
    }

    const AcctVoucherTotals totals = acctVoucherTotals(typed);
    debitTotal_->setText(QStringLiteral("借方合计 ") + formatFixed(totals.debit, 2));
    creditTotal_->setText(QStringLiteral("贷方合计 ") + formatFixed(totals.credit, 2));
    balance_->setText(totals.balanced ? QStringLiteral("借贷平衡")
                                      : QStringLiteral("差额 ") + formatFixed(totals.diff, 2));
    // Green while the totals balance, red otherwise.
    setStyleProperty(balance_, "balanced", totals.balanced);
    // Depends on the typed subjects, so the note comes and goes as soon as a row is changed,
    // without a save.
    note521_->setVisible(acctVoucherHas521(typed));

    // Built from the active row and column together with the rows as typed, so it changes on
    // moving to another field even when no text has changed.
    const AcctVoucherHint hint = acctVoucherHint(typed, activeRow_, activeColumn_, subjects_, readOnly);
    hint_->setContent({.title = hint.title,
                       .body = hint.body,
                       .secondText = hint.secondText,
                       .subjectLabel = hint.subjectLabel,
                       .side = hint.side,
                       .partnerLabels = hint.partnerLabels,
                       .reversedLabels = hint.reversedLabels,
                       .tone = toneOf(hint.tone)});
}

// Returns a copy. `voucher_` itself keeps its last loaded rows, so code that needs the rows on the
// screen must ask here and not read `voucher_.rows`.
AcctVoucherState AcctVoucherEditPage::state() const {
    AcctVoucherState out = voucher_;
    out.rows = rows();
    return out;
}

// Carries out submit, post or reverse in the same order: check or ask, send, then leave the page.
// An action needs a stored voucher, and does not start while another is being sent or the detail
// is loading.
QCoro::Task<> AcctVoucherEditPage::act(Action action) {
    if (acting_ || loading_ || !voucher_.id) co_return;
    const PageGuard page = guardPage(this);
    // Fixed before anything is awaited; the submit checks below use this copy.
    const AcctVoucherState voucher = state();
    std::optional<QString> reason;
    if (action == Action::submit) {
        // Returns without a message, since render() already disables the button when a submit is
        // not possible. The missing attachment below is explained, because the user can do
        // something about it.
        if (!acctVoucherCanSubmit(voucher)) co_return;
        if (voucher.attachments.empty() && !acctVoucherSubmitWithoutAttachmentAllowed(voucher)) {
            toast(QStringLiteral(
                "本张凭证还没有原始凭证附件，请先「上传新附件」或「引用现有附件」后再提交审核"));
            co_return;
        }
    } else if (action == Action::post) {
        // Posting cannot be undone: ask once.
        const bool confirmed = co_await page(showConfirmDialog(
            this, {.title = QStringLiteral("记账"),
                   .message = QStringLiteral("记账后不能修改或删除，只能红冲。确认记账吗？"),
                   .confirmText = QStringLiteral("确认记账"),
                   .confirmKey = QStringLiteral("voucher_post_confirm")}));
        if (!confirmed) co_return;
    } else {
        // What remains is the reversal, the one action that sends a reason along.
        auto* field = new QLineEdit();
        field->setObjectName(QStringLiteral("voucher_reverse_reason"));
        field->setMaxLength(200);
        auto* dialog = new FormDialog<QString>(this,
                                               {.title = QStringLiteral("红冲凭证"),
                                                .objectName = QStringLiteral("voucherReverseDialog"),
                                                .saveText = QStringLiteral("确认红冲"),
                                                .saveKey = QStringLiteral("voucher_reverse_confirm")},
                                               [field] { return field->text().trimmed(); });
        // Tests the trimmed text, so a reason of three spaces counts as empty and is refused. The
        // dialog's value is trimmed in the same way, so what was checked is what is returned.
        dialog->addField(QStringLiteral("红冲原因（必填）"), field)->setValidator([field] {
            return field->text().trimmed().isEmpty() ? QStringLiteral("请填写红冲原因") : QString();
        });
        reason = co_await page(openValueDialog<QString>(dialog));
        if (!reason) co_return;
    }
    // Raised just before the request and not while a dialog waits for the user, so cancelling a
    // dialog needs no clean-up.
    acting_ = true;
    const AcctVoucherEditWrite result = co_await page(edit_->act(action, *voucher_.id, reason));
    acting_ = false;
    if (!result.ok) {
        // A refusal over the date is also written under the date line, where it remains after the
        // toast has gone.
        if (result.dateRefused) showDateRefusal(result.message);
        toast(result.message);
        co_return;
    }
    // Shown before the page is popped: toast() is silent for a page the navigator no longer shows.
    toast(QStringLiteral("操作成功"));
    if (Navigator* navigator = Navigator::of(this)) navigator->pop();
}

// Drops the message if the navigator shows another page, so a late result does not appear over
// unrelated work. Without a navigator the toast is shown.
void AcctVoucherEditPage::toast(const QString& text) {
    if (Navigator* navigator = Navigator::of(this); navigator && !navigator->isShown(this)) return;
    showAppToast(this, text);
}

// Changes the date in memory only; it is stored with the next save(). A refused pick leaves the
// old date in place.
QCoro::Task<> AcctVoucherEditPage::pickDate() {
    if (isReadOnly() || loading_) co_return;
    const PageGuard page = guardPage(this);
    QDate current = QDate::fromString(voucher_.voucherDate, kDay);
    // The picker needs a valid starting date, so a stored text that does not parse is replaced by
    // today.
    if (!current.isValid()) current = Clock::instance().now().date();
    // Fetched before the picker opens, so the answer is at hand when a date is picked and the
    // check below needs no second wait.
    const QHash<QString, bool> closed = co_await page(acctFetchClosedPeriods(ledgerId_, phone_, pageYear_));
    // The choice is limited to the year the page was opened for, the same year whose closed
    // periods were just fetched.
    const std::optional<QDate> picked =
        co_await page(showDatePicker(this, {.helpText = QStringLiteral("选择凭证日期"),
                                            .firstDate = QDate(pageYear_, 1, 1),
                                            .lastDate = QDate(pageYear_, 12, 31),
                                            .initialDate = current}));
    if (!picked) co_return;
    // Nothing enters the books before the month they start in: the date stays as it was.
    if (const std::optional<QString> refusal = acctBeforeBooksStartText(*picked, booksStart_)) {
        showDateRefusal(*refusal);
        co_return;
    }
    // Looked up by year and month: any day in March asks for the key that ends in "-03". A month
    // without an entry counts as open.
    if (closed.value(picked->toString(QStringLiteral("yyyy-MM")), false)) {
        toast(QStringLiteral("%1 年 %2 月已结账，不能把凭证日期切换到该期间")
                  .arg(picked->year())
                  .arg(picked->month()));
        co_return;
    }
    voucher_.voucherDate = picked->toString(kDay);
    // A refusal left by an earlier pick or save no longer applies to the new date.
    showDateRefusal(QString());
    render();
}

// Gives the name of the voucher's period if it is closed, or nothing if it may be written to.
// save() puts the name in front of its message.
QCoro::Task<std::optional<QString>> AcctVoucherEditPage::closedPeriodLabel() {
    const AcctVoucherPeriod period = acctVoucherCheckedPeriod(voucher_.voucherDate, pageYear_, pageMonth_,
                                                              Clock::instance().now().date().month());
    co_return co_await edit_->closedPeriodLabel(period);
}

// Runs from cheap to costly: the typed rows are checked first, then whether the period is closed,
// and only then is the draft sent and read back.
QCoro::Task<> AcctVoucherEditPage::save() {
    // One save at a time; nothing over a voucher whose detail could not be read.
    if (saving_ || loading_ || detailFailure_ || isReadOnly()) co_return;
    const PageGuard page = guardPage(this);
    // Taken once before the first wait. The rows that pass the checks are the rows sent, even if a
    // field is edited while the period is being checked.
    const QList<AcctVoucherRowInput> typed = rows();
    const AcctVoucherTotals totals = acctVoucherTotals(typed);
    if (totals.refusesSave) {
        toast(QStringLiteral("借贷不平衡，差额 ") + formatFixed(totals.diff, 2) +
              QStringLiteral("，请调整后保存"));
        co_return;
    }
    // An empty text means there is no objection; otherwise the text is the message for the user.
    if (const QString refusal = acctVoucherSaveRefusal(typed); !refusal.isEmpty()) {
        toast(refusal);
        co_return;
    }
    // Raised before the first wait, so a second click finds it and returns. The ways out below
    // that stay on the page lower it and enable the button again.
    saving_ = true;
    save_->setEnabled(false);
    const std::optional<QString> closed = co_await page(closedPeriodLabel());
    if (closed) {
        saving_ = false;
        save_->setEnabled(true);
        toast(*closed +
              QStringLiteral("已结账，本月不能再新增或修改凭证；请在凭证列表切换到未结账期间后再录入"));
        co_return;
    }
    const AcctVoucherEditWrite result =
        co_await page(edit_->save(voucher_.id, voucher_.voucherDate, pageYear_, pageMonth_, typed));
    saving_ = false;
    save_->setEnabled(true);
    if (!result.ok) {
        if (result.dateRefused) showDateRefusal(result.message);
        toast(result.message);
        co_return;
    }
    // The first save of a new voucher brings its id. From then on saves go to the same voucher,
    // and attachments and actions become possible; if no id comes back, the present one stays.
    if (result.savedId) voucher_.id = result.savedId;
    // Reads the stored voucher back, so status, title and rows show what was saved. The toast
    // waits until this is done.
    if (voucher_.id) co_await page(loadDetail());
    toast(voucher_.id ? QStringLiteral("已保存草稿（可继续编辑，或返回凭证列表）")
                      : QStringLiteral("已保存草稿"));
}

// Asks for the source and the files, then hands them to a batch. A voucher without an id is
// refused first, because an attachment is bound to a stored voucher.
QCoro::Task<> AcctVoucherEditPage::uploadAttachment() {
    if (!voucher_.id) {
        toast(QStringLiteral("请先保存凭证草稿，再上传原始凭证附件"));
        co_return;
    }
    const PageGuard page = guardPage(this);
    const std::optional<AcctAttachmentSource> source = co_await page(showAcctVoucherUploadSheet(this));
    if (!source) co_return;
    QStringList files;
    if (*source == AcctAttachmentSource::image) {
        // The picker for several pictures, opening on the pictures folder.
        files = co_await page(FilePicker::instance().pickFilesOfTypes(
            acctPictureFileTypes(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    } else {
        files = co_await page(FilePicker::instance().pickFiles());
    }
    // Empty when the picker was cancelled, which needs no message.
    if (files.isEmpty()) co_return;
    // The batch owns itself: it goes on uploading when the editor closes.
    spawn(uploadAndBindBatch(QPointer<AcctVoucherEditPage>(this), files), kAcctVoucherEditPageWhere);
}

// Reaches the page through the guarded pointer and not through `this`, so the coroutine can
// outlast the editor. The host gives the upload code its way back to the page: whether it is
// shown, messages, naming and binding.
QCoro::Task<> AcctVoucherEditPage::uploadAndBindBatch(QPointer<AcctVoucherEditPage> page, QStringList files) {
    if (!page || !page->voucher_.id) co_return;
    AcctVoucherUploadHost host{
        .shown = [page] { return page && PageGuard(page).shown(); },
        .toast =
            [page](const QString& text) {
                if (page) page->toast(text);
            },
        .askAiNaming = nullptr,
        .settleNames = nullptr,
        .bind =
            [page](QString attachmentId) { return page->changeAttachment(std::move(attachmentId), true); }};
    // Naming is an extra supplied by hooks. Where a hook is not set, the host keeps a null
    // function for that step.
    if (AttachmentPages::aiNamingOption)
        host.askAiNaming = [page](int n, int pictures) {
            return AttachmentPages::aiNamingOption(page, n, pictures);
        };
    if (AttachmentPages::attachmentNamesBeforeSave)
        host.settleNames = [page](QStringList names, QStringList paths) {
            return AttachmentPages::attachmentNamesBeforeSave(page, page, std::move(names), std::move(paths));
        };
    // `phone_` is read here before the first suspension, so the test at the top still covers this
    // use of the page.
    co_await acctUploadAndBindVoucherBatch(std::move(files), page->phone_, std::move(host));
}

// Binds or unbinds one attachment. Uploads, the pick sheet and unbinding all end here, so the
// message and the reload afterwards are the same for them.
QCoro::Task<> AcctVoucherEditPage::changeAttachment(QString attachmentId, bool bind) {
    if (!voucher_.id) {
        toast(QStringLiteral("请先保存凭证草稿，再绑定原始凭证"));
        co_return;
    }
    const PageGuard page = guardPage(this);
    const AcctVoucherEditWrite result =
        co_await page(edit_->changeAttachment(*voucher_.id, std::move(attachmentId), bind));
    if (!result.ok) {
        toast(result.message);
        co_return;
    }
    toast(result.doneText);
    // The card draws from `voucher_.attachments`, which this request does not change locally; the
    // new list comes with the reload.
    co_await page(loadDetail());
}

QCoro::Task<> AcctVoucherEditPage::unbindAttachment(QString attachmentId) {
    const PageGuard page = guardPage(this);
    // The attachment itself stays in the library; the question says so before anything is sent.
    const bool confirmed = co_await page(
        showConfirmDialog(this, {.title = QStringLiteral("解除绑定"),
                                 .message = QStringLiteral("解除绑定后该附件仍保留在附件库中。确认解除吗？"),
                                 .confirmText = QStringLiteral("解除绑定"),
                                 .destructive = true,
                                 .confirmKey = QStringLiteral("voucher_unbind_confirm")}));
    if (!confirmed) co_return;
    co_await page(changeAttachment(std::move(attachmentId), false));
}

// Three outcomes of the read differ: no value is a failed read and ends with a message, an empty
// list still opens the sheet with its note, and otherwise the lines are offered.
QCoro::Task<> AcctVoucherEditPage::pickExistingAttachment() {
    if (!voucher_.id) {
        toast(QStringLiteral("请先保存凭证草稿，再绑定原始凭证"));
        co_return;
    }
    const PageGuard page = guardPage(this);
    const std::optional<QList<AcctLibraryAttachmentLine>> lines =
        co_await page(edit_->libraryLines(voucher_.attachments));
    if (!lines) {
        toast(QStringLiteral("读取现有附件失败，请检查网络"));
        co_return;
    }
    // Starts as false and is shared with the sheet, which sets it after a successful rename. It
    // lives on the heap because the sheet may be gone when it is read.
    auto renamed = std::make_shared<bool>(false);
    const std::optional<QString> chosen = co_await page(showAcctVoucherPickSheet(this, *lines, renamed));
    // A rename counts even when nothing was chosen, since a renamed attachment may be bound to
    // this voucher and shown on the card. The reload is finished before the binding starts.
    if (*renamed) co_await page(loadDetail());
    if (chosen) co_await page(changeAttachment(*chosen, true));
}

QCoro::Task<> AcctVoucherEditPage::previewAttachment(int index) {
    // The index comes from a line drawn earlier, so it is checked against the list as it stands
    // now.
    if (index < 0 || index >= int(voucher_.attachments.size())) co_return;
    // A copy and not a reference: `voucher_` may be replaced by a reload while the file is being
    // fetched.
    const AcctBoundAttachment attachment = voucher_.attachments[index];
    const QString source = attachment.servicePath;
    if (source.isEmpty()) {
        toast(QStringLiteral("该附件缺少文件地址，无法预览"));
        co_return;
    }
    const PageGuard page = guardPage(this);
    const QString localName = attachment.localName;
    const QString mime = attachment.mime;
    // One copy per attachment: two documents of the same name never take each other's place.
    QString key = attachment.key;
    // Without a key, the first 12 hex digits of the SHA-1 of the file's path stand in. The same
    // path gives the same digits, so the copy is named voucher_, then the digits, then the local
    // name.
    if (key.isEmpty())
        key = QString::fromLatin1(
            QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    try {
        const QString target =
            co_await page(fetchToPrivateCopy(source, QStringLiteral("voucher_%1_%2").arg(key, localName)));
        // Name and type decide together how the copy is opened: a picture inside the app, other
        // documents by the system, the rest just shown in a folder.
        switch (acctAttachmentOpening(localName, mime)) {
            case AcctAttachmentOpening::inApp:
                // The preview can pass the same copy on to the system's application. The path is
                // captured by value, so the callback does not depend on this coroutine's
                // variables.
                co_await page(
                    showInAppImagePreview(this, target, {.title = localName, .onOpenWithSystemApp = [target] {
                                                             return openFileWithSystemApp(target, true);
                                                         }}));
                break;
            case AcctAttachmentOpening::systemApp:
                // A false result is an ordinary outcome, such as no application for the type, and
                // gets a hint about a viewer. Exceptions go to the handlers below.
                if (!co_await page(openFileWithSystemApp(target, true)))
                    toast(QStringLiteral("无法打开该附件，") +
                          acctMissingViewerHint(QStringLiteral("该类型")));
                break;
            case AcctAttachmentOpening::revealOnly:
                // A kind that could run something is never handed to the system: only shown in its folder.
                if (!co_await page(acctDesktopRevealInFolder(target)))
                    toast(QStringLiteral("无法打开该附件，") +
                          acctMissingViewerHint(QStringLiteral("该类型")));
                break;
        }
    } catch (const OwnerGone&) {
        // Passed on, because the owner of this work is gone. The handler below would otherwise
        // take it for a failed download and call toast() on a page that no longer exists.
        throw;
    } catch (const std::exception& e) {
        // The log receives the actual error text; the user sees a general message without
        // technical detail.
        Logger::logError(QStringLiteral("凭证附件预览失败"),
                         {.error = errorText(e), .logger = QStringLiteral("acct")});
        toast(QStringLiteral("附件打开失败，请检查网络后重试"));
    }
}
