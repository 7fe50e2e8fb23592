#pragma once

#include "base/json_util.h"
#include "core/acct/subjects/acct_subject_tag.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a subject row of a drop-down shows, read from a subject row as the service sends it. Pure.

// "code name" trimmed, as a row shows it.
QString acctSubjectOptionText(const Json& subject);
// "已停用" when "is_active" is false; the level when above 1; "借" for DEBIT, "贷" for any other
// direction, none when the direction is empty.
QList<AcctSubjectTag> acctSubjectOptionTags(const Json& subject);
