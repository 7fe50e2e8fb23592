/*
 * Decides a mapping row's deductibility kind: a setting found in the label table wins, and
 * anything else falls back to the subject code.
 */
#include "core/acct/reports/acct_tax_deductibility.h"

QString acctTaxDeductibilityKind(const QString& setting, const QString& subjectCode) {
    if (acctTaxDeductibilityIsManual(setting)) return setting.trimmed();
    if (subjectCode == u"521") return QStringLiteral("non_deductible");
    if (subjectCode == u"504" || subjectCode == u"502" || subjectCode == u"503")
        return QStringLiteral("deductible");
    return QStringLiteral("no_impact");
}

bool acctTaxDeductibilityIsManual(const QString& setting) {
    const QString kind = setting.trimmed();
    // The table's automatic entry has an empty kind, so without this check a blank setting would
    // match it and count as picked.
    if (kind.isEmpty()) return false;
    for (const AcctTaxDeductibilityLabel& entry : kAcctTaxDeductibilityLabels) {
        if (entry.kind == kind) return true;
    }
    return false;
}
