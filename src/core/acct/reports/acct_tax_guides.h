#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The fixed texts of the four tax guide dialogs: the book profit and when-to-file guides of the tax
// adjustment, the five choices of "能否税前扣除" and the two loss-compensation inputs of the reports.

// A guide of the shared form: title, bullet lines and the legal basis.
struct AcctGuideText {
    QString title;
    QStringList lines;
    QString basis;
};
AcctGuideText acctTaxAdjustProfitGuide();
AcctGuideText acctTaxAdjustWhenToFileGuide();

// One choice of the deductibility field; `kind` is the stored value and is never shown.
struct AcctTaxDeductibilityGuide {
    QString kind;
    QString title;
    QString meaning;
    QString whatToDo;
    QString basis;
};
const std::array<AcctTaxDeductibilityGuide, 5>& acctTaxDeductibilityGuides();
extern const QString kAcctTaxDeductibilityGuideNote;

// One loss-compensation report input.
struct AcctLossCompensationGuide {
    QString title;
    QString whereToFill;
    QString meaning;
    QString source;
    QString howToObtain;
    QString basis;
};
const std::array<AcctLossCompensationGuide, 2>& acctLossCompensationGuides();
extern const QString kAcctLossCompensationGuideIntro;
extern const QString kAcctLossCompensationGuideNote;
