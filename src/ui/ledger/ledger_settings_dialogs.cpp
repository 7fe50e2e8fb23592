/*
 * Builds the add, rename and business-information dialogs and offers each as a coroutine that ends
 * with the entered values. The dialogs share one path: fields go into a content layout, a button
 * row is made, both are assembled into the dialog, and the confirm button is then connected to
 * finishWith, directly or after checks. The cancel button goes to reject instead and so gives no
 * value. The business fields are one bundle used by two of the dialogs under different object-name
 * prefixes. Only the add dialog checks its input; the other two hand over the trimmed text as it
 * stands.
 */
#include "ui/ledger/ledger_settings_dialogs.h"

#include "base/clock.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/ui_kit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Typed text survives a stray click beside the dialog, while Esc still gives it up.
const DialogOptions kStaysOnOutsideClick{.dismissOnOutsideClick = false, .escapeDismisses = true};

// The text goes in before the limit is set, so an initial text longer than maxLength is cut to
// fit. The field has no parent until a layout takes it.
QLineEdit* lineField(const QString& objectName, const QString& hint, int maxLength,
                     const QString& text = {}) {
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setMaxLength(maxLength);
    return field;
}

// A field with its label above it.
void addLabelled(QVBoxLayout* layout, const QString& label, QLineEdit* field) {
    auto* caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    caption->setTextFormat(Qt::PlainText);
    // The buddy ties the caption to its field, so accessibility tools can read the caption as the
    // field's label.
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
}

// The button row under a dialog's content.
QHBoxLayout* buttonRow(QDialog* dialog, const QString& confirmText, const QString& confirmName,
                       QPushButton** confirm) {
    // The confirm button goes back through the out parameter unconnected, because each dialog
    // finishes in its own way; cancelling is the same for all and is wired here.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(22, 8, 22, 18);
    row->setSpacing(12);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // Push buttons in a dialog are auto-default, so a focused cancel button would take Enter. With
    // that off, Enter goes to the confirm button, which is made the default below.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(cancel);
    *confirm = primaryButton(confirmText);
    (*confirm)->setObjectName(confirmName);
    (*confirm)->setDefault(true);
    row->addWidget(*confirm);
    return row;
}

// The side margins of 22 match those of buttonRow, so content and buttons line up. The bottom
// margin of 8 adds to the row's own 8 above the buttons.
QVBoxLayout* contentLayout(QWidget* content) {
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(22, 20, 22, 8);
    layout->setSpacing(8);
    return layout;
}

// The button row stays outside the scroll area, so it does not move with the content. The outer
// margins are zero because the content and the row bring their own. Callers need the finished row
// first, so buttonRow runs before this.
void ledgerSettingsDialogsAssemble(QDialog* dialog, QWidget* content, QHBoxLayout* buttons) {
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DialogScrollArea(content));
    layout->addLayout(buttons);
}

// The three business fields, shared by the add and the business-information dialogs.
struct BusinessFields {
    // The three fields are created without a parent and get one when addTo puts them into a
    // layout; addTo therefore has to run once for each bundle.
    QLineEdit* entityName;
    QLineEdit* address;
    QLineEdit* openYear;

    // The prefix keeps the object names of the two dialogs apart: "ledger_add_" gives
    // "ledger_add_entity_name", "ledger_business_info_" gives "ledger_business_info_entity_name".
    BusinessFields(const QString& prefix, const LedgerBusinessInfoInput& initial)
        : entityName(lineField(prefix + QStringLiteral("entity_name"),
                               QStringLiteral("如：上海市浦东新区某某百货店"), 50, initial.entityName)),
          address(lineField(prefix + QStringLiteral("address"),
                            QStringLiteral("如：上海市浦东新区某某路 100 号"), 100, initial.address)),
          openYear(lineField(prefix + QStringLiteral("open_year"), QStringLiteral("如：2024"), 4,
                             initial.openYear)) {
        // This only advises input methods which keys to offer; a keyboard can still type letters,
        // so the text is not certain to be a number.
        openYear->setInputMethodHints(Qt::ImhDigitsOnly);
    }

    void addTo(QVBoxLayout* layout) const {
        addLabelled(layout, QStringLiteral("个体户名称（必填）"), entityName);
        addLabelled(layout, QStringLiteral("经营地址（必填）"), address);
        addLabelled(layout, QStringLiteral("开业年份（必填）"), openYear);
    }

    // Trimming here makes a field holding only spaces count as empty in the add dialog's checks.
    LedgerBusinessInfoInput values() const {
        return {entityName->text().trimmed(), address->text().trimmed(), openYear->text().trimmed()};
    }
};

