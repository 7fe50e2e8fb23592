#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// The month-end close of the report screen's close card: its texts, the reads it makes before a
// close and the close itself. A close cannot be undone; the service decides finally. Nothing here
// touches widgets. The readers of the replies are in acct_month_close_wire.h (core only).

// "月末结账（" + year + "-" + two-digit month + "）".
QString acctCloseCardTitle(int year, int month);
// The grey checklist under the title: the checks the close runs for the book type ("FULL",
// "SIMPLE" or "BASIC"; anything else reads as FULL).
QString acctCloseChecklistText(const QString& bookType);
// "本期已结账（已锁定）" for a closed month, else "执行月末结账".
QString acctCloseButtonText(bool closed);

// "请先对 " + month + " 结账：结账须按月份顺序进行", as the service refuses it.
QString acctCloseOrderText(const QString& firstOpen);

// The local steps a close takes before it asks the service, by book type ("FULL", "SIMPLE" or
// "BASIC"; anything else reads as FULL): December waits for the year's carry forward in FULL and
// SIMPLE books; only FULL books keep a bank book, so only they ask for the bank reconciliation
// statement (required in December, advised in other months).
struct AcctCloseSteps {
    bool carryForwardBeforeDecember = true;
    bool bankStatement = true;
};
AcctCloseSteps acctCloseStepsOf(const QString& bookType);

// What the screen knows when the button is pressed.
struct AcctCloseInputs {
    int year = 0;
    int month = 0;
    AcctCloseSteps steps;
    // The report inputs of the year were read, and whether they say the year end is done
    // (acctYearEndDoneOf).
    bool inputsLoaded = false;
    bool yearClosed = false;
};

class AcctMonthClose : public QObject {
    Q_OBJECT
public:
    AcctMonthClose(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    // acctYearEndDoneOf of the year's report inputs; nothing when the read failed.
    QCoro::Task<std::optional<bool>> readYearClosed(int year);

    // The books' earliest open month ("yyyy-MM") when it lies before the month: months close in
    // order, so that one must close first. Nothing when it does not, or when the read failed (the
    // service still refuses a close out of order).
    QCoro::Task<std::optional<QString>> readEarlierOpen(int year, int month);

    enum class Statement { unreadable, exists, missing };
    QCoro::Task<Statement> readStatement(int year, int month);

    // Closes the month: the toast of a success or of the refusal (acctCloseFailureText).
    struct Closed {
        bool closed = false;
        QString toast;
    };
    QCoro::Task<Closed> close(int year, int month);

private:
    QString phone_;
    qint64 ledgerId_;
};
