#include "base/result_codes.h"
#include "job_gate.h"
#include "service/acct/acct_api.h"
#include "service/acct/store/archive_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <future>

// Long work of the books (printed reports, archive packages, backups, handover receipts) is done
// within its request under a share of its user: no request thread waits on the job runner, a user
// past their share is told they are busy at once, and the others are served meanwhile.
class TestAcctJobShares : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;

    struct Owner {
        ServiceHarness::User user;
        qint64 ledger = 0;
    };

    Database& db() { return service_->db(); }
    JobRunner& jobs() { return *service_->context().jobs; }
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
    static Json reportExport() {
        return Json{{"year", 2026},
                    {"month", 3},
                    {"entity_name", "青禾小店"},
                    {"address", "幸福路 1 号"},
                    {"open_year", "2019"},
                    {"report_types", Json::array({"BALANCE_SHEET"})},
                    {"signature_slots", Json::array({"业主"})}};
    }
    static Json handover(qint64 record) {
        return Json{{"handover_date", "2026-12-14"},
                    {"handover_person", "张三"},
                    {"receiver", "李四"},
                    {"supervisor", "王五"},
                    {"archive_ids", Json::array({record})}};
    }
    qint64 archiveRecord(const Owner& owner) {
        accounting::store::ArchiveRecordRow row;
        row.year = 2025;
        row.kind = QStringLiteral("BOOK");
        row.title = QStringLiteral("2025 年会计账簿");
        row.keepUntil = QStringLiteral("2055-12-31");
        row.createdAt = QStringLiteral("2026-01-05 10:00:00");
        return accounting::store::upsertArchiveRecord(db(), owner.ledger, row);
    }
    static bool linked(const Json& data) {
        return json::text(data, "download_url").startsWith(u"/mosstally/api/acct/download/");
    }
    static void verifyBusy(const ServiceReply& reply) {
        QCOMPARE(reply.status, 429);
        QCOMPARE(reply.code(), codes::kServiceUnavailable);
        QCOMPARE(json::text(reply.body, "message"), JobRunner::kUserBusyMessage);
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // With the runner's worker held by another user's job, every route of long work still answers
    // with its finished file: none hands its work to the runner and waits for it.
    void longWorkAnswersWhileTheRunnerIsHeld() {
        const Owner owner = this->owner(QStringLiteral("13800000001"));
        const qint64 bystander = service_->addUser(QStringLiteral("13800000009")).id;
        const qint64 record = archiveRecord(owner);
        JobGate gate;
        QVERIFY(jobs().submit(bystander, QStringLiteral("archive_export"), gate.job()));
        gate.waitUntilHeld();

        const ServiceReply backup = post(owner, "backup", Json{{"scope", "ALL"}});
        QCOMPARE(backup.code(), codes::kOk);
        QCOMPARE(post(owner, "restore", Json{{"backup_id", backup.data()["id"]}}).code(), codes::kOk);
        const ServiceReply archive = post(owner, "archive/export", Json{{"year", 2026}});
        QCOMPARE(archive.code(), codes::kOk);
        QCOMPARE(archive.data()["items"].size(), size_t(4));
        for (const Json& item : archive.data()["items"]) QVERIFY(linked(item));
        const ServiceReply report = post(owner, "report/export", reportExport());
        QCOMPARE(report.code(), codes::kOk);
        QVERIFY(linked(report.data()));
        const ServiceReply handedOver = post(owner, "archive/handover", handover(record));
        QCOMPARE(handedOver.code(), codes::kOk);
        QVERIFY(linked(handedOver.data()));
        const qint64 handoverId = db().value(QStringLiteral("SELECT id FROM acct_handovers")).toLongLong();
        const ServiceReply receipt =
            post(owner, "archive/handover/receipt", Json{{"handover_id", handoverId}});
        QCOMPARE(receipt.code(), codes::kOk);
        QVERIFY(linked(receipt.data()));
        // Nothing of theirs went to the runner, and their shares came back with each reply.
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE user_id = ?"), {owner.user.id})
                     .toInt(),
                 0);
        QVERIFY(jobs().claim(owner.user.id) && jobs().claim(owner.user.id));
    }

    // One user has two long works under way (their share) and floods archive exports: each is told
    // at once that they are busy, while another user's backup and report export go through; with a
    // share back, the flooder's export goes through too.
    void oneUsersFloodLeavesAnotherUserServed() {
        const Owner flooder = owner(QStringLiteral("13800000001"));
        const Owner other = owner(QStringLiteral("13800000002"));
        const qint64 record = archiveRecord(flooder);
        std::optional<JobRunner::Share> first = std::move(jobs().claim(flooder.user.id).share);
        std::optional<JobRunner::Share> second = std::move(jobs().claim(flooder.user.id).share);
        QVERIFY(first && second);

        std::vector<std::future<ServiceReply>> flood;
        for (int i = 0; i < 40; ++i)
            flood.push_back(postAside(flooder, "archive/export", Json{{"year", 2026}}));
        for (std::future<ServiceReply>& reply : flood) verifyBusy(reply.get());
        verifyBusy(post(flooder, "report/export", reportExport()));
        verifyBusy(post(flooder, "backup", Json{{"scope", "ALL"}}));
        // A handover past the share stands, without its receipt for now.
        const ServiceReply handedOver = post(flooder, "archive/handover", handover(record));
        QCOMPARE(handedOver.code(), codes::kOk);
        QCOMPARE(json::text(handedOver.data(), "download_url"), QString());

        const ServiceReply backedUp = post(other, "backup", Json{{"scope", "ALL"}});
        QCOMPARE(backedUp.code(), codes::kOk);
        const ServiceReply exported = post(other, "report/export", reportExport());
        QCOMPARE(exported.code(), codes::kOk);
        QVERIFY(linked(exported.data()));

        first.reset();
        const ServiceReply archive = post(flooder, "archive/export", Json{{"year", 2026}});
        QCOMPARE(archive.code(), codes::kOk);
        QVERIFY(linked(archive.data()["items"][0]));
    }
};

MOSS_TEST(TestAcctJobShares, unit)
#include "test_acct_job_shares.moc"
