#include "ui/acct/acct_placeholder_page.h"

#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QVBoxLayout>

AcctPlaceholderPage::AcctPlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("acctPlaceholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(title_));
    auto* note = new QLabel(QStringLiteral("「%1」即将开放").arg(title_));
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note, 1);
}
