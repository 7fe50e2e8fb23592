#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// The speech model dialogs of the chat's voice input. None closes on a click outside it or on Esc.

// "语音识别模型": the first use needs the model; true for "开始下载".
QCoro::Task<bool> showSpeechModelAskDialog(QWidget* parent);
// "语音识别模型异常": the model failed to load; true for "重新下载".
QCoro::Task<bool> showSpeechModelRepairDialog(QWidget* parent);
// Downloads the model (SpeechToText) beside its progress dialog: "取消" asks the download to stop
// and answers false; after a failure "重试" starts again from 0 % and "关闭" answers false; after a
// success "确定" answers true. False as well when the parent goes away.
QCoro::Task<bool> runSpeechModelDownload(QWidget* parent);
