/*
 * Builds a bottom sheet with one button per row of the menu and waits for the user's answer. A
 * click finishes the dialog with the position of its row in the given list, and awaiting the
 * dialog hands that position, or nothing after a dismissal, back to the caller.
 */
#include "ui/message/message_menu_sheet.h"

#include "ui/kit/dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<int>> showMessageMenuSheet(QWidget* parent, QList<MessageMenuRow> rows) {
    auto* sheet = new ValueDialog<int>(parent, AppDialog::Placement::bottomSheet,
                                       {.dismissOnOutsideClick = true, .escapeDismisses = true});
    sheet->setObjectName(QStringLiteral("messageMenuSheet"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 10, 0, 12);
    layout->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        const MessageMenuRow& row = rows.at(i);
        // The line is a separate widget in the layout and takes no index, so results count rows
        // alone.
        if (row.dividerBefore) {
            auto* line = new QFrame();
            line->setFixedHeight(1);
            line->setObjectName(QStringLiteral("messageMenuDivider"));
            layout->addWidget(line);
        }
        auto* button = new QPushButton(row.title);
        button->setObjectName(QStringLiteral("messageMenuRow"));
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("destructive", row.destructive);
        if (!row.subtitle.isEmpty()) {
            // The subtitle on the right of the same row.
            auto* inner = new QHBoxLayout(button);
            inner->setContentsMargins(20, 0, 20, 0);
            inner->addStretch(1);
            auto* subtitle = new QLabel(row.subtitle);
            subtitle->setObjectName(QStringLiteral("messageMenuSubtitle"));
            // The label covers part of the button; letting mouse events through keeps a click on
            // the subtitle a click on the row.
            subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(subtitle);
        }
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, i] { sheet->finishWith(i); });
        layout->addWidget(button);
    }
    co_return co_await openValueDialog(sheet);
}
