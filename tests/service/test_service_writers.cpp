#include "service/core/database.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Writers of one process queue on the service's writer lock, so they never wait on each other inside
// SQLite. The connections get only a moment of busy time, far below the service's: enough for SQLite's
// own housekeeping (a connection checking the log's index holds the file's write lock for an instant),
// while writers meeting each other there under this load would run out of it.
class TestServiceWriters : public QObject {
    Q_OBJECT

private slots:
    void concurrentSavesAreNeitherLostNorDoubled() {
        TestEnvironment environment;
        QTemporaryDir dir;
        QString error;
        Database db(250);
        QVERIFY2(db.open(dir.path(), &error), qPrintable(error));
        db.run(QStringLiteral("CREATE TABLE probe_counter (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)"));
        db.run(QStringLiteral("INSERT INTO probe_counter (id, n) VALUES (1, 0)"));
        db.run(
            QStringLiteral("CREATE TABLE probe_saves (writer INTEGER NOT NULL, step INTEGER NOT NULL, "
                           "UNIQUE (writer, step))"));

        constexpr int kWriters = 24;
        constexpr int kSteps = 40;
        std::atomic<int> failures{0};
        std::atomic<bool> writing{true};
        QStringList errors;
        std::mutex errorsLock;
        const auto fail = [&](const char* what) {
            ++failures;
            const std::lock_guard<std::mutex> lock(errorsLock);
            if (errors.size() < 5) errors.append(QString::fromUtf8(what));
        };

        std::vector<std::thread> threads;
        for (int writer = 0; writer < kWriters; ++writer) {
            threads.emplace_back([&, writer] {
                for (int step = 0; step < kSteps; ++step) {
                    try {
                        if (step % 4 == 3) {
                            // A lone statement writes as a transaction does.
                            db.run(QStringLiteral("INSERT INTO probe_saves (writer, step) VALUES (?, ?)"),
                                   {writer, step});
                            continue;
                        }
                        // Read, then write what was read: lost updates show in the counter.
                        Database::Transaction transaction(db);
                        const int n =
                            db.value(QStringLiteral("SELECT n FROM probe_counter WHERE id = 1")).toInt();
                        db.run(QStringLiteral("UPDATE probe_counter SET n = ? WHERE id = 1"), {n + 1});
                        db.run(QStringLiteral("INSERT INTO probe_saves (writer, step) VALUES (?, ?)"),
                               {writer, step});
                        transaction.commit();
                    } catch (const DatabaseError& e) {
                        fail(e.what());
                    }
                }
                db.releaseThisThread();
            });
        }
        // Readers go on beside the writers and take no part in their queue.
        std::vector<std::thread> readers;
        for (int reader = 0; reader < 2; ++reader) {
            readers.emplace_back([&] {
                while (writing) {
                    try {
                        db.value(QStringLiteral("SELECT COUNT(*) FROM probe_saves"));
                    } catch (const DatabaseError& e) {
                        fail(e.what());
                    }
                }
                db.releaseThisThread();
            });
        }
        for (std::thread& thread : threads) thread.join();
        writing = false;
        for (std::thread& thread : readers) thread.join();

        QVERIFY2(failures == 0, qPrintable(errors.join(u'\n')));
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM probe_saves")).toInt(), kWriters * kSteps);
        QCOMPARE(db.value(QStringLiteral("SELECT n FROM probe_counter")).toInt(), kWriters * kSteps * 3 / 4);
    }
};

MOSS_TEST(TestServiceWriters, unit)
#include "test_service_writers.moc"
