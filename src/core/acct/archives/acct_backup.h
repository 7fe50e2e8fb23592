#pragma once

#include "base/json_util.h"
#include "core/acct/acct_download.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

// The backups of a ledger's books: the list, the texts of one card, a new backup, the download
// and the restore. Nothing here touches widgets.

// The title without a date (and time) at its end, trimmed; the whole title trimmed when nothing
// else is left; "备份" when absent.
QString acctBackupDisplayTitle(const Json& backup);
// "备份_" + id + "_" + epoch milliseconds + ".json".
QString acctBackupFileName(const Json& backup, qint64 nowMs);

struct AcctBackupCard {
    QString title;
    // "日期：" + created_at and "大小：" + size, "—" when absent.
    QString dateLine;
    QString sizeLine;
    // download_url as text ("" when absent).
    QString downloadUrl;
    // The confirmation's name of the backup: title, else id, else "".
    QString confirmName;
};
AcctBackupCard acctBackupCard(const Json& backup);
// The confirmation text of a restore.
QString acctRestoreConfirmText(const QString& name);

class AcctBackups : public QObject {
    Q_OBJECT
public:
    AcctBackups(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    const QString& errorText() const { return errorText_; }
    const Json& backups() const { return backups_; }

    QCoro::Task<> load();
    QCoro::Task<AcctResult> create();
    QCoro::Task<AcctResult> restore(Json backup);
    // Whether the ledger holds a posted voucher (a restore then asks a second time); false when the
    // read fails.
    QCoro::Task<bool> hasPostedVouchers();

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool loading_ = true;
    QString errorText_;
    Json backups_ = Json::array();
    quint64 generation_ = 0;
};
