#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// Keeps WARN and ERROR lines in daily files under <documents>/logs.
class LogFileSink {
public:
    static LogFileSink& instance();

    QCoro::Task<bool> init();
    // Queues one line; lines given before init() has finished are dropped.
    void append(const QString& line);

    std::function<void(const QString& notice)> onFailure;
};
