#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QWidget;

// Explains why the microphone is needed before it is asked for, until a request made after the
// explanation has been granted in this run; from then on every microphone user (any screen) asks
// directly. Each caller passes its own scene and purpose texts and its permission request.
class MicPermissionNotice {
public:
    using Request = std::function<QCoro::Task<bool>()>;

    MicPermissionNotice() = delete;

    // Granted earlier in this run: the answer of `request`, without the notice. Otherwise the notice
    // "使用麦克风的目的说明" (not closed by a click outside or Esc): "暂不使用" answers false without
    // asking; "允许并继续" runs `request`, keeps its answer for the run and answers it.
    static QCoro::Task<bool> ensure(QWidget* context, QString purpose, Request request, QString scene);

    // A request after the notice was granted in this run.
    static bool granted();

    static void resetForTesting();
};
