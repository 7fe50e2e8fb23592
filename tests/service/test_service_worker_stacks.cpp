/*
 * Serves one probe route from a real server, fetches it over loopback and checks the stack figure
 * that the handler put in its reply. The server uses the service's tokens and database, so init()
 * opens the service first, and cleanup() drops it before the environment it was opened in.
 */
#include "service/server/http_server.h"
#include "service/server/routes.h"
#include "service_harness.h"
#include "support/finished_reply.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <pthread.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Route handlers run on CivetWeb's worker threads with room to spare on the stack: measured from
// inside a handler, through the real HTTP server.
class TestServiceWorkerStacks : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace();
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void aHandlerHasHalfAMebibyteToSpare() {
        Routes routes(service_->context().tokens);
        // The bytes of stack below the handler's own frame, down to the end of its thread's stack.
        routes.get(QStringLiteral("/test/stack"), Access::open, [](Request&) {
            pthread_attr_t attributes;
            void* lowest = nullptr;
            size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &attributes) != 0) refuse(codes::kServiceUnavailable, 500);
            pthread_attr_getstack(&attributes, &lowest, &size);
            pthread_attr_destroy(&attributes);
            // The address of this local marks how deep the stack is now. Stacks grow downwards
            // here, so its distance from the lowest address is what is left: 600000 bytes above it
            // gives a spare of 600000.
            const char here = 0;
            Json data = Json::object();
            data["spare"] = qint64(&here - static_cast<const char*>(lowest));
            return Reply::ok(std::move(data));
        });
        HttpLimits limits;
        limits.workerThreads = 4;
        HttpServer server(routes, limits, [this] { service_->db().releaseThisThread(); });
        QString error;
        // Port 0 lets the system pick a free port, which server.port() then gives for the URL.
        QVERIFY2(server.start(0, std::nullopt, &error), qPrintable(error));

        QNetworkAccessManager manager;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/test/stack").arg(server.port()));
        const Json body = json::parse(finishedGet(manager, QNetworkRequest(url))->readAll()).value_or(Json());
        server.stop();
        // A body that didn't parse or lacks the number counts as 0, so it fails the check below
        // instead of passing unmeasured.
        const qint64 spare = json::integerOr(json::member(body, "data"), "spare", 0);
        QVERIFY2(spare >= 512 * 1024, qPrintable(QString::number(spare)));
    }
};

MOSS_TEST(TestServiceWorkerStacks, unit)
#include "test_service_worker_stacks.moc"
