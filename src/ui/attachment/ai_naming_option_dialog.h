#pragma once

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;

// "上传附件": asks before a batch upload whether the pictures among `files` files (`pictures` of
// them) get names from their content. The tick "AI 自动命名图片文件" starts off; with more than
// nine pictures an orange line says that only nine are named. True to name them, false to keep
// the files' own names, nothing when cancelled or dismissed (the upload ends).
QCoro::Task<std::optional<bool>> showAiNamingOptionDialog(QWidget* context, int files, int pictures);
