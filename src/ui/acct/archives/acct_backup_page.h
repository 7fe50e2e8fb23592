#pragma once

#include "core/acct/archives/acct_backup.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class LoadStateStack;
class QVBoxLayout;

// "备份与恢复": the backups of the ledger's books, a new backup of everything, a backup's file
// fetched and handed on, and a restore after its confirmation. Returns nothing.
class AcctBackupPage : public QWidget {
    Q_OBJECT
public:
    AcctBackupPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);

    AcctBackups& backups() { return *backups_; }

private:
    void render();
    QWidget* backupCard(const AcctBackupCard& backup, int index);
    QCoro::Task<> backup();
    QCoro::Task<> download(AcctBackupCard backup);
    QCoro::Task<> restore(AcctBackupCard backup);

    AcctBackups* backups_;
    LoadStateStack* body_;
    QVBoxLayout* list_;
};
