#pragma once

#include <QString>

// The hint under a voucher entry line: which column the subject's amount normally takes. The
// direction must be exactly "DEBIT" or "CREDIT"; "" otherwise.
QString acctVoucherDirectionText(const QString& direction, bool amountInOtherColumn,
                                 const QString& subjectLabel);
