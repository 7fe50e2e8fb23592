#pragma once

#include "core/acct/acct_download.h"
#include "core/acct/archives/acct_card_list.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The backups of a ledger's books: the list, the texts of one card, a new backup, the download
// and the restore. Nothing here touches widgets. The readers of a reply's row are in
// acct_backup_wire.h (core only).

struct AcctBackupCard {
    QString title;
    // "日期：" + created_at and "大小：" + size, "—" when absent.
    QString dateLine;
    QString sizeLine;
    // download_url as text ("" when absent).
    QString downloadUrl;
    // The confirmation's name of the backup: title, else id, else "".
    QString confirmName;
    // "id" as text ("" when absent), for the file's name; as a whole number for the restore.
    QString idText;
    std::optional<qint64> id;
};
// "备份_" + id + "_" + epoch milliseconds + ".json".
QString acctBackupFileName(const AcctBackupCard& backup, qint64 nowMs);
// The confirmation text of a restore.
QString acctRestoreConfirmText(const QString& name);

class AcctBackups : public QObject {
    Q_OBJECT
public:
    AcctBackups(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return list_.loading; }
    const QString& errorText() const { return list_.errorText; }
    const QList<AcctBackupCard>& backups() const { return list_.cards; }

    QCoro::Task<> load();
    // The service's message of a refusal; nullopt when it went through.
    QCoro::Task<std::optional<QString>> create();
    QCoro::Task<std::optional<QString>> restore(AcctBackupCard backup);
    // Whether the ledger holds a posted voucher (a restore then asks a second time); false when the
    // read fails.
    QCoro::Task<bool> hasPostedVouchers();

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    AcctCardList<AcctBackupCard> list_;
};
