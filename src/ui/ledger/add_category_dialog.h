#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What the user asked for in the add dialog.
struct NewCategoryInput {
    // Trimmed, not empty, within the name size rule (cutCategoryName).
    QString name;
    // The Material icon's name.
    QString icon;
};

// The icon a new custom category starts with.
inline const QString kNewCategoryIcon = QStringLiteral("label_important_outline");

// "添加支出分类" or "添加收入分类": the name field (cut to the name size rule as the user types)
// and the icon, which "选择图标" or a tap on the icon changes through the icon picker. "添加" with
// a blank name does nothing and keeps the dialog open. Answers the name and icon, or nothing when
// cancelled ("取消", Esc); a click beside the dialog does not close it. Sends nothing itself.
QCoro::Task<std::optional<NewCategoryInput>> showAddCategoryDialog(QWidget* context, bool isExpense);
