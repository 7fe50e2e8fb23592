#pragma once

#include <QString>

class Request;

// The operator console: the routes through which the service's operators write system messages
// and answer customer service. Only a caller on this machine that presents the token written at
// every start into "operator.token" in the data folder may use them.
namespace operator_console {

inline const QString kTokenFile = QStringLiteral("operator.token");
inline constexpr const char* kTokenHeader = "X-Operator-Token";

// Writes a fresh token (64 hexadecimal digits, readable by the owner only) and returns it; "" with
// `error` filled when the file cannot be written. The token is never logged.
QString writeToken(const QString& dataDir, QString* error);

// Refuses with HTTP 403 and 2003 unless the request comes from the loopback interface and carries
// `token` in its operator header. An empty `token` (none could be written) refuses everyone.
void requireOperator(const Request& request, const QString& token);

}  // namespace operator_console