// Collects the input for a new ledger. The constructor builds both variants at once, and
// chooseKind then shows or hides the business part, so no widgets are made or destroyed when the
// kind changes.
class LedgerAddDialog : public ValueDialog<LedgerAddInput> {
public:
    LedgerAddDialog(QWidget* parent, LedgerAddWarning warn)
        : ValueDialog<LedgerAddInput>(parent, Placement::centered, kStaysOnOutsideClick),
          warn_(std::move(warn)),
          name_(lineField(QStringLiteral("ledger_add_name"), QStringLiteral("请输入账本名称"),
                          kLedgerNameMaxLength)),
          personal_(new QPushButton(QStringLiteral("私人账本"))),
          business_(new QPushButton(QStringLiteral("经营账本"))),
          kindNote_(noteLabel(QString(), QStringLiteral("ledger_add_kind_note"))),
          businessBox_(new QWidget()),
          fields_(QStringLiteral("ledger_add_"), {}) {
        setObjectName(QStringLiteral("ledgerAddDialog"));
        setPreferredWidth(400);

        auto* content = new QWidget();
        auto* layout = contentLayout(content);
        layout->addWidget(plainLabel(QStringLiteral("添加账本"), QStringLiteral("dialogTitle")));
        layout->addSpacing(4);
        layout->addWidget(name_);

        auto* kindLabel = new QLabel(QStringLiteral("账本属性"));
        kindLabel->setObjectName(QStringLiteral("ledgerKindLabel"));
        layout->addSpacing(4);
        layout->addWidget(kindLabel);
        auto* chips = new QHBoxLayout();
        chips->setSpacing(8);
        // A button group is exclusive by default, so checking one chip unchecks the other and a
        // click on the checked chip cannot leave both off.
        auto* group = new QButtonGroup(this);
        for (auto [chip, name] : {std::pair{personal_, QStringLiteral("ledger_add_kind_personal")},
                                  std::pair{business_, QStringLiteral("ledger_add_kind_business")}}) {
            chip->setObjectName(name);
            chip->setProperty("chip", true);
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            group->addButton(chip);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        layout->addLayout(chips);
        layout->addWidget(kindNote_);

        // The business fields and their note sit in one box, so a single setVisible switches them
        // together.
        auto* businessLayout = new QVBoxLayout(businessBox_);
        businessLayout->setContentsMargins(0, 4, 0, 0);
        businessLayout->setSpacing(8);
        fields_.addTo(businessLayout);
        businessLayout->addWidget(
            noteLabel(QStringLiteral("说明：这三项是个体户对外报送材料（报表封面、账簿封皮）上要注明的信息，"
                                     "也是启用合规记账（建账）"
                                     "的前置条件，可在账本列表右上角「更多」里随时修改。"),
                      QStringLiteral("ledger_add_business_note")));
        layout->addWidget(businessBox_);

        QPushButton* add = nullptr;
        ledgerSettingsDialogsAssemble(
            this, content,
            buttonRow(this, QStringLiteral("添加"), QStringLiteral("ledger_add_submit"), &add));
        connect(personal_, &QPushButton::clicked, this, [this] { chooseKind(LedgerKind::personal); });
        connect(business_, &QPushButton::clicked, this, [this] { chooseKind(LedgerKind::business); });
        connect(add, &QPushButton::clicked, this, [this] { submit(); });
        // Runs once everything is built, since it sets the chips, the note and the box; it brings
        // them in line with the starting kind.
        chooseKind(LedgerKind::personal);
    }

private:
    // Sets kind_, which submit reads, and makes the widgets follow it. An exclusive group refuses
    // to uncheck its checked button, but checking the other one does it, so the pair ends up right
    // whichever chip was on. Hidden fields keep their text, so switching to personal and back
    // loses nothing.
    void chooseKind(LedgerKind kind) {
        kind_ = kind;
        const bool business = kind == LedgerKind::business;
        personal_->setChecked(!business);
        business_->setChecked(business);
        kindNote_->setText(
            business ? QStringLiteral("经营账本：个体户经营记账，可启用合规记账，记账流水会生成凭证草稿。")
                     : QStringLiteral("私人账本（默认）：个人 / 家庭记账，不启用合规记账，不生成凭证草稿。"));
        businessBox_->setVisible(business);
    }

    // Each failed check returns before finishWith, which keeps the dialog open with its text. The
    // checks run only for a business ledger; for a personal one the business texts still go along
    // in the result. The name is passed on unchecked, so the caller has to deal with an empty one.
    void submit() {
        const LedgerBusinessInfoInput business = fields_.values();
        if (kind_ == LedgerKind::business) {
            if (business.entityName.isEmpty()) return warn_(QStringLiteral("请填写个体户名称"));
            if (business.address.isEmpty()) return warn_(QStringLiteral("请填写经营地址"));
            // The upper bound is read from the clock at each press, not when the dialog opens:
            // with the clock in 2024, "2024" passes and "2025" gives the warning.
            if (!isValidOpenYear(business.openYear, Clock::instance().now().date().year()))
                return warn_(QStringLiteral("请填写正确的开业年份（1900 ~ 当前年份）"));
        }
        finishWith(
            {name_->text().trimmed(), kind_, business.entityName, business.address, business.openYear});
    }

    // Called directly on a failed check, so it must hold a function: an empty std::function would
    // throw std::bad_function_call.
    LedgerAddWarning warn_;
    QLineEdit* name_;
    QPushButton* personal_;
    QPushButton* business_;
    QLabel* kindNote_;
    QWidget* businessBox_;
    BusinessFields fields_;
    LedgerKind kind_ = LedgerKind::personal;
};

// One field and no checks: an empty or unchanged name is handed over too, and the caller decides
// what it means.
class LedgerRenameDialog : public ValueDialog<QString> {
public:
    LedgerRenameDialog(QWidget* parent, const QString& name)
        : ValueDialog<QString>(parent, Placement::centered, kStaysOnOutsideClick) {
        setObjectName(QStringLiteral("ledgerRenameDialog"));
        setPreferredWidth(360);
        auto* content = new QWidget();
        auto* layout = contentLayout(content);
        layout->addWidget(plainLabel(QStringLiteral("重命名账本"), QStringLiteral("dialogTitle")));
        layout->addSpacing(4);
        auto* field = lineField(QStringLiteral("ledger_rename_field"), QStringLiteral("请输入新名称"),
                                kLedgerNameMaxLength, name);
        layout->addWidget(field);
        QPushButton* save = nullptr;
        ledgerSettingsDialogsAssemble(
            this, content,
            buttonRow(this, QStringLiteral("保存"), QStringLiteral("ledger_rename_save"), &save));
        // The field is captured as a pointer and read at the click. The dialog is the connection's
        // context, so the connection ends with it.
        connect(save, &QPushButton::clicked, this, [this, field] { finishWith(field->text().trimmed()); });
    }
};

// Edits the business fields of an existing ledger; the same BusinessFields bundle keeps captions,
// hints and length limits equal to those of the add dialog.
class LedgerBusinessInfoDialog : public ValueDialog<LedgerBusinessInfoInput> {
public:
    LedgerBusinessInfoDialog(QWidget* parent, const QString& ledgerName,
                             const LedgerBusinessInfoInput& initial)
        : ValueDialog<LedgerBusinessInfoInput>(parent, Placement::centered, kStaysOnOutsideClick),
          fields_(QStringLiteral("ledger_business_info_"), initial) {
        setObjectName(QStringLiteral("ledgerBusinessInfoDialog"));
        setPreferredWidth(400);
        auto* content = new QWidget();
        auto* layout = contentLayout(content);
        layout->addWidget(plainLabel(QStringLiteral("设置") + ledgerName + QStringLiteral("的经营信息"),
                                     QStringLiteral("dialogTitle")));
        layout->addSpacing(4);
        fields_.addTo(layout);
        layout->addWidget(noteLabel(
            QStringLiteral(
                "说明：这三项会印在对外报送的报表封面与账簿封皮上（导出报表时自动带上，不需要每次手填）；"
                "启用合规记账（建账）前必须先填写。"),
            QStringLiteral("ledger_business_info_note")));
        QPushButton* save = nullptr;
        ledgerSettingsDialogsAssemble(
            this, content,
            buttonRow(this, QStringLiteral("保存"), QStringLiteral("ledger_business_info_save"), &save));
        connect(save, &QPushButton::clicked, this, [this] { finishWith(fields_.values()); });
    }

private:
    BusinessFields fields_;
};

}  // namespace

// The dialog keeps warn and may call it at any press of its confirm button, so whatever warn
// captures must live until the task ends.
QCoro::Task<std::optional<LedgerAddInput>> showLedgerAddDialog(QWidget* context, LedgerAddWarning warn) {
    co_return co_await openValueDialog<LedgerAddInput>(new LedgerAddDialog(context, std::move(warn)));
}

// The name is taken by value because a coroutine keeps its parameters in its frame; a reference
// could dangle once the caller's string is gone.
QCoro::Task<std::optional<QString>> showLedgerRenameDialog(QWidget* context, QString name) {
    co_return co_await openValueDialog<QString>(new LedgerRenameDialog(context, name));
}

QCoro::Task<std::optional<LedgerBusinessInfoInput>> showLedgerBusinessInfoDialog(
    QWidget* context, QString ledgerName, LedgerBusinessInfoInput initial) {
    co_return co_await openValueDialog<LedgerBusinessInfoInput>(
        new LedgerBusinessInfoDialog(context, ledgerName, initial));
}
