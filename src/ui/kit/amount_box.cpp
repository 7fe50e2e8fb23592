/*
 * Puts a given line edit into a frame behind a currency prefix, and watches the edit's focus
 * events to restyle the frame around it.
 */
#include "ui/kit/amount_box.h"

#include "ui/kit/ui_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

AmountBox::AmountBox(QLineEdit* edit, const QString& name) : edit_(edit) {
    setObjectName(name + QStringLiteral("AmountBox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 4, 0);
    layout->setSpacing(0);
    auto* prefix = new QLabel(QStringLiteral("¥ "));
    prefix->setObjectName(name + QStringLiteral("AmountPrefix"));
    layout->addWidget(prefix);
    // Adding the edit to the layout makes it a child of this box.
    layout->addWidget(edit, 1);
    edit->installEventFilter(this);
}

bool AmountBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        setStyleProperty(this, "focused", event->type() == QEvent::FocusIn);
    return QFrame::eventFilter(watched, event);
}
