#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

// One row of the message menu: a title, an optional grey subtitle, red for the deletions, and a
// thin line above it when it opens a new group.
struct MessageMenuRow {
    QString title;
    QString subtitle;
    bool destructive = false;
    bool dividerBefore = false;
};

// The message tab's item menu: a bottom sheet with rounded top corners that a click outside
// closes; the index of the chosen row, nothing when dismissed. Each row is a button named
// "messageMenuRow" whose text is its title.
QCoro::Task<std::optional<int>> showMessageMenuSheet(QWidget* parent, QList<MessageMenuRow> rows);
