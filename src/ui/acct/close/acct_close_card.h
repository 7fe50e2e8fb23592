#pragma once

#include "core/acct/close/acct_month_close.h"

#include <QCoro/QCoroTask>
#include <QFrame>

class QLabel;
class QPushButton;

// The month-end close card of the report screen: the title with the selected month, the checklist
// and one button that closes the month after the local rules (the month has ended; December after
// the carry forward; in FULL books a bank reconciliation statement, required in December and
// advised otherwise).
// The report screen places it, feeds it the period and what it knows of the year, and reloads the
// period status when closed() fires.
class AcctCloseCard : public QFrame {
    Q_OBJECT
public:
    AcctCloseCard(QString phone, qint64 ledgerId, QWidget* parent = nullptr);

    // The selected period; `closed`: its status is "CLOSED" (false while not read).
    void setPeriod(int year, int month, bool closed);
    // "FULL", "SIMPLE" or "BASIC": what the checklist names and which checks the card makes
    // (acctCloseStepsOf).
    void setBookType(const QString& bookType);
    // The report inputs of the year were read, and whether they say the year is carried forward.
    void setYearState(bool inputsLoaded, bool yearClosed);

    QPushButton* button() const { return button_; }

signals:
    // A close succeeded: the screen reads the period status again.
    void closed();
    // The user came back from the year-end screen the December rule opened: the screen reads the
    // year's state again, so that a carry forward made there lets the next close through.
    void yearEndLeft();

private:
    void render();
    QCoro::Task<> runClose();
    void toast(const QString& text);

    QString phone_;
    qint64 ledgerId_;
    AcctMonthClose* close_;
    AcctCloseInputs inputs_;
    bool periodClosed_ = false;
    QLabel* title_;
    QLabel* checklist_;
    QPushButton* button_;
};
