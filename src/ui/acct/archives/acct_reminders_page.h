#pragma once

#include "core/acct/archives/acct_reminders.h"

#include "ui/acct/archives/acct_card_list_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

// "合规时限提醒": the compliance actions with a deadline that the service computes for the ledger,
// each marked done by hand (the service records it in the audit log). Returns nothing.
class AcctRemindersPage : public QWidget {
    Q_OBJECT
public:
    // `bookType` "BASIC" selects the registers' tip text; any other value the books' one.
    AcctRemindersPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent = nullptr);

    AcctReminders& reminders() { return *reminders_; }

private:
    void render();
    QWidget* reminderCard(const AcctReminderCard& reminder, int index);
    QCoro::Task<> markDone(AcctReminderCard reminder);

    AcctReminders* reminders_;
    AcctCardListPage page_{};
};
