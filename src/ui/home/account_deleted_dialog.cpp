/*
 * Shows a small notice and lets a coroutine wait until it is over. showAccountDeletedDialog
 * creates the dialog and awaits openDialog; the constructor lays out the heading, the message and
 * the button, whose accept() ends the wait. The outcome is dropped, so a caller learns only that
 * the dialog has ended, not how.
 */
#include "ui/home/account_deleted_dialog.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kNoticeRed = AppColors::kExpenseRed;

class AccountDeletedDialog : public AppDialog {
public:
    AccountDeletedDialog(QWidget* parent, const QString& text)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
        setObjectName(QStringLiteral("accountDeletedDialog"));
        setPreferredWidth(340);
        setCornerRadius(16);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(14);

        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        auto* icon = new QLabel();
        icon->setObjectName(QStringLiteral("accountDeletedIcon"));
        icon->setPixmap(material_icons::icon(QStringLiteral("info"), kNoticeRed).pixmap(22, 22));
        heading->addWidget(icon);
        auto* title = new QLabel(QStringLiteral("账号已注销"));
        title->setObjectName(QStringLiteral("accountDeletedTitle"));
        heading->addWidget(title, 1);
        layout->addLayout(heading);

        // The service's text, shown as it came: escaped into the rich text that sets the line height.
        QString html = text.toHtmlEscaped();
        // Has to follow the escaping: the other way round, the inserted break tag would be escaped
        // too and appear as text. A message of two lines thus keeps its break, while an angle
        // bracket in it stays a visible character.
        html.replace(u'\n', QStringLiteral("<br>"));
        // Run-time style: the line height, which only rich text sets (a style sheet has none).
        auto* message = new QLabel(QStringLiteral("<div style=\"line-height: 21px;\">%1</div>").arg(html));
        message->setObjectName(QStringLiteral("accountDeletedMessage"));
        message->setTextFormat(Qt::RichText);
        message->setWordWrap(true);
        // The label's own text holds markup, so assistive tools are given the plain message
        // instead.
        message->setAccessibleName(text);
        layout->addWidget(message);

        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* confirm = new QPushButton(QStringLiteral("确认"));
        confirm->setObjectName(QStringLiteral("accountDeletedConfirm"));
        // Escape is switched off above, so Enter gives the keyboard a way to close the dialog.
        confirm->setDefault(true);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(confirm);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
};

}  // namespace

QCoro::Task<> showAccountDeletedDialog(QWidget* parent, QString message) {
    co_await openDialog(new AccountDeletedDialog(parent, message));
}
