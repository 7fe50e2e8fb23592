#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// "修改昵称": one field filled with `nickname`, focused at once, at most 20 characters with its
// counter, hint "请输入昵称"; "取消" gives nothing, "保存" the typed text trimmed. A click beside it
// does not close it.
QCoro::Task<std::optional<QString>> showNicknameDialog(QWidget* parent, QString nickname);

// The most characters a nickname has.
inline constexpr int kNicknameMaxLength = 20;
