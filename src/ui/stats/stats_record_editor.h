#pragma once

#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class LoginManager;
class QWidget;

// What the record editor asks of the screen that hosts it.
struct StatsRecordEditorHooks {
    // Reloads what shows the records: the open category detail and the shown period.
    std::function<void()> reload;
    // The home screen's toast.
    std::function<void(const QString&)> showToast;
    // Opens the attachments of the record with that id and resolves true when they changed. While
    // empty the edit dialog offers no attachments.
    std::function<QCoro::Task<bool>(qint64 recordId)> openAttachments;
};

// Editing a record from the statistics tab (the day view and the category detail): the shared
// record edit dialog with the categories of the record's direction and the user's ledgers, both
// completed from the service, then the update sent to "/mosstally/record/update" and the
// statistics reloaded.
//
// The update's reply is read: accepted, the statistics reload; refused because the ledger is shared
// read-only (2310, whose notice the HTTP client has shown), nothing more; refused otherwise or
// unreadable, the reply's message (else the code's text) is shown and the statistics reload. A
// request that got no reply is logged as an optional failure and the statistics reload.
//
// Lives on the user-interface thread inside the screen `context` (whose page guards every wait).
class StatsRecordEditor : public QObject {
    Q_OBJECT
public:
    StatsRecordEditor(QWidget* context, QString phone, LoginManager& loginManager,
                      StatsRecordEditorHooks hooks);

    // The tap on a record: prepares the choices, shows the dialog and acts on its result, without
    // being awaited.
    void editRecord(RecordEntry record);

    // Prepares the choices and shows the dialog; completes when it has closed (a save is sent
    // without being awaited).
    QCoro::Task<> showDetailEditDialog(RecordEntry record);
    // Sends the edited record and acts on the reply. A record without an id is not sent.
    QCoro::Task<> updateDetailRecord(RecordEntry record);

    // The categories offered for a record of that direction: the preset names of the direction,
    // then the user's own from the category list of the current ledger.
    QCoro::Task<QStringList> categoryChoices(bool isExpense);
    // The ledgers offered: "私人", "个体户", then the names of the user's ledger list.
    QCoro::Task<QStringList> ledgerChoices();

private:
    QPointer<QWidget> context_;
    QString phone_;
    LoginManager& loginManager_;
    StatsRecordEditorHooks hooks_;
};
