#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// The month-end close of the report screen's close card: its texts, the reads it makes before a
// close and the close itself. A close cannot be undone; the service decides finally. Nothing here
// touches widgets.

// "月末结账（" + year + "-" + two-digit month + "）".
QString acctCloseCardTitle(int year, int month);
// The grey checklist under the title.
QString acctCloseChecklistText(bool basic);
// "本期已结账（已锁定）" for a closed month, else "执行月末结账".
QString acctCloseButtonText(bool closed);
// The toast of a successful close: the carried-into year named when the answer says the year's
// balances were carried ("next_year", else year + 1).
QString acctCloseSuccessToast(const Json& data, int year);
// "结账失败：" + the message, with the hint to check the subjects' categories when the answer names
// unclassified subjects.
QString acctCloseFailureText(const AcctResult& result);

// What the screen knows when the button is pressed.
struct AcctCloseInputs {
    int year = 0;
    int month = 0;
    bool basic = false;
    // The report inputs of the year were read, and whether they say the year is carried forward.
    bool inputsLoaded = false;
    bool yearClosed = false;
};

class AcctMonthClose : public QObject {
    Q_OBJECT
public:
    AcctMonthClose(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    // Whether the year is carried forward, read from the report inputs; nothing when the read
    // failed.
    QCoro::Task<std::optional<bool>> readYearClosed(int year);

    enum class Statement { unreadable, exists, missing };
    QCoro::Task<Statement> readStatement(int year, int month);

    QCoro::Task<AcctResult> close(int year, int month);

private:
    QString phone_;
    qint64 ledgerId_;
};
