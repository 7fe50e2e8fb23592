#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class HomeStats;
class QWidget;

// Shows a refusal of the period dialog to the user.
using PeriodEditToast = std::function<void(const QString& text)>;

// The period dialog of the statistics tab, opened from the period bar's title: "跳转到" with the
// fields of the shown period, or, with the dual curve in week, month or year mode, "设置对比周期"
// with one group for the shown period ("曲线1（当前周期）") and one for the compare period
// ("曲线2（对比周期）"). "确定" checks the typed numbers (period_edit.h); the first problem goes to
// `showToast` and the dialog stays open with what was typed; otherwise the period is written through
// HomeStats::setPeriod (which reloads) and the dialog closes. "取消", Esc and a click beside it
// close it with nothing changed.
//
// Resolves true when a period was written. `stats` must outlive the dialog.
QCoro::Task<bool> showPeriodEditDialog(QWidget* context, HomeStats& stats, PeriodEditToast showToast);
