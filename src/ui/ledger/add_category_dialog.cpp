/*
 * Asks for the name and icon of a new category and hands them back as one value. The constructor
 * builds the form, whose name field shortens itself on each change. A choice in the icon picker
 * goes through setIcon() into `icon_`, and submit() checks the name and finishes the dialog with
 * both. showAddCategoryDialog() creates the dialog and waits for its answer.
 */
#include "ui/ledger/add_category_dialog.h"

#include "base/category_name.h"
#include "base/spawn.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/ledger/icon_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kAddCategoryDialogTeal = AppColors::kTeal;

// `isExpense` changes only the title and the submit button's property. It is not part of the
// answer, so the caller has to remember which direction it asked for.
class AddCategoryDialog : public ValueDialog<NewCategoryInput> {
public:
    AddCategoryDialog(QWidget* parent, bool isExpense)
        : ValueDialog<NewCategoryInput>(parent, Placement::centered,
                                        {.dismissOnOutsideClick = false, .escapeDismisses = true}),
          name_(new QLineEdit()) {
        setObjectName(QStringLiteral("addCategoryDialog"));
        setPreferredWidth(340);
        const QString direction = isExpense ? QStringLiteral("expense") : QStringLiteral("income");

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 18);
        layout->setSpacing(10);
        auto* title = new QLabel(QStringLiteral("添加") +
                                 (isExpense ? QStringLiteral("支出") : QStringLiteral("收入")) +
                                 QStringLiteral("分类"));
        title->setObjectName(QStringLiteral("dialogTitle"));
        layout->addWidget(title);

        auto* label = new QLabel(QStringLiteral("分类名称"));
        label->setObjectName(QStringLiteral("fieldLabel"));
        label->setBuddy(name_);
        layout->addSpacing(2);
        layout->addWidget(label);
        name_->setObjectName(QStringLiteral("add_category_name"));
        name_->setPlaceholderText(QStringLiteral("最多6个汉字或12个字母"));
        // This limit counts characters, while the size rule gives a Chinese character more weight
        // than a letter, as the placeholder says. It is only an outer bound; the cut below does
        // the finer work.
        name_->setMaxLength(kCategoryNameMaxSize);
        // Cut as the user types, so the field never holds more than the name may take.
        connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
            const QString cut = cutCategoryName(text);
            // setText() emits textChanged again and so enters this lambda a second time. That pass
            // ends here, because text that is already cut comes back unchanged.
            if (cut != text) name_->setText(cut);
        });
        layout->addWidget(name_);

        auto* iconRow = new QHBoxLayout();
        iconRow->setSpacing(10);
        auto* iconLabel = new QLabel(QStringLiteral("图标："));
        iconLabel->setObjectName(QStringLiteral("fieldLabel"));
        iconRow->addWidget(iconLabel);
        iconButton_ = new QToolButton();
        iconButton_->setObjectName(QStringLiteral("add_category_icon"));
        iconButton_->setFixedSize(44, 44);
        iconButton_->setIconSize(QSize(24, 24));
        iconButton_->setCursor(Qt::PointingHandCursor);
        iconButton_->setToolTip(QStringLiteral("选择图标"));
        iconButton_->setAccessibleName(QStringLiteral("图标"));
        connect(iconButton_, &QToolButton::clicked, this, &AddCategoryDialog::pickIcon);
        iconRow->addWidget(iconButton_);
        auto* pick = new QPushButton(QStringLiteral("选择图标"));
        pick->setObjectName(QStringLiteral("add_category_pick_icon"));
        pick->setProperty("textButton", true);
        // Push buttons in a dialog are auto-default, so Enter would click the one that has the
        // focus. With that off here and on the cancel button, Enter is left to the submit button.
        pick->setAutoDefault(false);
        pick->setCursor(Qt::PointingHandCursor);
        connect(pick, &QPushButton::clicked, this, &AddCategoryDialog::pickIcon);
        iconRow->addWidget(pick);
        iconRow->addStretch(1);
        layout->addLayout(iconRow);
        // Has to follow the creation of `iconButton_`, which it draws on. It also gives `icon_` a
        // value from the start, so a user who picks nothing still submits an icon.
        setIcon(kNewCategoryIcon);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("add_category_cancel"));
        cancel->setProperty("textButton", true);
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* add = new QPushButton(QStringLiteral("添加"));
        add->setObjectName(QStringLiteral("add_category_submit"));
        add->setProperty("categoryAdd", direction);
        add->setDefault(true);
        add->setCursor(Qt::PointingHandCursor);
        connect(add, &QPushButton::clicked, this, &AddCategoryDialog::submit);
        buttons->addWidget(add);
        layout->addSpacing(6);
        layout->addLayout(buttons);
    }

private:
    // The one place that changes the icon, so the stored name, the picture and the button's
    // property stay in step.
    void setIcon(const QString& icon) {
        icon_ = icon;
        iconButton_->setIcon(material_icons::icon(icon, kAddCategoryDialogTeal));
        iconButton_->setProperty("iconName", icon);
    }

    // Both the icon itself and the text button beside it lead here. An empty answer from the
    // picker keeps the current icon.
    void pickIcon() {
        spawn(showIconPicker(this), this, [this](std::optional<QString> icon) {
            if (icon) setIcon(*icon);
        });
    }

    void submit() {
        // Trimmed before the checks, so " Food " is answered as "Food" and a name of blanks counts
        // as empty.
        const QString name = name_->text().trimmed();
        // The size is checked again on the trimmed name, so the rule holds for the value that
        // leaves the dialog and not just for the field.
        if (name.isEmpty() || categoryNameSize(name) > kCategoryNameMaxSize) return;
        finishWith({name, icon_});
    }

    QLineEdit* name_;
    QToolButton* iconButton_ = nullptr;
    QString icon_;
};

}  // namespace

// The caller stays suspended until the dialog has ended. `context` becomes the dialog's parent.
QCoro::Task<std::optional<NewCategoryInput>> showAddCategoryDialog(QWidget* context, bool isExpense) {
    co_return co_await openValueDialog<NewCategoryInput>(new AddCategoryDialog(context, isExpense));
}
