/*
 * Builds the small dialogs of the invoice and tax-payment registers: the add sheet, the entry
 * form, the tax type list, a confirmation and the busy box. The functions that answer a value
 * create a dialog, hand it to openValueDialog and pass on its answer, which is empty when the
 * dialog ended without one. In the entry form every edit runs check(), which gathers the fields
 * through form(), asks acctLedgerFormError for the first error and switches the save button. The
 * two pickers the form opens are coroutines, so after each wait they must make sure the form still
 * exists before touching it.
 */
#include "ui/acct/registers/acct_invoice_tax_dialogs.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/registers/acct_invoice_tax_form.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/spinner.h"
#include "ui/ports/attachment_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A flat button laid out by its own layout: a push button's size hint knows only its text and
// icon, so without this the sheet would be as tall as two bare buttons and cut its entries.
class AcctSheetEntryButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The total sizes of a layout include its margins, which the bare item sizes would leave out.
    // Without a layout the button falls back to what QPushButton reports, so the overrides also
    // hold before sheetEntry has attached the row.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
    // Height for width is passed through from the inner layout, so an entry whose labels wrap in a
    // narrow sheet can ask for the extra lines. This one and heightForWidth must agree on when a
    // layout exists.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

// One entry of the add sheet: an icon, the title and an optional grey subtitle.
QPushButton* sheetEntry(const QString& icon, const QString& title, const QString& subtitle,
                        const QString& name) {
    // The button gets its size from the row layout attached below, so its own text and icon stay
    // unset. The icon and the labels are child widgets lying on top of it.
    auto* button = new AcctSheetEntryButton();
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("acctSheetEntry", true);
    // Vertically the size hint is the least height, so the sheet can stretch an entry but not
    // squeeze it below its content. The flag tells the parent layout that this height depends on
    // the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);
    auto* glyph = new QLabel();
    glyph->setPixmap(material_icons::icon(icon, AppColors::kTeal).pixmap(24, 24));
    // Lets a click on the icon fall through to the button below. The two labels get the same
    // attribute; without it they could take the hover and the press, leaving only the gaps between
    // them to react.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* heading = acct_parts::roleLabel(title, "text15", name + u"_title"_s);
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(heading);
    // The subtitle label is made only when there is text, so an entry without one is a single
    // centred line with no empty second row.
    if (!subtitle.isEmpty()) {
        auto* sub = acct_parts::roleLabel(subtitle, "hint12", name + u"_subtitle"_s);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(sub);
    }
    row->addLayout(column, 1);
    return button;
}

// Offers typing an entry or importing pictures and finishes with the matching AcctLedgerAddChoice.
// The flag changes only the wording, since both registers offer the same two ways. A click outside
// or Esc closes the sheet without a choice.
class AddSheet : public ValueDialog<AcctLedgerAddChoice> {
public:
    AddSheet(QWidget* parent, bool isInvoice)
        : ValueDialog<AcctLedgerAddChoice>(parent, Placement::bottomSheet,
                                           {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"acct_invoice_add_sheet"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 12, 0, 16);
        layout->setSpacing(0);
        // The empty subtitle makes this a one-line entry, while the import entry below carries its
        // explanation as a second line.
        auto* manual = sheetEntry(u"edit"_s, isInvoice ? u"直接录入发票"_s : u"直接录入完税凭证"_s, QString(),
                                  u"acct_invoice_add_manual"_s);
        const QString kindLabel = isInvoice ? u"发票"_s : u"完税凭证"_s;
        auto* import =
            sheetEntry(u"folder_open"_s, u"从文件导入"_s + kindLabel,
                       u"可一次多选图片文件，识别后逐条确认再保存"_s, u"acct_invoice_add_import"_s);
        connect(manual, &QPushButton::clicked, this, [this] { finishWith(AcctLedgerAddChoice::manual); });
        connect(import, &QPushButton::clicked, this, [this] { finishWith(AcctLedgerAddChoice::import); });
        layout->addWidget(manual);
        layout->addWidget(import);
    }
};

