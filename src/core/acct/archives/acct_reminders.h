#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// The compliance reminders of a ledger: the list the service computes, the texts of one card and
// the marking as done. Nothing here touches widgets.

// One reminder as its card shows it.
struct AcctReminderCard {
    QString title;
    QString detail;
    // "截止：" + due text + "　依据：" + basis.
    QString dueLine;
    bool done = false;
    // "完成时间：" + done_at; "" when not done or without a time.
    QString doneLine;
};
AcctReminderCard acctReminderCard(const Json& reminder);
// The tip card's body for the book type ("BASIC" or any other).
QString acctRemindersGuideBody(const QString& bookType);

class AcctReminders : public QObject {
    Q_OBJECT
public:
    AcctReminders(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    const QString& errorText() const { return errorText_; }
    const Json& reminders() const { return reminders_; }

    QCoro::Task<> load();
    // Sends {"code", "title", "action": "done"} with the reminder's code and title as received.
    QCoro::Task<AcctResult> markDone(Json reminder);

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool loading_ = true;
    QString errorText_;
    Json reminders_ = Json::array();
    quint64 generation_ = 0;
};
