/*
 * Builds a static screen that shows an app bar, the ledger's name and a notice, with a stretch
 * pushing them to the top. The phone and ledger id are stored for the accessors and play no part
 * in the layout.
 */
#include "ui/acct/acct_setup_page.h"

#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QVBoxLayout>

AcctSetupPage::AcctSetupPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent)
    : QWidget(parent), phone_(std::move(phone)), ledgerId_(ledgerId), ledgerName_(std::move(ledgerName)) {
    setObjectName(QStringLiteral("acctSetupPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("建账向导")));

    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(12);
    // Uses the member, since the parameter was moved from in the initialiser list.
    auto* ledger = new QLabel(QStringLiteral("账本：") + ledgerName_);
    ledger->setObjectName(QStringLiteral("acctSetupLedger"));
    ledger->setTextFormat(Qt::PlainText);
    body->addWidget(ledger);
    auto* note = new QLabel(
        QStringLiteral("建账向导即将开放：届时可在这里判定账簿类型、录入期初余额并启用合规记账。"));
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setWordWrap(true);
    body->addWidget(note);
    body->addStretch(1);
    layout->addLayout(body, 1);
}
