#pragma once

#include "core/acct/subjects/acct_direction_text.h"
#include "core/acct/subjects/acct_subject_row.h"

#include <QString>

// Which column a subject's amounts normally take; directions are "DEBIT"/"CREDIT" in any case.
// All pure (acct_opening_direction_wire.h reads the same from the service's subject rows).

// The direction trimmed and upper-cased when it is "DEBIT" or "CREDIT"; "" otherwise.
QString acctNormalDirection(const QString& direction);
// acctNormalDirection of the subject's direction.
QString acctSubjectDirectionOf(const AcctChartSubject& subject);
// The first subject whose code as loaded equals the trimmed code; null for an empty code or none.
const AcctChartSubject* acctSubjectByCode(const AcctChartSubjects& subjects, const QString& code);
