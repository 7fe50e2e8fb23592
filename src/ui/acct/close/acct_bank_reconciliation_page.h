#pragma once

#include "core/acct/close/acct_bank_reconciliation.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Spinner;

// "银行存款余额调节表": for one month the book balance, the bank statement's balance and the
// outstanding items, both adjusted balances with their verdict, saved to the service (one statement
// per month, overwritten). Returns nothing.
class AcctBankReconciliationPage : public QWidget {
    Q_OBJECT
public:
    AcctBankReconciliationPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);

    AcctBankReconciliation& statement() { return *statement_; }

private:
    void render();
    void rebuildFields();
    // The year box: none before the books' start once it is read.
    void fillYears();
    void fillMonths();
    QWidget* itemRow(const AcctBankItem& item, int index);
    QCoro::Task<> save();

    AcctBankReconciliation* statement_;
    QComboBox* yearBox_;
    QComboBox* monthBox_;
    Spinner* spinner_;
    QLabel* status_;
    QLabel* hint_;
    QLineEdit* book_;
    QLineEdit* bank_;
    QVBoxLayout* itemRows_;
    QLabel* adjustedBook_;
    QLabel* adjustedBank_;
    QLabel* verdict_;
    // The start the year box was last filled for.
    std::optional<AcctBooksStart> yearsStart_;
};
