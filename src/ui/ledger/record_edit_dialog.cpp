/*
 * Shows a centred form prefilled from one record and gives back an edited copy of it, a request to
 * open its attachments, or nothing. The constructor builds the widgets and keeps pointers to those
 * that save() reads later; the posted state lives in a flag beside its button. The record passed
 * in stays untouched while the form is open, so save() can start from it and replace just the
 * edited fields. Both finishing paths go through finishWith and fill one of the two result fields,
 * which tells the caller what was asked for.
 */
#include "ui/ledger/record_edit_dialog.h"

#include "ui/kit/amount_box.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kRecordEditDialogTeal = AppColors::kTeal;

// The name the drop-down starts on: the record's own when offered, else the first offered, or the
// record's own when nothing is offered.
QString initialChoice(const QString& own, const QStringList& offered) {
    // With "Food" as the record's own name and only "Taxi" and "Rent" offered, the answer is
    // "Taxi". save() takes whatever the box shows, so the record then moves to "Taxi" even if the
    // user never touches the box.
    if (offered.contains(own) || offered.isEmpty()) return own;
    return offered.first();
}

// When no names are offered, the selected one becomes the single item, so currentText() in save()
// still returns the record's own name instead of an empty string.
QComboBox* choiceBox(const QString& objectName, QStringList names, const QString& selected) {
    auto* box = new QComboBox();
    box->setObjectName(objectName);
    if (names.isEmpty()) names.append(selected);
    box->addItems(names);
    // indexOf gives -1 for a name that is not in the list, and an index of -1 would leave the box
    // with nothing selected; the lower bound turns that into the first item.
    box->setCurrentIndex(std::max(0, int(names.indexOf(selected))));
    return box;
}

