#pragma once

#include "core/acct/setup/acct_ledger_picker.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class LoadStateStack;
class QVBoxLayout;
class ScrollColumn;

// "选择要启用合规记账的账本": the phone's business ledgers with the accounting status of each; a tap
// opens the accounting home of that ledger, and coming back reads the list and the statuses again.
// Returns nothing.
class AcctLedgerPickerPage : public QWidget {
    Q_OBJECT
public:
    explicit AcctLedgerPickerPage(QString phone, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    // The ledgers shown, in list order.
    const QList<AcctPickerLedger>& ledgers() const { return ledgers_; }
    // The status line shown for the ledger at `index`.
    AcctStatusLine statusLine(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    QCoro::Task<> loadTask(quint64 generation);
    QCoro::Task<> loadStatuses(quint64 generation, QList<AcctPickerLedger> ledgers);
    QCoro::Task<> openHome(AcctPickerLedger ledger);
    void render();

    QString phone_;
    bool started_ = false;
    bool loading_ = true;
    QString errorText_;
    QList<AcctPickerLedger> ledgers_;
    AcctLedgerStatuses statuses_;
    bool statusesKnown_ = false;
    // Each load counts up; a reply of an older load is dropped.
    quint64 generation_ = 0;

    LoadStateStack* stack_;
    ScrollColumn* list_;
};
