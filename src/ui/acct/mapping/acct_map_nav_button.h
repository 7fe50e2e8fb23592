#pragma once

#include <QString>

class QPushButton;

// A flat teal button of the category maps' jump bar ("支出", "收入", "到底部"): the Material icon
// `iconName` in teal before `label`, named `objectName`.
QPushButton* acctMapNavButton(const QString& label, const QString& iconName, const QString& objectName);
