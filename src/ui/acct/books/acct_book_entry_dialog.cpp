/*
 * Builds the form for a new or corrected register row and answers it as an AcctBookEntry. The
 * constructor lays out the fields from AcctBookEntryStart and ends by drawing the attachment
 * state. From then on pick_ is the one record of the chosen attachment: choosing and removing
 * change it, renderAttachment() mirrors it and save() reads it. save() checks the typed texts in
 * order and closes the dialog through finishWith() once they pass.
 */
#include "ui/acct/books/acct_book_entry_dialog.h"

#include "base/spawn.h"
#include "core/acct/subjects/acct_typed_amount.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/form_kit.h"
#include "ui/ports/attachment_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Plain text keeps any markup characters in an attachment name literal. The label has no parent
// yet, so the caller must add it to a layout.
QLabel* note(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("bookEntryNote", true);
    return label;
}

class AcctBookEntryDialog : public ValueDialog<AcctBookEntry> {
public:
    AcctBookEntryDialog(QWidget* parent, QWidget* messenger, const AcctBookEntryStart& start)
        : ValueDialog<AcctBookEntry>(parent, Placement::centered,
                                     {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          messenger_(messenger),
          basic_(start.basic),
          booksStart_(start.booksStart) {
        const FormDialogParts parts = buildFormDialog(
            this,
            {.title = (start.correction ? u"更正登记："_s : u"新增："_s) + start.book,
             .objectName = start.correction ? u"account_book_correct_dialog"_s : u"account_book_add_dialog"_s,
             .saveText = start.correction ? u"保存更正登记"_s : u"保存"_s,
             .saveKey = start.correction ? u"account_book_correct_save"_s : u"account_book_save"_s,
             .width = 380});
        QVBoxLayout* column = parts.fields;
        if (start.correction)
            column->addWidget(note(
                u"更正登记不会修改或删除原记录：系统会另存一条更正记录，两条记录都保留，账册仍可按发生时间顺序追溯。"_s,
                u"account_book_correct_note"_s));
        date_ = new FormField(u"日期"_s,
                              acct_parts::lineEdit(u"account_book_date"_s, start.date, u"yyyy-MM-dd"_s));
        column->addWidget(date_);
        // Shows a refusal that came back with the form; the next save() clears it before checking
        // again.
        if (!start.dateError.isEmpty()) date_->setError(start.dateError);
        summary_ = acct_parts::lineEdit(u"account_book_summary"_s, start.summary);
        column->addWidget(new FormField(u"摘要 / 内容"_s, summary_));
        amount_ =
            new FormField(u"金额（元）"_s, acct_parts::lineEdit(u"account_book_amount"_s, start.amount));
        // The cast holds because the editor was made by acct_parts::lineEdit just above. The hint
        // only steers on-screen keyboards, so save() still has to check the text.
        static_cast<QLineEdit*>(amount_->editor())->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(amount_);
        // For other registers direction_ stays null, and save() relies on that to fall back to
        // EXPENSE.
        if (basic_) {
            direction_ = new QComboBox();
            direction_->setObjectName(start.correction ? u"account_book_correct_direction"_s
                                                       : u"account_book_direction"_s);
            direction_->addItem(u"支出"_s, u"EXPENSE"_s);
            direction_->addItem(u"收入"_s, u"INCOME"_s);
            // The indexes follow the two addItem calls: INCOME selects 1, and any other text,
            // including an empty one, selects 0 (支出).
            direction_->setCurrentIndex(start.direction == u"INCOME" ? 1 : 0);
            column->addWidget(new FormField(u"收支方向"_s, direction_));
            if (!start.correction)
                column->addWidget(note(
                    u"提示：支出汇总进「营业费用」，收入汇总进「营业收入」，两者之差就是应税所得表的本年经营所得。"_s,
                    u"account_book_direction_note"_s));
        }

        auto* attachRow = new QHBoxLayout();
        attachRow->setSpacing(8);
        auto* caption = new QLabel(start.correction ? u"更正依据附件（选填）"_s : u"原始凭证附件（选填）"_s);
        caption->setObjectName(u"fieldLabel"_s);
        attachRow->addWidget(caption, 1);
        choose_ = new QPushButton();
        choose_->setObjectName(u"account_book_attach"_s);
        // An auto-default button in a dialog can take the Enter key, which would open the picker
        // while the user is typing in a field.
        choose_->setAutoDefault(false);
        attachRow->addWidget(choose_);
        remove_ = new QPushButton(u"移除附件"_s);
        remove_->setObjectName(u"account_book_attach_remove"_s);
        remove_->setAutoDefault(false);
        attachRow->addWidget(remove_);
        column->addLayout(attachRow);
        attached_ = note(QString(), u"account_book_attached"_s);
        column->addWidget(attached_);
        if (!start.correction)
            column->addWidget(
                note(u"提示：可拍照或上传单据作为本笔记录的原始凭证；保存后可在列表里点回形针随时查看。"_s,
                     u"account_book_attach_note"_s));

        connect(choose_, &QPushButton::clicked, this, [this] { spawn(chooseAttachment(), u"账册登记"_s); });
        // Forgets the choice in this form; nothing is deleted here.
        connect(remove_, &QPushButton::clicked, this, [this] {
            pick_.reset();
            renderAttachment();
        });
        connect(parts.save, &QPushButton::clicked, this, [this] { save(); });
        // Gives the choose button its first text and hides the unused widgets, so it has to run
        // after the three attachment widgets exist.
        renderAttachment();
    }

private:
    // Does nothing where no picker is installed. The dialog can be closed or destroyed while the
    // picker is open, so self is tested before any member is touched. A picker left without a
    // choice keeps the earlier attachment.
    QCoro::Task<> chooseAttachment() {
        if (!AttachmentPages::pickAcctAttachment) co_return;
        QPointer<AcctBookEntryDialog> self(this);
        const std::optional<AcctAttachmentPick> pick =
            co_await AttachmentPages::pickAcctAttachment(this, messenger_);
        if (!self || isClosed() || !pick) co_return;
        pick_ = pick;
        renderAttachment();
    }

    void renderAttachment() {
        choose_->setText(pick_ ? u"更换附件"_s : u"上传 / 选择"_s);
        remove_->setVisible(pick_.has_value());
        // A pick without a name can still be removed or replaced, but gets no "已上传" or "已引用" line.
        const bool named = pick_ && !pick_->name.isEmpty();
        attached_->setVisible(named);
        if (named) attached_->setText((pick_->fromLibrary ? u"已引用："_s : u"已上传："_s) + pick_->name);
    }

    void save() {
        const QString date = static_cast<QLineEdit*>(date_->editor())->text();
        const QString amount = static_cast<QLineEdit*>(amount_->editor())->text();
        date_->clearError();
        amount_->clearError();
        if (const std::optional<QString> error = acctBookEntryError(date, amount)) {
            // acctBookEntryError gives one text for both fields, so the date is parsed again to
            // place it: if the date parses, the amount is at fault. With date "abc" the error goes
            // under the date, even if the amount is empty too.
            FormField* field = acctParseBookEntryDate(date) ? amount_ : date_;
            field->setError(*error);
            field->editor()->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Dereferencing the date relies on acctBookEntryError having reported any date that does
        // not parse; the amount below depends on it in the same way.
        if (const std::optional<QString> refusal =
                acctBeforeBooksStartText(*acctParseBookEntryDate(date), booksStart_)) {
            date_->setError(*refusal);
            date_->editor()->setFocus(Qt::OtherFocusReason);
            return;
        }
        AcctBookEntry entry;
        entry.amount = *acctParseTypedAmount(amount);
        entry.attachmentId = pick_ ? std::optional(pick_->attachmentId) : std::nullopt;
        entry.date = date.trimmed();
        // The item data, not the visible 支出 or 收入, goes into the entry.
        entry.direction = direction_ ? direction_->currentData().toString() : u"EXPENSE"_s;
        if (entry.direction.isEmpty()) entry.direction = u"EXPENSE"_s;
        entry.summary = summary_->text().trimmed();
        finishWith(entry);
    }

    // The messenger belongs to someone else and may be destroyed while the dialog is open; the
    // pointer then turns null.
    QPointer<QWidget> messenger_;
    bool basic_;
    std::optional<AcctBooksStart> booksStart_;
    FormField* date_ = nullptr;
    QLineEdit* summary_ = nullptr;
    FormField* amount_ = nullptr;
    QComboBox* direction_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* attached_ = nullptr;
    std::optional<AcctAttachmentPick> pick_;
};

}  // namespace

QCoro::Task<std::optional<AcctBookEntry>> showAcctBookEntryDialog(QWidget* context, QWidget* messenger,
                                                                  AcctBookEntryStart start) {
    // start is taken by value so that the coroutine holds its own copy rather than a reference to
    // something the caller may have dropped.
    co_return co_await openValueDialog<AcctBookEntry>(new AcctBookEntryDialog(context, messenger, start));
}
