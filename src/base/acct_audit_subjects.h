#pragma once

#include <QStringList>
#include <QStringView>

// Which subjects an audit-log row names, kept once for the service (the subject filter's choices of
// a whole book) and the client (the rows it holds). Pure.
namespace acct_audit {

// The subject codes of a row: its target id when the target is a subject ("subject", any case),
// the codes of a voucher's "subjects" (joined by ","), and the values of the subject fields of its
// detail ("subject", "subject_code", "debit_subject", "credit_subject", "counter_subject_code";
// "code" only on a subject's own row, since a reminder writes its own code there). The detail is
// "key=value" parts split at ";" or "；", a later key replacing an earlier one. Trimmed, each once,
// sorted.
QStringList subjectCodes(QStringView targetType, QStringView targetId, QStringView detail);

}  // namespace acct_audit
