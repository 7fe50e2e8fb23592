#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>
#include <optional>

class QWidget;

// The bottom sheet 「按标题筛选」: one check box per title ("（无标题）" for the empty one) with
// 「全选」/「清空」 and the confirm button naming how many are ticked. The ticked titles on
// confirmation; nothing when cancelled or closed otherwise. At most 70 % of the window high.
QCoro::Task<std::optional<QSet<QString>>> showMessageTitleSheet(QWidget* parent, QStringList titles,
                                                                QSet<QString> selected);
