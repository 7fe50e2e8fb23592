#include "function/log_file_sink.h"

// The file sink arrives with its own change; until then lines stay on the console only.

LogFileSink& LogFileSink::instance() {
    static LogFileSink sink;
    return sink;
}

QCoro::Task<bool> LogFileSink::init() { co_return false; }

void LogFileSink::append(const QString&) {}
