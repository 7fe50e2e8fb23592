#pragma once

#include "core/acct/home/acct_home.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QCheckBox;
class LoadStateStack;
class ScrollColumn;

// "合规账簿 · " + ledger name: the compliant books of one business ledger. It loads the ledger's
// profile, shows whether the books are enabled and of which type, holds the two tip switches, offers
// the set-up while the books are not enabled and, once they are, one entry per accounting screen of
// the book type, and runs the integrity check. Coming back from any screen it opened reads the
// profile again without the progress indicator. Returns nothing.
class AcctHomePage : public QWidget {
    Q_OBJECT
public:
    AcctHomePage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    const AcctHomeState& state() const { return state_; }
    // The entries shown now (none while not enabled).
    const QList<AcctHomeEntry>& entries() const { return entries_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> loadProfile(bool showLoading);
    // Pushes the page, waits for the user to come back, then reads the profile again.
    QCoro::Task<> open(QWidget* page);
    QCoro::Task<> startSetup();
    QCoro::Task<> runIntegrityCheck();
    QCoro::Task<> setGuideEnabled(bool enabled);
    QCoro::Task<> setDebitCreditHint(bool enabled);
    QWidget* pageFor(AcctHomeTarget target) const;
    void openEntry(const AcctHomeEntry& entry);
    void render();

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    bool started_ = false;
    bool loading_ = true;
    AcctHomeState state_;
    QList<AcctHomeEntry> entries_;
    // Each profile read counts up; an older reply is dropped.
    quint64 generation_ = 0;

    LoadStateStack* stack_;
    ScrollColumn* body_;
};
