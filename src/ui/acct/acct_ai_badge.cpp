#include "ui/acct/acct_ai_badge.h"

#include <QLabel>

QLabel* acctAiBadge(int fontSize, QWidget* parent) {
    auto* badge = new QLabel(QStringLiteral("AI 生成"), parent);
    badge->setObjectName(QStringLiteral("acctAiBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Run-time style: the size is the caller's; colours and shape come from the style sheet.
    badge->setStyleSheet(QStringLiteral("QLabel#acctAiBadge { font-size: %1px; }").arg(fontSize));
    return badge;
}
