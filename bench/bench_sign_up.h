#pragma once

// An account of a bench's service (BenchService), registered through the service's own code and
// signed in as the client does it, over the client's HttpService (pointed at the service first).

#include "base/json_util.h"
#include "bench_service.h"
#include "core/foundation/net/http_service.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <stdexcept>

// Registers `phone` and signs it in; its access token. Throws std::runtime_error when the sign-in
// fails. `service` outlives the sign-up.
inline QCoro::Task<QString> benchSignUp(BenchService* service, QString phone) {
    const QString password =
        QString::fromLatin1(QCryptographicHash::hash("Abcdefg1!", QCryptographicHash::Sha256).toHex());
    Json body = Json::object();
    body["phone"] = json::str(phone);
    co_await HttpService::post(QStringLiteral("/mosstally/api/send_code/register"), body);
    body["password"] = json::str(password);
    body["code"] = json::str(service->latestCode(phone));
    body["agree"] = true;
    body["age_group"] = "adult";
    co_await HttpService::post(QStringLiteral("/mosstally/api/register"), body);
    Json credentials = Json::object();
    credentials["phone"] = json::str(phone);
    credentials["password"] = json::str(password);
    const HttpReply login = co_await HttpService::post(QStringLiteral("/mosstally/api/login"), credentials);
    const std::optional<Json> reply = json::parse(login.body);
    const QString token = reply ? json::text(*reply, "access_token") : QString();
    if (token.isEmpty()) throw std::runtime_error("the sign-in failed: " + login.body.toStdString());
    co_return token;
}
