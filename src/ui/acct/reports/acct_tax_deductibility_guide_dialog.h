#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// "「能否税前扣除」怎么选": the five choices of the deductibility field, each with its meaning, what
// the owner does and its basis, then the note on quantities. Resolves when it closes.
QCoro::Task<> showAcctTaxDeductibilityGuideDialog(QWidget* context);
