#pragma once

#include "core/foundation/security/password_hasher.h"
#include "service/server/attempt_limits.h"
#include "service/server/sms_codes.h"
#include "service/server/tokens.h"
#include "service/server/database.h"
#include "service/server/envelope.h"
#include "service/server/heavy_work.h"
#include "service/server/jobs.h"
#include "service/server/modules.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/ledger/ledgers.h"
#include "service/user/user_api.h"
#include "base/seam.h"
#include "support/fakes.h"
#include "support/service_test_bed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>

// The service's routes in process, on a database of their own in a temporary folder: a request goes
// straight to Routes::dispatch, with no socket and no service program, so a rule of the service is
// tested in the time a function call takes. The replies have the shape ServiceProcess gives (HTTP
// status and the envelope), so a test reads the same either way; what only the wire shows (limits,
// time-outs, TLS, streaming, sockets, uploads) stays with the started service.
//
//     std::optional<ServiceHarness> service_;
//     void init() { service_.emplace(); QVERIFY2(service_->isOpen(), qPrintable(service_->error())); }
//     ... const QString token = service_->signIn(kPhone);
//         QCOMPARE(service_->post(path, body, token).code(), 1000);
//
// The abuse limits are lifted (as the started service's tests have them) unless a test asks for
// them. Requests run on the test's thread, whose database connection goes with the harness.
struct ServiceHarnessOptions {
    // The limits on sending codes and on wrong passwords and codes.
    bool abuseLimits = false;
    // The service's clock stands still while the harness lives (clock()), for tests of lifetimes.
    bool standingClock = false;
    // A data folder whose files the harness copies into its own before it starts on them, as a
    // service starts again on the folder an earlier one left (its database checkpointed first).
    QString copyFrom;
};

class ServiceHarness {
public:
    explicit ServiceHarness(ServiceHarnessOptions options = {}) {
        if (options.standingClock) useClock_.emplace(clock_);
        if (!options.copyFrom.isEmpty() && dir_.isValid()) {
            const QDir from(options.copyFrom);
            for (const QString& name : from.entryList(QDir::Files))
                if (!name.endsWith(QLatin1String("-shm")))
                    QFile::copy(from.filePath(name), dir_.filePath(name));
        }
        if (!dir_.isValid() || !db_.open(dir_.path(), &error_)) {
            if (error_.isEmpty()) error_ = QStringLiteral("no temporary folder");
            return;
        }
        tokens_.emplace(db_);
        sms_.emplace(db_, options.abuseLimits);
        attempts_.emplace(options.abuseLimits);
        heavy_.emplace(1);
        context_.emplace(
            ServiceContext{db_, *tokens_, *sms_, *heavy_, *attempts_, dir_.path(), kMaxUploadBytes, false});
        jobs_.emplace(db_, 8);
        context_->jobs = &*jobs_;
        routes_.emplace(*tokens_);
        registerModules(*routes_, *context_);
    }
    ~ServiceHarness() {
        routes_.reset();
        jobs_.reset();
        db_.releaseThisThread();
    }
    ServiceHarness(const ServiceHarness&) = delete;
    ServiceHarness& operator=(const ServiceHarness&) = delete;

    bool isOpen() const { return routes_.has_value(); }
    QString error() const { return error_; }
    Database& db() { return db_; }
    QString dataDir() const { return dir_.path(); }
    ServiceContext& context() { return *context_; }
    const Routes& routes() const { return *routes_; }
    // Moves only with ServiceHarnessOptions::standingClock.
    FakeClock& clock() { return clock_; }

    struct User {
        qint64 id = 0;
        QString phone;
        QString token;
    };
    // A user written straight to the database, with the two system ledgers and a live access
    // token: quicker than signIn where the registration itself is not under test.
    User addUser(const QString& phone) {
        const qint64 id = users::create(db_, {phone, StoredPassword{QStringLiteral("00"), QStringLiteral("00"), 1},
                                              QStringLiteral("adult"), false});
        ledgers::createSystemLedgers(db_, id);
        return {id, phone, tokens_->issue(id).accessToken};
    }
    // The user's business ledger, with full double-entry books turned on.
    // Registers the books of `ledger` through "profile/save", as the set-up does: enabled, of
    // `type` ("FULL", "SIMPLE" or "BASIC"), from January 2026.
    ServiceReply registerBooks(const User& user, qint64 ledger, const char* type) {
        return post(QStringLiteral("/mosstally/api/acct/profile/save"),
                    Json{{"phone", user.phone.toStdString()},
                         {"ledger_id", ledger},
                         {"enabled", true},
                         {"book_type", type},
                         {"registered_capital", 1000.0},
                         {"monthly_sales", 100.0},
                         {"filed", false},
                         {"filed_at", ""},
                         {"basic_forms", Json::array()},
                         {"start_year", 2026},
                         {"start_month", 1}},
                    user.token);
    }
    qint64 businessLedgerWithFullBooks(const User& user) {
        const qint64 ledger = *ledgers::ownIdByName(db_, user.id, ledgers::kBusiness);
        db_.run(QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type) VALUES (?, 'FULL')"), {ledger});
        return ledger;
    }

