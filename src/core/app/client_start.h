#pragma once

#include <QCoro/QCoroTask>

// The client's start steps before its window, in their order, each through the start's step runner:
// whether the launch is headless, the orientation policy (with a window only), the logger, the
// global error hooks, the service's TLS when a saved session will send its requests right after the
// first frame (prepared on a worker), and screenshot bookkeeping. Answers whether the launch is
// headless; never fails.
QCoro::Task<bool> runClientStartSteps(bool savedSession);
