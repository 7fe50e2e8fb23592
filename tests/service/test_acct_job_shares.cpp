#include "base/result_codes.h"
#include "job_gate.h"
#include "service/acct/acct_api.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <algorithm>
#include <future>

// Long work of the books under one user's flood: the flooding user is told they are busy beyond
// their share, while another user's backup and report export go through the same job runner.
class TestAcctJobShares : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;

    struct Owner {
        ServiceHarness::User user;
        qint64 ledger = 0;
    };

    Database& db() { return service_->db(); }
    Owner owner(const QString& phone) {
        Owner owner{service_->addUser(phone), 0};
        owner.ledger = *ledgers::ownIdByName(db(), owner.user.id, ledgers::kBusiness);
        db().run(
            QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, start_year, start_month) VALUES "
                           "(?, 'FULL', 2026, 1)"),
            {owner.ledger});
        acct_api::ensureChart(db(), owner.ledger, *acct_api::booksOf(db(), owner.ledger));
        return owner;
    }
    ServiceReply post(const Owner& owner, const char* path, Json body) {
        body["phone"] = owner.user.phone.toStdString();
        body["ledger_id"] = owner.ledger;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              owner.user.token);
    }
    // The request on a thread of its own, as a worker of the HTTP server would run it.
    std::future<ServiceReply> postAside(const Owner& owner, const char* path, Json body) {
        return std::async(std::launch::async, [this, owner, path, body] {
            ServiceReply reply = post(owner, path, body);
            db().releaseThisThread();
            return reply;
        });
    }
    static bool ready(const std::future<ServiceReply>& reply) {
        return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    int jobsOf(const Owner& owner, const char* state) {
        return db()
            .value(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE user_id = ? AND state = ?"),
                   {owner.user.id, QString::fromLatin1(state)})
            .toInt();
    }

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

    void oneUsersFloodLeavesAnotherUserServed() {
        const Owner flooder = owner(QStringLiteral("13800000001"));
        const Owner other = owner(QStringLiteral("13800000002"));

        // Declared before the gate, so that a failure opens the gate before it waits for them.
        std::vector<std::future<ServiceReply>> flood;
        std::future<ServiceReply> backup;
        // The flooder's first job holds the worker until the test lets it go.
        JobGate gate;
        QVERIFY(
            service_->context().jobs->submit(flooder.user.id, QStringLiteral("archive_export"), gate.job()));
        gate.waitUntilHeld();

        // Forty archive exports at once: one more fits the flooder's share and waits its turn; the
        // rest are answered at once.
        for (int i = 0; i < 40; ++i)
            flood.push_back(postAside(flooder, "archive/export", Json{{"year", 2026}}));
        QTRY_COMPARE_WITH_TIMEOUT(int(std::count_if(flood.begin(), flood.end(), ready)), 39, 30000);
        for (std::future<ServiceReply>& reply : flood) {
            if (!ready(reply)) continue;
            const ServiceReply busy = reply.get();
            QCOMPARE(busy.status, 429);
            QCOMPARE(busy.code(), codes::kServiceUnavailable);
            QCOMPARE(json::text(busy.body, "message"), JobRunner::kUserBusyMessage);
        }
        QCOMPARE(jobsOf(flooder, "queued"), 1);

        // The other user's backup queues behind the held job, then both of their requests succeed.
        backup = postAside(other, "backup", Json{{"scope", "ALL"}});
        QTRY_COMPARE_WITH_TIMEOUT(jobsOf(other, "queued"), 1, 30000);
        gate.open();
        const ServiceReply backedUp = backup.get();
        QCOMPARE(backedUp.code(), codes::kOk);
        const ServiceReply exported = post(other, "report/export",
                                           Json{{"year", 2026},
                                                {"month", 3},
                                                {"entity_name", "青禾小店"},
                                                {"address", "幸福路 1 号"},
                                                {"open_year", "2019"},
                                                {"report_types", Json::array({"BALANCE_SHEET"})},
                                                {"signature_slots", Json::array({"业主"})}});
        QCOMPARE(exported.code(), codes::kOk);
        QVERIFY(json::text(exported.data(), "download_url").startsWith(u"/mosstally/api/acct/download/"));
        for (std::future<ServiceReply>& reply : flood) {
            if (reply.valid()) QCOMPARE(reply.get().code(), codes::kOk);
        }
    }
};

MOSS_TEST(TestAcctJobShares, unit)
#include "test_acct_job_shares.moc"
