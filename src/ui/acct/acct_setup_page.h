#pragma once

#include <QString>
#include <QWidget>

// "建账向导": the compliant-books set-up of one business ledger. For now it names the ledger
// ("账本：" + name) and says that the wizard is on its way; the back button closes it. It returns
// nothing.
class AcctSetupPage : public QWidget {
    Q_OBJECT
public:
    AcctSetupPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    const QString& ledgerName() const { return ledgerName_; }

private:
    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
};
