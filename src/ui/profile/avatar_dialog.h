#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// The avatar dialog: the picture 240 × 240 with rounded corners — `pickedFile` when given, else the
// picture at `address` (a trusted address, or "" for none), else the person on the teal gradient,
// also shown when the picture does not load — over two tiles, "更换头像" (0) and "保存到相册" (1).
// The chosen tile's index; nothing when closed otherwise (a click beside it closes it).
QCoro::Task<std::optional<int>> showAvatarActions(QWidget* parent, QString pickedFile, QString address);
