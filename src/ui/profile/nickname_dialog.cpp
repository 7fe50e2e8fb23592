/*
 * Asks for a nickname in a small dialog and resolves to the trimmed text, or to nothing when it is
 * cancelled. The text is not checked here: an empty or unchanged name comes back like any other,
 * so the caller has to deal with it.
 */
#include "ui/profile/nickname_dialog.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QString>> showNicknameDialog(QWidget* parent, QString nickname) {
    auto* dialog = new ValueDialog<QString>(parent, AppDialog::Placement::centered,
                                            {.dismissOnOutsideClick = false, .escapeDismisses = true});
    dialog->setObjectName(u"nicknameDialog"_s);
    dialog->setPreferredWidth(340);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(u"修改昵称"_s);
    title->setObjectName(u"dialogTitle"_s);
    layout->addWidget(title);
    auto* field = new QLineEdit();
    field->setObjectName(u"nicknameField"_s);
    // Set before the text, so QLineEdit cuts a longer nickname to the limit as it is filled in.
    field->setMaxLength(kNicknameMaxLength);
    field->setPlaceholderText(u"请输入昵称"_s);
    field->setText(nickname);
    layout->addWidget(field);
    auto* counter = new QLabel();
    counter->setObjectName(u"nicknameCounter"_s);
    counter->setAlignment(Qt::AlignRight);
    // size() counts UTF-16 units, so an emoji outside the basic plane adds 2.
    const auto count = [counter, field] {
        counter->setText(u"%1/%2"_s.arg(field->text().size()).arg(kNicknameMaxLength));
    };
    // The signal is connected only after the field was filled, so the first count is made by hand.
    count();
    QObject::connect(field, &QLineEdit::textChanged, counter, count);
    layout->addWidget(counter);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"nicknameCancel"_s);
    cancel->setProperty("textButton", true);
    auto* save = primaryButton(u"保存"_s);
    save->setObjectName(u"nicknameSave"_s);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Trimming happens only here; the counter still includes spaces at the ends.
    QObject::connect(save, &QPushButton::clicked, dialog,
                     [dialog, field] { dialog->finishWith(field->text().trimmed()); });
    // Enter clicks the save button, so both ways return the same trimmed text.
    QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    // Focused once it is on screen.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    co_return co_await openValueDialog(dialog);
}
