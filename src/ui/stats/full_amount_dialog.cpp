/*
 * Shows one amount in full under a title in a centred dialog, and lets a coroutine wait on it.
 */
#include "ui/stats/full_amount_dialog.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class FullAmountDialog : public AppDialog {
public:
    // A click outside does not close the dialog; Escape and the button do.
    FullAmountDialog(QWidget* parent, const QString& title, Money amount)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("fullAmountDialog"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(12);
        auto* heading = new QLabel(title);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        layout->addWidget(heading);
        auto* value = new QLabel(QStringLiteral("¥") + amount.toFixed(2));
        value->setObjectName(QStringLiteral("fullAmountValue"));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        // Lets the user mark the amount with the mouse and copy it.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(value);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* close = primaryButton(QStringLiteral("关闭"));
        close->setObjectName(QStringLiteral("fullAmountClose"));
        // As the default button it also answers the Enter key.
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(close);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
};

}  // namespace

// The title and the amount are taken by value, so the coroutine holds its own copies and does not
// depend on the caller's variables while it is suspended.
QCoro::Task<> showFullAmount(QWidget* parent, QString title, Money amount) {
    co_await openDialog(new FullAmountDialog(parent, title, amount));
}
