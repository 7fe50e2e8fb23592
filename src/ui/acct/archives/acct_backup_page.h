#pragma once

#include "core/acct/archives/acct_backup.h"

#include "ui/acct/archives/acct_card_list_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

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
    AcctCardListPage page_{};
};