// The 23 tax types with their explanation and deadline; answers the chosen name.
class TaxTypePicker : public ValueDialog<QString> {
public:
    explicit TaxTypePicker(QWidget* parent)
        : ValueDialog<QString>(parent, Placement::centered,
                               {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"acct_tax_type_picker"_s);
        setPreferredWidth(400);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 12);
        auto* title = new QLabel(u"选择常用税种"_s);
        title->setObjectName(u"dialogTitle"_s);
        layout->addWidget(title);
        auto* list = new QListWidget();
        list->setObjectName(u"acct_tax_type_list"_s);
        list->setWordWrap(true);
        list->setMinimumHeight(360);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Each type becomes a list item with a widget of three labels laid over it. The item
        // itself has no text, so the name is kept in its user data, where the click handler reads
        // it back.
        for (const QString& name : taxPaymentTypes()) {
            auto* item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, name);
            auto* cell = new QWidget();
            auto* column = new QVBoxLayout(cell);
            column->setContentsMargins(8, 6, 8, 6);
            column->setSpacing(2);
            column->addWidget(acct_parts::roleLabel(name, "strong14", u"acct_tax_type_name"_s));
            column->addWidget(
                acct_parts::roleLabel(taxPaymentTypeNote(name), "note", u"acct_tax_type_note"_s));
            column->addWidget(acct_parts::roleLabel(u"缴纳时间："_s + taxPaymentTypeDeadline(name), "hint12",
                                                    u"acct_tax_type_deadline"_s));
            // A list item does not take its size from the widget set on it, so the height is
            // copied from the cell by hand. It has to be read after the labels were added, or it
            // would cover only the margins.
            item->setSizeHint(QSize(340, cell->sizeHint().height()));
            list->setItemWidget(item, cell);
        }
        // One click on a row answers at once, with no separate confirm button. The cancel button
        // below rejects the dialog, which leaves the answer empty.
        connect(list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { finishWith(item->data(Qt::UserRole).toString()); });
        layout->addWidget(list, 1);
        auto* cancel = new QPushButton(u"取消"_s);
        cancel->setObjectName(u"dialogCancel"_s);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(cancel, 0, Qt::AlignRight);
    }
};