class RecordEditDialog : public ValueDialog<RecordEditResult> {
public:
    // The entry is moved into entry_ before the body runs, so the body must read entry_ and not
    // the parameter. Widgets are created without a parent and get one when their layout is
    // attached to a widget.
    RecordEditDialog(QWidget* parent, const QStringList& categoryNames, RecordEntry entry,
                     const QStringList& ledgerNames, const RecordEditDialogOptions& options)
        : ValueDialog<RecordEditResult>(parent, Placement::centered,
                                        {.dismissOnOutsideClick = false, .escapeDismisses = true}),
          entry_(std::move(entry)) {
        setObjectName(QStringLiteral("recordEditDialog"));
        setPreferredWidth(380);
        const bool expense = entry_.isExpense;

        auto* content = new QWidget();
        auto* body = new QVBoxLayout(content);
        body->setContentsMargins(22, 20, 22, 8);
        body->setSpacing(12);

        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        auto* title =
            new QLabel(QStringLiteral("编辑") + (expense ? QStringLiteral("支出") : QStringLiteral("收入")));
        title->setObjectName(QStringLiteral("dialogTitle"));
        titleRow->addWidget(title, 1);
        // The id is all that the attachment result carries, so a record without one gets no button
        // even when the caller offers attachments.
        if (options.offerAttachments && entry_.id) {
            auto* clip = new QToolButton();
            clip->setObjectName(QStringLiteral("recordEditAttachments"));
            clip->setIcon(material_icons::icon("attach_file", kRecordEditDialogTeal));
            clip->setIconSize(QSize(22, 22));
            clip->setToolTip(QStringLiteral("附件"));
            clip->setAccessibleName(QStringLiteral("附件"));
            clip->setCursor(Qt::PointingHandCursor);
            // Ends the dialog without an updated record, so edits made in the form up to this
            // click are dropped.
            connect(clip, &QToolButton::clicked, this,
                    [this] { finishWith({.updated = std::nullopt, .attachmentRecordId = entry_.id}); });
            titleRow->addWidget(clip);
        }
        body->addLayout(titleRow);

        category_ = choiceBox(QStringLiteral("recordEditCategory"), categoryNames,
                              initialChoice(entry_.category, categoryNames));
        body->addWidget(formRow(QStringLiteral("分类"), category_));
        ledger_ = choiceBox(QStringLiteral("recordEditLedger"), ledgerNames,
                            initialChoice(entry_.ledger, ledgerNames));
        body->addWidget(formRow(QStringLiteral("账本"), ledger_));

        amount_ = new QLineEdit(entry_.amount.toFixed(2));
        amount_->setObjectName(QStringLiteral("recordEditAmount"));
        amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        amount_->setAccessibleName(QStringLiteral("金额"));
        body->addWidget(
            formRow(QStringLiteral("金额"), new AmountBox(amount_, QStringLiteral("recordEdit"))));

        description_ = new QLineEdit(entry_.description);
        description_->setObjectName(QStringLiteral("recordEditDescription"));
        description_->setPlaceholderText(QStringLiteral("添加描述文字..."));
        description_->setAccessibleName(QStringLiteral("描述（可选）"));
        auto* descriptionColumn = new QVBoxLayout();
        descriptionColumn->setSpacing(4);
        auto* descriptionLabel = new QLabel(QStringLiteral("描述（可选）"));
        descriptionLabel->setObjectName(QStringLiteral("fieldLabel"));
        descriptionLabel->setBuddy(description_);
        descriptionColumn->addWidget(descriptionLabel);
        descriptionColumn->addWidget(description_);
        body->addLayout(descriptionColumn);

        auto* postedRow = new QFrame();
        postedRow->setObjectName(QStringLiteral("recordEditPostedRow"));
        auto* postedLayout = new QHBoxLayout(postedRow);
        postedLayout->setContentsMargins(12, 6, 8, 6);
        postedLayout->addWidget(new QLabel(QStringLiteral("入账")), 1);
        posted_ = new QPushButton();
        posted_->setObjectName(QStringLiteral("recordEditPosted"));
        posted_->setCursor(Qt::PointingHandCursor);
        // Push buttons in a dialog are auto-default and would take over the Enter key while
        // focused. Switching this off here and on the cancel button leaves Enter to the save
        // button.
        posted_->setAutoDefault(false);
        connect(posted_, &QPushButton::clicked, this, [this] { setPosted(!isPosted_); });
        postedLayout->addWidget(posted_);
        body->addWidget(postedRow);
        // Has to come after posted_ is created, because setPosted writes the text and style
        // property onto that button.
        setPosted(entry_.isPosted);

        auto* buttons = new QHBoxLayout();
        buttons->setContentsMargins(22, 8, 22, 18);
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("recordEditCancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* save = primaryButton(QStringLiteral("保存修改"));
        save->setObjectName(QStringLiteral("recordEditSave"));
        save->setProperty("direction", expense ? QStringLiteral("expense") : QStringLiteral("income"));
        save->setDefault(true);
        connect(save, &QPushButton::clicked, this, &RecordEditDialog::save);
        buttons->addWidget(save);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Only the form goes into the scroll area; the button row is added below it, so cancel and
        // save stay in place while a long form scrolls.
        layout->addWidget(new DialogScrollArea(content));
        layout->addLayout(buttons);
    }

private:
    // The one place that changes the posted state, so the flag that save() reads and the text the
    // user sees cannot drift apart.
    void setPosted(bool posted) {
        isPosted_ = posted;
        posted_->setText(posted ? QStringLiteral("是") : QStringLiteral("否"));
        setStyleProperty(posted_, "posted", posted);
    }

    void save() {
        const std::optional<Money> amount = Money::parse(amount_->text().trimmed());
        // The empty optional is tested first, which makes the dereference valid. An amount of 0
        // equals Money() and is refused just like a negative one or unreadable text.
        if (!amount || *amount <= Money()) return;
        // Starting from a full copy carries over every field that has no control in the form; a
        // field added to RecordEntry later would pass through unchanged too.
        RecordEntry updated = entry_;
        updated.category = category_->currentText();
        updated.amount = *amount;
        updated.description = description_->text().trimmed();
        updated.isPosted = isPosted_;
        updated.ledger = ledger_->currentText();
        const QDateTime date = entry_.date;
        // Seconds and milliseconds become zero: 14:35:48 is given back as 14:35:00, even when
        // nothing else was edited.
        updated.date = QDateTime(date.date(), QTime(date.time().hour(), date.time().minute()));
        finishWith({.updated = std::move(updated), .attachmentRecordId = std::nullopt});
    }

    RecordEntry entry_;
    QComboBox* category_ = nullptr;
    QComboBox* ledger_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* description_ = nullptr;
    QPushButton* posted_ = nullptr;
    // This initial value is never shown, since the constructor sets the state from the record.
    bool isPosted_ = true;
};

}  // namespace

QCoro::Task<std::optional<RecordEditResult>> showRecordEditDialog(QWidget* context, QStringList categoryNames,
                                                                  RecordEntry entry, QStringList ledgerNames,
                                                                  RecordEditDialogOptions options) {
    // The arguments are taken by value, so they live in the coroutine's own frame and stay valid
    // while it waits for the dialog.
    co_return co_await openValueDialog<RecordEditResult>(
        new RecordEditDialog(context, categoryNames, std::move(entry), ledgerNames, options));
}
