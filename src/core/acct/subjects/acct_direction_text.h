#pragma once

#include <QString>
#include <QStringList>

// The words for a subject's normal side; directions are "DEBIT"/"CREDIT" in any case. Pure
// (acct_opening_direction.h reads them from the chart's subjects).

// "借方" / "贷方" for DEBIT / CREDIT in any case; "" otherwise.
QString acctDirectionSideText(const QString& direction);
// "借方余额" / "贷方余额", or "".
QString acctDirectionBalanceText(const QString& direction);
// "debit" / "credit": the column the amount belongs in; "" for another direction.
QString acctOpeningSuggestColumn(const QString& direction);
// The hint under an opening row; "" for an unknown direction.
QString acctOpeningRowHint(const QString& direction, bool amountInOtherColumn, const QString& subjectLabel);
// Labels of active leaves by their side, at most kPerSide each, in list order.
struct AcctOpeningDirectionGuide {
    static constexpr int kPerSide = 12;
    QStringList debit;
    QStringList credit;
};
