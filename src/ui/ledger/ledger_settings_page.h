#pragma once

#include "core/ledger/ledger_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppToast;
class LedgerCardDelegate;
class LedgerListModel;
class LoginManager;
class QListView;
class QPushButton;
class LoadStateStack;

// The ledger settings ("账本设置"): every ledger the user can book into — "全部", "私人", "个体户",
// the user's own further ledgers and those other users share with the user — as cards, read afresh
// each time the screen opens and after each change. From here the user adds a ledger, renames and
// deletes own ones, makes one current (a tap on its card), edits a business ledger's business
// information, names the owner of a shared one and opens a ledger's sharing.
//
// A change that the service accepted is carried through whatever happens to the screen: the
// ledger-kind cache is refreshed, and a renamed or deleted current ledger is replaced in the
// session; only what the screen itself shows (its list, its toasts) is dropped once it is closed.
class LedgerSettingsPage : public QWidget {
    Q_OBJECT
public:
    LedgerSettingsPage(QString phone, LoginManager& loginManager, QWidget* parent = nullptr);

    // The list as shown.
    const QList<Ledger>& ledgers() const { return ledgers_; }
    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    QListView* listView() const { return list_; }
    LedgerListModel* model() const { return model_; }

    // Reads the list again and shows it (the three system rows alone when the read fails).
    // Completes once it is shown, or as soon as the screen has closed.
    QCoro::Task<> fetchLedgers();
    // Whether `row` is the current ledger of the session, judged against the list as shown.
    bool isCurrentLedger(const Ledger& row) const;

private:
    void showLedgers(QList<Ledger> ledgers);
    void refreshCurrentMarks();
    void setLoading(bool loading);
    void setBusy(bool busy);

    // The screen's three toasts: an error (red, 2 s) and a warning (orange, 2 s, "⚠️ " before the
    // text) each shown only while no other of its kind from this screen is showing; a success
    // (green, 1 s).
    void showError(const QString& text);
    void showWarning(const QString& text);
    void showSuccess(const QString& text);

    void tapRow(int row);
    void openMenu(int row, const QRect& buttonRect);
    QCoro::Task<> runMenu(Ledger row, QRect buttonRect);

    QCoro::Task<> showAddLedgerDialog();
    QCoro::Task<> showRenameLedgerDialog(Ledger row);
    QCoro::Task<> showDeleteLedgerDialog(Ledger row);
    QCoro::Task<> setCurrentLedger(Ledger row);
    QCoro::Task<> showBusinessInfoDialog(Ledger row);
    QCoro::Task<> showOwnerRemarkDialog(Ledger row);
    void openShareLedger(const Ledger& row);

    QString phone_;
    LoginManager& loginManager_;
    QList<Ledger> ledgers_;
    bool loading_ = true;
    bool busy_ = false;
    // The screen's error and warning toasts while they show: one of each kind at a time.
    QPointer<AppToast> errorToast_;
    QPointer<AppToast> warningToast_;

    LoadStateStack* body_ = nullptr;
    QListView* list_;
    LedgerListModel* model_;
    LedgerCardDelegate* delegate_;
    QPushButton* addButton_;
};
