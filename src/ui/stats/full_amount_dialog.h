#pragma once

#include "base/money.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The full amount behind a compact one ("1.23W"): a dialog with `title`, "¥" and the amount with
// two decimals in large bold type, and one button "关闭". A click beside it does not close it; Esc
// and "关闭" do. Completes when it is closed (also when `parent` goes away first).
QCoro::Task<> showFullAmount(QWidget* parent, QString title, Money amount);
