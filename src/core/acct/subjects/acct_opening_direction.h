#pragma once

#include "base/json_util.h"

#include <QString>
#include <QStringList>

// Which column a subject's amounts normally take, and the words for it. Subject rows are those of
// AcctService::subjects; directions are "DEBIT"/"CREDIT" in any case. All pure.

// The subject's "direction", trimmed and upper-cased, when it is "DEBIT" or "CREDIT"; "" otherwise.
QString acctSubjectDirectionOf(const Json& subject);
// "借方" / "贷方" for DEBIT / CREDIT in any case; "" otherwise.
QString acctDirectionSideText(const QString& direction);
// "借方余额" / "贷方余额", or "".
QString acctDirectionBalanceText(const QString& direction);
// "debit" / "credit": the column the amount belongs in; "" for another direction.
QString acctOpeningSuggestColumn(const QString& direction);
// The hint under an opening row; "" for an unknown direction.
QString acctOpeningRowHint(const QString& direction, bool amountInOtherColumn, const QString& subjectLabel);
// The first subject whose "code" text equals the trimmed code; null for an empty code or none.
const Json* acctSubjectByCode(const Json& subjects, const QString& code);
// "" for an empty code; the code alone when no subject's trimmed code matches or its trimmed
// name is empty; else code + " " + name.
QString acctOpeningLabelOf(const Json& subjects, const QString& code);

// Labels of active leaves by their side, at most kPerSide each, in list order.
struct AcctOpeningDirectionGuide {
    static constexpr int kPerSide = 12;
    QStringList debit;
    QStringList credit;
};
AcctOpeningDirectionGuide acctOpeningGuideByDirection(const Json& subjects);
