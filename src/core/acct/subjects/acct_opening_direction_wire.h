#pragma once

#include "base/json_util.h"
#include "core/acct/subjects/acct_opening_direction.h"

#include <QString>

// The same over subject rows as AcctService::subjects sends them.

// The subject's "direction", trimmed and upper-cased, when it is "DEBIT" or "CREDIT"; "" otherwise.
QString acctSubjectDirectionOf(const Json& subject);
// The first subject whose "code" text equals the trimmed code; null for an empty code or none.
const Json* acctSubjectByCode(const Json& subjects, const QString& code);
// "" for an empty code; the code alone when no subject's trimmed code matches or its trimmed
// name is empty; else code + " " + name.
QString acctOpeningLabelOf(const Json& subjects, const QString& code);

// Labels of active leaves by their side (AcctOpeningDirectionGuide), at most kPerSide each, in
// list order.
AcctOpeningDirectionGuide acctOpeningGuideByDirection(const Json& subjects);
