#pragma once

// The service's routes in process, on a temporary database: a request goes through the route
// table's dispatch (token, body form, owner checks, handler) without a socket.

#include "service/core/attempt_limits.h"
#include "service/core/sms_codes.h"
#include "service/core/tokens.h"
#include "service/core/database.h"
#include "service/core/heavy_work.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/ledger/ledgers.h"
#include "service/user/user_api.h"
#include "base/seam.h"
#include "support/fakes.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <memory>

// The service's clock stands still while the harness lives (clock()).
class RouteHarness {
public:
    RouteHarness() { useClock_.emplace(clock_); }

    // Opens the database and registers every module's routes; false with `error` when it fails.
    bool open(QString* error) {
        if (!dir_.isValid() || !db_.open(dir_.path(), error)) return false;
        context_ = std::make_unique<ServiceContext>(
            ServiceContext{db_, tokens_, sms_, heavy_, attempts_, dir_.path(), 1 << 20, false});
        routes_ = std::make_unique<Routes>(tokens_);
        registerModules(*routes_, *context_);
        return true;
    }

    Database& db() { return db_; }
    FakeClock& clock() { return clock_; }
    ServiceContext& context() { return *context_; }
    QString dataDir() const { return dir_.path(); }

    struct User {
        qint64 id = 0;
        QString phone;
        QString token;
    };
    // A user with the two system ledgers and a live access token.
    User addUser(const QString& phone) {
        const qint64 id = users::create(db_, {phone, StoredPassword{QStringLiteral("00"), QStringLiteral("00"), 1},
                                              QStringLiteral("adult"), false});
        ledgers::createSystemLedgers(db_, id);
        return {id, phone, tokens_.issue(id).accessToken};
    }

    // The reply a GET of `path` with `query` gets.
    Reply get(const User& user, const QString& path, const QList<std::pair<QString, QString>>& query) {
        QUrlQuery q;
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return send(user, "GET", path, q.toString(QUrl::FullyEncoded).toUtf8(), QByteArray());
    }
    // The reply a POST of `path` with the JSON `body` gets.
    Reply post(const User& user, const QString& path, const Json& body) {
        return send(user, "POST", path, QByteArray(), QByteArray::fromStdString(body.dump()));
    }

private:
    Reply send(const User& user, const QByteArray& method, const QString& path, const QByteArray& query,
               QByteArray body) {
        HttpHead head;
        head.method = method;
        head.path = path;
        head.query = query;
        head.clientAddress = QStringLiteral("127.0.0.1");
        head.headers.append({QByteArray("Authorization"), "Bearer " + user.token.toUtf8()});
        if (!body.isEmpty()) head.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        return routes_->dispatch(routes_->match(method, path), head, std::move(body));
    }

    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    QTemporaryDir dir_;
    Database db_;
    Tokens tokens_{db_};
    SmsCodes sms_{db_, false};
    HeavyWork heavy_{1};
    AttemptLimits attempts_{false};
    std::unique_ptr<ServiceContext> context_;
    std::unique_ptr<Routes> routes_;
};
