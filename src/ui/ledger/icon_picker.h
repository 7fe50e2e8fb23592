#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// One icon the picker offers. The icon is the Material icon named `englishName`.
struct IconEntry {
    // The Material icon's name.
    QString icon;
    // Shown under the icon.
    QString name;
    QString englishName;
    // The group's Chinese name.
    QString category;

    bool operator==(const IconEntry&) const = default;
};

// The picker's 151 icons in 13 groups, in table order. The same icon may stand in two groups, and
// two icons may share a name.
const QList<IconEntry>& allPickerIcons();

// The groups of allPickerIcons() without repeats, in UTF-16 code unit order ("交通" … "餐饮").
QStringList iconPickerCategories();

// The icons of the group `category` (all of them when none) whose name, lower-cased English name or
// group contains the lower-cased `query` (all of them when the query is none or empty; the query
// is not trimmed), sorted by group in UTF-16 code unit order and in table order within a group.
QList<IconEntry> searchIcons(const std::optional<QString>& category, const std::optional<QString>& query);

// "选择图标": a search field, the group chips and a five-column grid. Answers the name of the icon
// tapped, or nothing when the user cancels ("取消", Esc). A click beside it does not close it.
QCoro::Task<std::optional<QString>> showIconPicker(QWidget* context);