    // One request as the HTTP layer hands it over; `path` may carry a query after "?". A non-empty
    // token goes as "Bearer".
    ServiceReply request(const QByteArray& method, const QString& path, const QByteArray& body,
                         const QString& token = QString(),
                         const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        HttpHead head = headFor(method, path, token, headers);
        const Routes::Match match = routes_->match(head.method, head.path);
        return seen(routes_->dispatch(match, head, body));
    }
    // A multipart request of a form route, its body as the HTTP layer would have read it: text
    // fields, and files given by path (copied into the route's folder first, as the upload would
    // have streamed them).
    ServiceReply form(const QString& path, const QList<std::pair<QString, QString>>& fields,
                      const QList<std::pair<QString, QString>>& files, const QString& token = QString(),
                      const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        HttpHead head = headFor("POST", path, token, headers);
        const Routes::Match match = routes_->match(head.method, head.path);
        const Reply reply = routes_->dispatchForm(match, head, [&](const FormOptions& options) {
            FormBody body;
            for (const auto& [name, value] : fields) body.fields.append({name, value});
            int n = 0;
            for (const auto& [name, source] : files) {
                FormFile file;
                file.field = name;
                file.fileName = QFileInfo(source).fileName();
                file.path = QDir(options.folder).filePath(QStringLiteral("incoming-%1.part").arg(++n));
                QFile::remove(file.path);
                QFile::copy(source, file.path);
                file.size = QFileInfo(file.path).size();
                if (options.maxFileBytes > 0 && file.size > options.maxFileBytes) {
                    QFile::remove(file.path);
                    file.path.clear();
                    file.tooLarge = true;
                }
                body.files.append(file);
            }
            return body;
        });
        return seen(reply);
    }

private:
    HttpHead headFor(const QByteArray& method, const QString& path, const QString& token,
                     const QList<std::pair<QByteArray, QByteArray>>& headers) const {
        HttpHead head;
        head.method = method;
        const qsizetype mark = path.indexOf(u'?');
        head.path = QUrl::fromPercentEncoding(path.left(mark < 0 ? path.size() : mark).toUtf8());
        if (mark >= 0) head.query = path.mid(mark + 1).toUtf8();
        head.clientAddress = QStringLiteral("127.0.0.1");
        head.serverPort = 8443;
        if (method == "POST") head.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
        if (!token.isEmpty()) head.headers.emplaceBack("Authorization", "Bearer " + token.toUtf8());
        for (const auto& header : headers) head.headers.append(header);
        return head;
    }
    static ServiceReply seen(const Reply& reply) {
        ServiceReply seen;
        if (reply.file) {
            // A file answer: its bytes and content type, as the wire would carry them.
            QFile file(reply.file->path);
            if (!file.open(QIODevice::ReadOnly)) return seen;
            seen.status = 200;
            seen.contentType = reply.file->contentType;
            seen.raw = file.readAll();
            return seen;
        }
        seen.status = reply.httpStatus;
        seen.contentType = "application/json; charset=utf-8";
        if (!reply.stream) {
            seen.raw = envelopeBytes(reply);
        } else {
            // A streamed list as its rows come; one that fails half-way is cut (no status, no body).
            try {
                writeStreamedEnvelope(reply, [&seen](QByteArrayView bytes) {
                    seen.raw.append(bytes);
                    return true;
                });
            } catch (const std::exception&) {
                seen.status = 0;
            }
        }
        seen.body = json::parse(seen.raw).value_or(Json());
        return seen;
    }

public:
    ServiceReply get(const QString& path, const QString& token = QString()) {
        return request("GET", path, QByteArray(), token);
    }
    ServiceReply post(const QString& path, const Json& body, const QString& token = QString()) {
        return request("POST", path, json::dumpBytes(body), token);
    }
    ServiceReply postRaw(const QString& path, const QByteArray& body, const QString& token = QString()) {
        return request("POST", path, body, token);
    }

    // The newest code "sent" to the phone for the purpose, empty when none.
    QString lastCode(const QString& phone, const QString& purpose) {
        return db_
            .value(
                QStringLiteral("SELECT code FROM sms_outbox WHERE phone = ? AND purpose = ? ORDER BY id DESC "
                               "LIMIT 1"),
                {phone, purpose})
            .toString();
    }
    // Registers `phone` through the service's own routes (a registration code from the outbox) and
    // signs it in with the tests' password; its access token, "" when a step failed.
    QString signIn(const QString& phone) {
        const QString password = hashPasswordForApi(ServiceTestBed::kPassword);
        Json body = Json::object();
        body["phone"] = json::str(phone);
        if (post(QStringLiteral("/mosstally/api/send_code/register"), body).code() != 1000) return {};
        body["password"] = json::str(password);
        body["code"] = json::str(lastCode(phone, QStringLiteral("register")));
        body["agree"] = true;
        body["age_group"] = "adult";
        if (post(QStringLiteral("/mosstally/api/register"), body).code() != 1000) return {};
        Json credentials = Json::object();
        credentials["phone"] = json::str(phone);
        credentials["password"] = json::str(password);
        return json::text(post(QStringLiteral("/mosstally/api/login"), credentials).body, "access_token");
    }

private:
    static constexpr qint64 kMaxUploadBytes = 52428800;

    // First, so the clock stands until everything else is gone.
    FakeClock clock_;
    std::optional<ScopedOverride<Clock>> useClock_;
    QTemporaryDir dir_;
    Database db_;
    QString error_;
    std::optional<Tokens> tokens_;
    std::optional<SmsCodes> sms_;
    std::optional<AttemptLimits> attempts_;
    std::optional<HeavyWork> heavy_;
    std::optional<ServiceContext> context_;
    std::optional<JobRunner> jobs_;
    std::optional<Routes> routes_;
};
