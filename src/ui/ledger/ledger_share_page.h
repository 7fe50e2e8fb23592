#pragma once

#include "core/ledger/ledger_share.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class CodeCountdown;
class QLabel;
class QLineEdit;
class QPushButton;
class LoadStateStack;
class QVBoxLayout;

// "共享账本 · " + the ledger's name: the owner's sharing of one of their ledgers. A guide, the
// ledger's share targets (their remark name, masked phone and permission, with buttons to rename,
// grant or withdraw write permission, open the target's operation log and delete the share), and
// a form that shares the ledger with one more registered user, confirmed with a code the service
// sends to the owner's own phone. A new share is read-only.
//
// All share state lives on the service: the screen keeps no cache and reads the list again after
// every change it made. What it shows after a wait, it shows only while it is still on its
// navigator's stack.
class LedgerSharePage : public QWidget {
    Q_OBJECT
public:
    LedgerSharePage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent = nullptr);

    // The share rows held, in the service's order.
    const QList<LedgerShareRow>& shareRows() const { return rows_; }
    bool isLoading() const { return loading_; }
    QString errorText() const { return errorText_; }
    bool isSending() const { return sending_; }
    bool isSubmitting() const { return submitting_; }
    // Seconds until a code may be requested again; 0 when it may.
    int countdown() const;

    // Reads the share list and shows it. Completes when it is shown, or as soon as the screen has
    // closed.
    QCoro::Task<> loadShares();

private:
    QCoro::Task<> sendCode();
    QCoro::Task<> submitShare();
    QCoro::Task<> toggleWrite(LedgerShareRow row);
    QCoro::Task<> editRemark(LedgerShareRow row);
    QCoro::Task<> deleteShare(LedgerShareRow row);
    void openLogs(const LedgerShareRow& row);

    void showRows();
    void refreshButtons();
    void toast(const QString& text, int seconds = 3);
    QWidget* shareRow(const LedgerShareRow& row);

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    QList<LedgerShareRow> rows_;
    bool loading_ = true;
    QString errorText_;
    bool sending_ = false;
    bool submitting_ = false;

    QLabel* sharesHeading_;
    LoadStateStack* sharesBody_ = nullptr;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    QLineEdit* targetField_;
    QLineEdit* codeField_;
    QPushButton* codeButton_;
    QPushButton* submitButton_;
    CodeCountdown* countdown_;
};
