#pragma once

#include <QString>

// The explanation under each item of the yearly tax adjustment table (book profit to taxable
// income).

// The code, trimmed and upper-cased, is "OTHER_DEDUCT".
bool acctIsTaxAdjustDeductCode(const QString& code);
// What OTHER_ADD and OTHER_DEDUCT commonly contain; the empty text for any other code.
QString acctTaxAdjustExtraNoteOf(const QString& code);
// The service's note without technical references; for the deduction item its advice to type a
// negative number becomes "填正数即可，系统自动按调减处理" (the screen negates it); then the extra
// note on a new line, unless the note already names "常见包含".
QString acctTaxAdjustItemNoteText(const QString& code, const QString& note);
