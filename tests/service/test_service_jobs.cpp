#include "job_gate.h"
#include "service/server/jobs.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>
#include <future>

// The job runner: jobs run one after another off the caller's thread, each with its status row;
// the queue is bounded; a failure is kept as the row's error.
class TestServiceJobs : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    qint64 user_ = 0;

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001")).id;
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void jobsRunInOrderOffTheCallersThreadAndKeepTheirStatus() {
        JobRunner runner(service_->db(), 4);
        // The first job holds the worker until the test releases it.
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::promise<void> started;
        QList<int> order;
        std::thread::id workerThread;
        const auto first = runner.submit(user_, QStringLiteral("archive_package"), [&](Database&) {
            workerThread = std::this_thread::get_id();
            started.set_value();
            gate.wait();
            order << 1;
            return Json{{"file", "a.zip"}};
        });
        const auto second = runner.submit(user_, QStringLiteral("backup"), [&](Database& db) -> Json {
            order << 2;
            db.run(QStringLiteral("SELECT 1"));
            throw std::runtime_error("磁盘已满");
        });
        QVERIFY(first && second);
        started.get_future().wait();
        QCOMPARE(runner.status(*first)->state, JobRunner::kRunning);
        QCOMPARE(runner.status(*second)->state, JobRunner::kQueued);
        QVERIFY(workerThread != std::this_thread::get_id());

        release.set_value();
        runner.drain();
        QCOMPARE(order, (QList<int>{1, 2}));
        const JobRunner::Status done = *runner.status(*first);
        QCOMPARE(done.state, JobRunner::kDone);
        QCOMPARE(done.kind, QStringLiteral("archive_package"));
        QCOMPARE(json::text(done.result, "file"), QStringLiteral("a.zip"));
        const JobRunner::Status failed = *runner.status(*second);
        QCOMPARE(failed.state, JobRunner::kFailed);
        QCOMPARE(failed.error, QStringLiteral("磁盘已满"));
        QVERIFY(!runner.status(*second + 100));
    }

    void aFullQueueRefusesAndAStopFailsWhatWaits() {
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::promise<void> started;
        std::optional<qint64> waiting;
        const qint64 second = service_->addUser(QStringLiteral("13800000002")).id;
        const qint64 third = service_->addUser(QStringLiteral("13800000003")).id;
        {
            JobRunner runner(service_->db(), 2);
            QVERIFY(runner.submit(user_, QStringLiteral("hold"), [&](Database&) {
                started.set_value();
                gate.wait();
                return Json::object();
            }));
            started.get_future().wait();
            waiting = runner.submit(second, QStringLiteral("a"), [](Database&) { return Json::object(); }).id;
            QVERIFY(waiting);
            QVERIFY(runner.submit(third, QStringLiteral("b"), [](Database&) { return Json::object(); }));
            // Two wait: the queue is full, for a user within their share too.
            const JobRunner::Submission full =
                runner.submit(user_, QStringLiteral("c"), [](Database&) { return Json::object(); });
            QVERIFY(!full && !full.userBusy);
            QCOMPARE(JobRunner::refusal(full).httpStatus, 503);
            release.set_value();
            // Leaving the scope stops the runner: the running job ends, what waits is failed.
        }
        const QVariant state = service_->db().value(QStringLiteral("SELECT state FROM jobs WHERE id = ?"), {*waiting});
        // The held job may have let the worker take "a" before the stop: either it ran or it failed.
        QVERIFY2(state == JobRunner::kDone || state == JobRunner::kFailed, qPrintable(state.toString()));
        QCOMPARE(service_->db().value(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE state IN ('queued', 'running')")).toInt(), 0);
    }

    // One user floods the runner: past two jobs (running or queued) they are told they are busy,
    // while another user still gets in; the worker takes the other user's job before the first
    // user's second one, and a user's share comes back as their jobs end.
    void eachUserHoldsTwoJobsAndTakesTurns() {
        const qint64 other = service_->addUser(QStringLiteral("13800000002")).id;
        std::mutex orderMutex;
        QList<QString> order;
        const auto job = [&](const QString& name) {
            return [&, name](Database&) {
                const std::lock_guard lock(orderMutex);
                order << name;
                return Json::object();
            };
        };
        JobRunner runner(service_->db(), 8);
        // After the runner, so that a failure opens the gate before the runner waits for its job.
        JobGate gate;
        QVERIFY(runner.submit(user_, QStringLiteral("hold"), gate.job(job(QStringLiteral("hold")))));
        gate.waitUntilHeld();
        QVERIFY(runner.submit(user_, QStringLiteral("export"), job(QStringLiteral("own second"))));
        for (int i = 0; i < 5; ++i) {
            const JobRunner::Submission busy =
                runner.submit(user_, QStringLiteral("export"), job(QStringLiteral("flood")));
            QVERIFY(!busy && busy.userBusy);
        }
        const Reply refusal = JobRunner::refusal({std::nullopt, true});
        QCOMPARE(refusal.httpStatus, 429);
        QCOMPARE(refusal.code, 5001);
        QCOMPARE(refusal.message, JobRunner::kUserBusyMessage);
        QVERIFY(runner.submit(other, QStringLiteral("backup"), job(QStringLiteral("other"))));
        QCOMPARE(service_->db()
                     .value(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE user_id = ?"), {user_})
                     .toInt(),
                 2);

        gate.open();
        runner.drain();
        QCOMPARE(order, (QList<QString>{QStringLiteral("hold"), QStringLiteral("other"),
                                        QStringLiteral("own second")}));
        // Their jobs have ended: the first user has their share again.
        QVERIFY(runner.submit(user_, QStringLiteral("export"), job(QStringLiteral("again"))));
        QVERIFY(runner.submit(user_, QStringLiteral("export"), job(QStringLiteral("again"))));
        runner.drain();
    }

    // Work done within a request takes one of its user's shares, at once, even while the worker is
    // held: shares and queued jobs count together, per user and against the capacity, and a share
    // comes back when it goes.
    void sharesWithinRequestsCountAsJobs() {
        const qint64 other = service_->addUser(QStringLiteral("13800000002")).id;
        const qint64 third = service_->addUser(QStringLiteral("13800000003")).id;
        JobRunner runner(service_->db(), 3);
        JobGate gate;
        QVERIFY(runner.submit(third, QStringLiteral("hold"), gate.job()));
        gate.waitUntilHeld();
        QVERIFY(runner.submit(third, QStringLiteral("queued"), [](Database&) { return Json::object(); }));

        std::optional<JobRunner::Share> first = std::move(runner.claim(user_).share);
        QVERIFY(first);
        QVERIFY(runner.submit(user_, QStringLiteral("export"), [](Database&) { return Json::object(); }));
        const JobRunner::Claim busy = runner.claim(user_);
        QVERIFY(!busy && busy.userBusy);
        QCOMPARE(JobRunner::claimRefusal(busy).httpStatus, 429);
        QVERIFY(!runner.submit(user_, QStringLiteral("export"), [](Database&) { return Json::object(); }).id);
        // One share and two queued jobs fill a capacity of three.
        const JobRunner::Claim full = runner.claim(other);
        QVERIFY(!full && !full.userBusy);
        QCOMPARE(JobRunner::claimRefusal(full).httpStatus, 503);

        first.reset();
        QVERIFY(runner.claim(other));
        QVERIFY(runner.claim(user_));
        gate.open();
        runner.drain();
    }

    // Rows a stopped process left queued or running are failed at the next start.
    void leftoversFailAtStart() {
        service_->db().run(QStringLiteral("INSERT INTO jobs (user_id, kind, state, created_at) VALUES (?, 'backup', 'running', '')"),
                           {user_});
        JobRunner::failLeftovers(service_->db());
        QCOMPARE(service_->db().value(QStringLiteral("SELECT state FROM jobs")).toString(), JobRunner::kFailed);
    }
};

MOSS_TEST(TestServiceJobs, unit)
#include "test_service_jobs.moc"
