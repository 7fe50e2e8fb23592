/*
 * Builds a modal dialog around a read-only text box and suspends until openDialog finishes. The
 * box's height is estimated from the text before the dialog opens, and the close button ends the
 * wait through accept().
 */
#include "ui/kit/selectable_text_dialog.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<> showSelectableTextDialog(QWidget* parent, QString text) {
    auto* dialog = new AppDialog(parent, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = false, .escapeDismisses = true});
    dialog->setObjectName(QStringLiteral("selectableTextDialog"));
    dialog->setPreferredWidth(420);
    dialog->setCornerRadius(16);
    // Widgets and inner layouts are created without a parent; adding them to this layout tree
    // makes the dialog their owner.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    auto* icon = new QLabel();
    icon->setPixmap(material_icons::icon(u"text_fields", AppColors::kTeal).pixmap(22, 22));
    auto* title = new QLabel(QStringLiteral("选择文字"));
    title->setObjectName(QStringLiteral("selectableTextTitle"));
    titleRow->addWidget(icon);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    auto* box = new QPlainTextEdit(text);
    box->setObjectName(QStringLiteral("selectableText"));
    box->setReadOnly(true);
    // Set after setReadOnly, which replaces the interaction flags itself; in the other order the
    // keyboard selection asked for here could be lost.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // As high as the text needs, at most 400 px.
    const QFontMetrics fm(box->font());
    // An estimate: one line for each line break, one more for the last line, and one for every
    // full 340 px of the whole text measured as a single run. Two breaks and 1000 px give 2 + 1 +
    // 2 = 5 lines.
    const int lines = std::max(1, int(text.count(u'\n')) + 1 + int(fm.horizontalAdvance(text) / 340));
    // With a line spacing of 16, 5 lines make 5 * 16 + 32 = 112 px, and the limit of 400 is
    // reached at 23 lines.
    box->setFixedHeight(std::min(400, lines * fm.lineSpacing() + 32));
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("selectableTextClose"));
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    co_await openDialog(dialog);
}
