#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// "报表附注项（亏损弥补）怎么填": the introduction, the two report inputs (where to fill, meaning,
// source, how to obtain, basis) and the closing note. Resolves when it closes.
QCoro::Task<> showAcctLossCompensationGuideDialog(QWidget* context);
