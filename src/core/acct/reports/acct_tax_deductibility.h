#pragma once

#include <QString>
#include <array>

// The tax-deductibility kind a category-to-subject mapping row may carry ("tax_deductibility"),
// the labels users pick them by, and the kind that applies when none was picked.

struct AcctTaxDeductibilityLabel {
    QString kind;
    QString label;
};

// The five kinds in the order they are offered; "" is automatic (by subject).
inline const std::array<AcctTaxDeductibilityLabel, 5> kAcctTaxDeductibilityLabels{{
    {QString(), QStringLiteral("按科目自动判定（默认）")},
    {QStringLiteral("deductible"), QStringLiteral("可税前扣除")},
    {QStringLiteral("non_deductible"), QStringLiteral("不得税前扣除（税后列支）")},
    {QStringLiteral("limited"), QStringLiteral("限额扣除（年度按税法限额调整）")},
    {QStringLiteral("no_impact"), QStringLiteral("不影响损益")},
}};

// The trimmed setting when it is one of the four picked kinds; otherwise the kind of the subject
// code as given (not trimmed): "521" non_deductible; "502", "503", "504" deductible; others no_impact.
QString acctTaxDeductibilityKind(const QString& setting, const QString& subjectCode);

// Whether the trimmed setting is one of the four picked kinds (not automatic, not unknown).
bool acctTaxDeductibilityIsManual(const QString& setting);
