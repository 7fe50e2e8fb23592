#pragma once

#include <QString>
#include <QStringList>

// The hint under a voucher entry line: which column the subject's amount normally takes. The
// direction must be exactly "DEBIT" or "CREDIT"; "" otherwise.
QString acctVoucherDirectionText(const QString& direction, bool amountInOtherColumn,
                                 const QString& subjectLabel);
// The hint of a row whose amount stands in the column opposite its subject's normal side and
// which the voucher accounts for: the subject goes down (money paid out, a debt paid, a sale
// returned) against the counterparts named. "" for a direction other than "DEBIT" or "CREDIT".
QString acctVoucherDecreaseText(const QString& direction, const QString& subjectLabel,
                                const QStringList& counterpartLabels);
