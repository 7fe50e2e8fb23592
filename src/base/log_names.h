#pragma once

#include <QString>

// The "logger" member of log lines: one name per area, so that a reader can filter the log.
namespace log_names {

inline const QString kApp = QStringLiteral("app");
inline const QString kSystem = QStringLiteral("system");
inline const QString kHttp = QStringLiteral("http");
inline const QString kWebSocket = QStringLiteral("ws");
// Screenshot bookkeeping and the launch without a window.
inline const QString kAuto = QStringLiteral("auto");
inline const QString kAcct = QStringLiteral("acct");
inline const QString kAttachment = QStringLiteral("attachment");
inline const QString kAi = QStringLiteral("ai");
// The local service.
inline const QString kService = QStringLiteral("service");

}  // namespace log_names