// The entry form of both registers. The constructor creates only the fields of the chosen kind and
// leaves the pointers of the other kind null, which textOf(), form() and check() rely on. It
// answers the texts as typed; turning them into a saved entry is left to the caller.
class LedgerFormDialog : public ValueDialog<AcctLedgerForm> {
public:
    LedgerFormDialog(QWidget* parent, QWidget* messenger, bool isInvoice)
        : ValueDialog<AcctLedgerForm>(parent, Placement::centered,
                                      {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          messenger_(messenger),
          invoice_(isInvoice) {
        const FormDialogParts parts =
            buildFormDialog(this, {.title = isInvoice ? u"新增发票记录"_s : u"新增完税凭证"_s,
                                   .objectName = u"acct_invoice_form_dialog"_s,
                                   .saveKey = u"acct_invoice_form_save"_s,
                                   .width = 400});
        save_ = parts.save;
        QVBoxLayout* column = parts.fields;
        // Used only as the starting text of the date field, which stays editable and is checked
        // like typed text.
        const QString today = Clock::instance().now().date().toString(u"yyyy-MM-dd"_s);
        if (isInvoice) {
            no_ = edit(u"acct_invoice_form_no"_s);
            column->addWidget(new FormField(u"发票号码"_s, no_));
            direction_ = new QComboBox();
            direction_->setObjectName(u"acct_invoice_form_direction"_s);
            // The label explains the direction to the user, while the item data holds the bare
            // word that form() hands on. Changing a label is harmless to the stored value;
            // changing the data is not.
            direction_->addItem(u"开票（销项）"_s, u"开票"_s);
            direction_->addItem(u"收票（进项）"_s, u"收票"_s);
            column->addWidget(new FormField(u"方向（开票＝销项 / 收票＝进项）"_s, direction_));
            date_ = edit(u"acct_invoice_form_date"_s, today);
            column->addWidget(new FormField(u"日期（yyyy-MM-dd）"_s, date_));
            amount_ = edit(u"acct_invoice_form_amount"_s);
            column->addWidget(new FormField(u"含税金额（元）"_s, amount_));
            tax_ = edit(u"acct_invoice_form_tax"_s);
            column->addWidget(new FormField(u"税额（元，选填）"_s, tax_));
            partner_ = edit(u"acct_invoice_form_partner"_s);
            column->addWidget(new FormField(u"往来方（选填，客户或供应商）"_s, partner_));
            // Connected only after the items were added: the first addItem moves the index from -1
            // to 0 and emits this signal, and check() would then run while error_ is still null.
            connect(direction_, &QComboBox::currentIndexChanged, this, [this] { check(); });
        } else {
            // The type stays a free text field with a pick button beside it, so a name that is not
            // in the list can be typed too.
            taxType_ = edit(u"acct_invoice_form_tax_type"_s);
            taxType_->setPlaceholderText(u"如：增值税、经营所得个人所得税"_s);
            auto* typeRow = new QWidget();
            auto* typeLayout = new QHBoxLayout(typeRow);
            typeLayout->setContentsMargins(0, 0, 0, 0);
            typeLayout->setSpacing(6);
            typeLayout->addWidget(taxType_, 1);
            auto* pick = new QToolButton();
            pick->setObjectName(u"acct_invoice_form_tax_type_pick"_s);
            pick->setToolTip(u"选择常用税种"_s);
            pick->setIcon(material_icons::icon(u"arrow_drop_down"_s, AppColors::kTeal));
            pick->setAutoRaise(true);
            typeLayout->addWidget(pick);
            column->addWidget(new FormField(u"税种（可下拉选择，也可直接输入）"_s, typeRow));
            typeNote_ = acct_parts::roleLabel(QString(), "note", u"acct_invoice_form_tax_type_note"_s);
            column->addWidget(typeNote_);
            no_ = edit(u"acct_invoice_form_no"_s);
            column->addWidget(new FormField(u"凭证号（选填）"_s, no_));
            date_ = edit(u"acct_invoice_form_date"_s, today);
            column->addWidget(new FormField(u"日期（yyyy-MM-dd）"_s, date_));
            amount_ = edit(u"acct_invoice_form_amount"_s);
            column->addWidget(new FormField(u"金额（元）"_s, amount_));
            period_ = edit(u"acct_invoice_form_period"_s);
            column->addWidget(new FormField(u"所属期（选填，yyyy-MM，便于与申报期核对）"_s, period_));
            // A slot cannot wait for a coroutine, so the picker is spawned and writes its result
            // into the field itself when it is done. The attachment button below works the same
            // way.
            connect(pick, &QToolButton::clicked, this, [this] { spawn(pickTaxType(), u"台账录入"_s); });
        }
        auto* attachRow = new QHBoxLayout();
        attachRow->setSpacing(8);
        auto* attach =
            new QPushButton(material_icons::icon(u"attach_file"_s, AppColors::kTeal), u"附件（选填）"_s);
        attach->setObjectName(u"acct_invoice_form_attach"_s);
        // In a dialog, Enter in a line edit can press an auto-default button. Switching that off
        // keeps Enter from opening the attachment picker.
        attach->setAutoDefault(false);
        attachRow->addWidget(attach);
        attached_ = acct_parts::roleLabel(QString(), "note", u"acct_invoice_form_attached"_s);
        attachRow->addWidget(attached_, 1);
        column->addLayout(attachRow);
        error_ = acct_parts::roleLabel(QString(), "error12", u"acct_invoice_form_error"_s);
        column->addWidget(error_);
        connect(attach, &QPushButton::clicked, this, [this] { spawn(chooseAttachment(), u"台账录入"_s); });
        // The button is already disabled while there is an error, but the check runs once more so
        // that what is answered has just passed the rules.
        connect(save_, &QPushButton::clicked, this, [this] {
            if (check()) finishWith(form());
        });
        // These two run last because they write to attached_, error_ and save_, which must all
        // exist by now. check() also gives the save button and the tax type note their first
        // state.
        renderAttachment();
        check();
    }

private:
    // Creates a line edit that revalidates the whole form on each change. The starting text goes
    // in through the constructor, before the connection, so a prefilled date does not call check()
    // on a half-built form.
    QLineEdit* edit(const QString& name, const QString& text = QString()) {
        auto* line = new QLineEdit(text);
        line->setObjectName(name);
        connect(line, &QLineEdit::textChanged, this, [this] { check(); });
        return line;
    }

    // A field that this kind of form does not have reads as empty text, which lets form() serve
    // both kinds without branching.
    static QString textOf(const QLineEdit* edit) { return edit ? edit->text() : QString(); }

    // Collects the current state without trimming or checking it. check() passes the result to the
    // rules and the save button answers it, so both see the same values.
    AcctLedgerForm form() const {
        AcctLedgerForm form;
        form.no = textOf(no_);
        form.date = textOf(date_);
        form.amount = textOf(amount_);
        form.tax = textOf(tax_);
        form.partner = textOf(partner_);
        form.taxType = textOf(taxType_);
        form.period = textOf(period_);
        // The tax-payment form has no direction box and sends this fixed word instead of an empty
        // text.
        form.direction = direction_ ? direction_->currentData().toString() : u"开票"_s;
        if (pick_) form.attachmentId = pick_->attachmentId;
        return form;
    }

    // Validates, shows the first error and enables "保存" only without one.
    bool check() {
        // typeNote_ and taxType_ are created together in the tax-payment branch, so this one test
        // covers both pointers.
        if (typeNote_) {
            // Trimmed only for the lookup: with a space typed after 增值税 the note still appears,
            // while form() keeps the text as typed. An unknown name just hides the note and is no
            // error here.
            const QString type = taxType_->text().trimmed();
            const bool known = taxPaymentTypes().contains(type);
            typeNote_->setVisible(known);
            if (known)
                typeNote_->setText(
                    type + u"："_s + taxPaymentTypeNote(type) + u"\n缴纳时间："_s +
                    taxPaymentTypeDeadline(type) +
                    u"\n缴纳时间为一般口径；当地税务机关另有核定或通知的，以核定／通知的期限为准。"_s);
        }
        const std::optional<QString> error = acctLedgerFormError(form(), invoice_);
        // With no error the label is emptied and hidden, so it takes no room in the form.
        error_->setText(error.value_or(QString()));
        error_->setVisible(error.has_value());
        save_->setEnabled(!error);
        return !error;
    }

    // Fills the type field from the picker. The list is opened over this form, which can be closed
    // or destroyed while it waits.
    QCoro::Task<> pickTaxType() {
        QPointer<LedgerFormDialog> self(this);
        const std::optional<QString> name = co_await pickAcctTaxType(this);
        // self has to be tested first: isClosed() is a call on this object and must not be made
        // once it is gone. A dismissed picker leaves the typed type as it was.
        if (!self || isClosed() || !name) co_return;
        // Changing the text emits textChanged, so the note and the save button follow through
        // check() with no extra call.
        taxType_->setText(*name);
    }

    QCoro::Task<> chooseAttachment() {
        // The picker is a port that may be unset, in which case the button does nothing.
        if (!AttachmentPages::pickAcctAttachment) co_return;
        QPointer<LedgerFormDialog> self(this);
        const std::optional<AcctAttachmentPick> pick =
            co_await AttachmentPages::pickAcctAttachment(this, messenger_);
        if (!self || isClosed() || !pick) co_return;
        // Replaced only by a completed pick, so cancelling a second choice keeps the first
        // attachment. Only its id goes into the form; the name and the origin serve the label.
        pick_ = pick;
        renderAttachment();
        check();
    }

    void renderAttachment() {
        if (!pick_) {
            attached_->setText(u"未选择（可选图片、文件或现有附件）"_s);
            return;
        }
        attached_->setText((pick_->fromLibrary ? u"已引用："_s : u"已上传："_s) + pick_->name);
    }

    // A tracked pointer, because the widget belongs to the caller and may be destroyed while this
    // form is open. It then reads as null instead of dangling.
    QPointer<QWidget> messenger_;
    bool invoice_;
    QPushButton* save_ = nullptr;
    // The field pointers from here on are null when the form lacks the field: an invoice form has
    // no taxType_, period_ or typeNote_, a tax-payment form has no direction_, tax_ or partner_.
    // Test them before use.
    QLineEdit* no_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* tax_ = nullptr;
    QLineEdit* partner_ = nullptr;
    QLineEdit* taxType_ = nullptr;
    QLineEdit* period_ = nullptr;
    QComboBox* direction_ = nullptr;
    QLabel* typeNote_ = nullptr;
    QLabel* attached_ = nullptr;
    QLabel* error_ = nullptr;
    std::optional<AcctAttachmentPick> pick_;
};

}  // namespace

QCoro::Task<std::optional<AcctLedgerAddChoice>> showAcctLedgerAddSheet(QWidget* context, bool isInvoice) {
    co_return co_await openValueDialog<AcctLedgerAddChoice>(new AddSheet(context, isInvoice));
}

QCoro::Task<std::optional<AcctLedgerForm>> showAcctLedgerFormDialog(QWidget* context, QWidget* messenger,
                                                                    bool isInvoice) {
    // context is the widget the form opens over, while messenger is only kept for the attachment
    // picker. They are separate parameters so that messages can go to another widget.
    co_return co_await openValueDialog<AcctLedgerForm>(new LedgerFormDialog(context, messenger, isInvoice));
}

// The texts are taken by value so that they live in the coroutine's own frame. A reference to a
// caller's temporary could dangle once the coroutine is suspended.
QCoro::Task<bool> confirmAcctRegisterEntry(QWidget* context, QString text, QString cancelText,
                                           QString confirmText) {
    co_return co_await showConfirmDialog(context, {.title = u"请确认"_s,
                                                   .message = std::move(text),
                                                   .confirmText = std::move(confirmText),
                                                   .cancelText = std::move(cancelText),
                                                   .confirmKey = u"acct_invoice_confirm"_s});
}

QCoro::Task<std::optional<QString>> pickAcctTaxType(QWidget* context) {
    co_return co_await openValueDialog<QString>(new TaxTypePicker(context));
}

// Only builds the box and does not show it. Both ways of dismissing are off, so it stays until the
// code that opened it rejects it, as withImportBusy of the page does.
AppDialog* makeAcctInvoiceImportBusyDialog(QWidget* context) {
    auto* dialog = new AppDialog(context, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = false, .escapeDismisses = false});
    dialog->setObjectName(u"acct_voucher_import_busy"_s);
    dialog->setPreferredWidth(240);
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->addWidget(new Spinner(dialog));
    layout->addWidget(
        acct_parts::roleLabel(u"正在识别凭证，请稍候…"_s, "text14", u"acct_voucher_import_busy_text"_s), 1);
    return dialog;
}
