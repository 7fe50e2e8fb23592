#pragma once

#include "core/acct/archives/acct_card_list.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The compliance reminders of a ledger: the list the service computes, the texts of one card and
// the marking as done. Nothing here touches widgets. The reader of a reply's row is in
// acct_reminders_wire.h (core only).

// One reminder as its card shows it.
struct AcctReminderCard {
    QString title;
    QString detail;
    // "截止：" + due text + "　依据：" + basis.
    QString dueLine;
    bool done = false;
    // "完成时间：" + done_at; "" when not done or without a time.
    QString doneLine;
    // "code" and "title" as sent, for the marking; none when absent or no text.
    std::optional<QString> code;
    std::optional<QString> sentTitle;
};
// The tip card's body for the book type ("BASIC" or any other).
QString acctRemindersGuideBody(const QString& bookType);

class AcctReminders : public QObject {
    Q_OBJECT
public:
    AcctReminders(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return list_.loading; }
    const QString& errorText() const { return list_.errorText; }
    const QList<AcctReminderCard>& reminders() const { return list_.cards; }

    QCoro::Task<> load();
    // Sends {"code", "title", "action": "done"} with the reminder's code and title as received
    // (null for none); the service's message when it refuses, nullopt when it marked it.
    QCoro::Task<std::optional<QString>> markDone(AcctReminderCard reminder);

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    AcctCardList<AcctReminderCard> list_;
};
