/*
 * Reads each object in the reply into a row of six amounts and adds it to the column totals, which
 * the balance check later compares in pairs.
 */
#include "core/acct/books/acct_trial_wire.h"

using namespace Qt::StringLiterals;

namespace acct_trial {

namespace {

// A JSON number as Money; anything else (absent, null, text) counts as 0.
Money trialWireNumber(const Json& row, const char* key) {
    const Json& value = json::member(row, key);
    if (!value.is_number()) return Money();
    return Money::fromJson(value).value_or(Money());
}

}  // namespace

Columns trialColumns(const Json& list) {
    Columns out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (!item.is_object()) continue;
        Row row;
        const QString code = json::text(item, "subject_code").trimmed();
        const QString name = json::text(item, "subject_name").trimmed();
        row.label = name.isEmpty() ? code : (code + u' ' + name).trimmed();
        const Money debitAmount = trialWireNumber(item, "debit_amount");
        const Money creditAmount = trialWireNumber(item, "credit_amount");
        const Money debitBalance = trialWireNumber(item, "debit_balance");
        const Money creditBalance = trialWireNumber(item, "credit_balance");
        Money opening;
        // The presence of the field decides, not its value: a null opening counts as 0 and is not
        // derived.
        if (item.contains("opening_balance")) {
            opening = trialWireNumber(item, "opening_balance");
            // Signed form, debit positive. Any other direction text, or none, leaves the sign as
            // sent.
            if (json::text(item, "opening_direction").trimmed().toUpper() == u"CREDIT") opening = -opening;
        } else {
            // Closing net less the period's net. Closing debit 1200 with period debit 500 and
            // credit 300 gives 1200 − 200 = 1000, a debit opening.
            opening = ((debitBalance - creditBalance) - (debitAmount - creditAmount)).roundedToCents();
        }
        // The sign picks the column: −80 becomes 0 debit and 80 credit, and 0 leaves both at 0.
        row.amounts = {opening > Money() ? opening : Money(),
                       opening < Money() ? -opening : Money(),
                       debitAmount,
                       creditAmount,
                       debitBalance,
                       creditBalance};
        for (size_t c = 0; c < 6; ++c) out.totals[c] = (out.totals[c] + row.amounts[c]).roundedToCents();
        out.rows.append(row);
    }
    return out;
}

}  // namespace acct_trial
