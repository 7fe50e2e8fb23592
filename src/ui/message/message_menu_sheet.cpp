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
        if (row.dividerBefore) {
            auto* line = new QFrame();
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #E6EBE6; margin: 4px 16px;"));
            layout->addWidget(line);
        }
        auto* button = new QPushButton(row.title);
        button->setObjectName(QStringLiteral("messageMenuRow"));
        button->setCursor(Qt::PointingHandCursor);
        const QString colour = row.destructive ? QStringLiteral("#E53935") : QStringLiteral("#1F2A22");
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; border: none; background: transparent;"
                           " padding: 12px 20px; font-size: 15px; color: %1; min-height: 0; }"
                           " QPushButton:hover { background: #F2F5F2; }")
                .arg(colour));
        if (!row.subtitle.isEmpty()) {
            // The subtitle on the right of the same row.
            auto* inner = new QHBoxLayout(button);
            inner->setContentsMargins(20, 0, 20, 0);
            inner->addStretch(1);
            auto* subtitle = new QLabel(row.subtitle);
            subtitle->setObjectName(QStringLiteral("messageMenuSubtitle"));
            subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
            subtitle->setStyleSheet(
                QStringLiteral("color: #8A948C; font-size: 12px; background: transparent;"));
            inner->addWidget(subtitle);
        }
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, i] { sheet->finishWith(i); });
        layout->addWidget(button);
    }
    co_return co_await openValueDialog(sheet);
}
