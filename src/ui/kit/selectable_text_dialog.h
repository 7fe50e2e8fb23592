#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// "选择文字": the text in a light grey box (at most 400 px high, scrolled beyond) whose words can be
// selected and copied with the platform's menu, and the button "关闭". A click outside does not
// close it. Resolves when it is closed.
QCoro::Task<> showSelectableTextDialog(QWidget* parent, QString text);
