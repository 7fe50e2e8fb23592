#include "ui/acct/acct_page_parts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace acct_parts {

QLabel* label(const QString& text, const QString& css) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

QWidget* keyed(QWidget* card, const QString& key) {
    auto* holder = new QWidget();
    holder->setObjectName(key);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    return holder;
}

}  // namespace acct_parts
