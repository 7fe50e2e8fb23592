#include "service/recognition/text_recognizer.h"
#include "support/test_registry.h"

#include <QTest>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A recognizer whose reading of a picture named "held…" waits until the test lets that picture
// go; every reading notes the picture it began.
class HeldReadings {
public:
    TextRecognizer::Reader reader() {
        return [this](const QString& path, PictureLayout, const ReadingBudget& budget) {
            std::unique_lock lock(mutex_);
            begun_ << path;
            budgets_ << budget.cpuMs;
            changed_.notify_all();
            if (path.startsWith(u"held"_s))
                changed_.wait(lock, [this, path] { return all_ || released_.contains(path); });
            return PictureText{};
        };
    }
    void waitUntilBegun(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return begun_.size() >= count; });
    }
    // Lets one held picture go, or every one.
    void release(const QString& path = QString()) {
        std::lock_guard lock(mutex_);
        if (path.isEmpty())
            all_ = true;
        else
            released_ << path;
        changed_.notify_all();
    }
    QStringList begun() {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    // The CPU budget each reading was given, in the order they began.
    QList<int> budgets() {
        std::lock_guard lock(mutex_);
        return budgets_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList begun_;
    QList<int> budgets_;
    QStringList released_;
    bool all_ = false;
};

constexpr qint64 kUserA = 1;
constexpr qint64 kUserB = 2;
constexpr qint64 kUserC = 3;

}  // namespace

// Picture readings take turns between users: one user's queue never holds another user's reading
// back for more than the readings already running.
class TestReadingTurns : public QObject {
    Q_OBJECT

private slots:
    // User A's batch is being read (one picture held on each thread, the rest queued) when user B
    // sends one picture: B's is read next, before the rest of A's.
    void anotherUsersPictureIsReadNext_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }
    void anotherUsersPictureIsReadNext() {
        QFETCH(int, threads);
        HeldReadings held;
        std::vector<std::future<PictureText>> reads;
        QString next;
        {
            TextRecognizer recognizer(threads, held.reader());
            const auto read = [&](qint64 user, const QString& path) {
                reads.push_back(std::async(std::launch::async, [&recognizer, user, path] {
                    return recognizer.recognize(user, path);
                }));
            };
            for (int i = 1; i <= threads; ++i) read(kUserA, u"held-a%1"_s.arg(i));
            held.waitUntilBegun(threads);
            for (int i = threads + 1; i <= threads + 3; ++i) {
                read(kUserA, u"a%1"_s.arg(i));
                recognizer.waitUntilQueued(i - threads);
            }
            read(kUserB, u"b1"_s);
            recognizer.waitUntilQueued(4);
            // The first thread to come free takes B's picture.
            held.release(u"held-a1"_s);
            held.waitUntilBegun(threads + 1);
            next = held.begun().at(threads);
            held.release();
            for (std::future<PictureText>& r : reads) r.get();
        }
        QCOMPARE(next, u"b1"_s);
        QCOMPARE(held.begun().size(), threads + 4);
        // A's own pictures keep their order (one thread reads them one after another).
        if (threads == 1)
            QCOMPARE(held.begun(), QStringList({u"held-a1"_s, u"b1"_s, u"a2"_s, u"a3"_s, u"a4"_s}));
    }

    // Users with queues of their own are served in turn, each next after the one served longest ago,
    // each reading with its whole budget.
    void queuedUsersAreServedRoundRobin() {
        HeldReadings held;
        std::vector<std::future<PictureText>> reads;
        {
            TextRecognizer recognizer(1, held.reader());
            const auto read = [&](qint64 user, const QString& path) {
                reads.push_back(std::async(std::launch::async, [&recognizer, user, path] {
                    return recognizer.recognize(user, path);
                }));
            };
            read(kUserC, u"held-c0"_s);
            held.waitUntilBegun(1);
            int queued = 0;
            for (const auto& [user, path] : {std::pair{kUserA, u"a1"_s},
                                             {kUserA, u"a2"_s},
                                             {kUserA, u"a3"_s},
                                             {kUserB, u"b1"_s},
                                             {kUserB, u"b2"_s},
                                             {kUserC, u"c1"_s}}) {
                read(user, path);
                recognizer.waitUntilQueued(++queued);
            }
            held.release();
            for (std::future<PictureText>& r : reads) r.get();
        }
        QCOMPARE(held.begun(),
                 QStringList({u"held-c0"_s, u"a1"_s, u"b1"_s, u"c1"_s, u"a2"_s, u"b2"_s, u"a3"_s}));
        // Each was read with the whole budget, however long it waited behind the others: its time
        // in the queue is not its reading's.
        QCOMPARE(held.budgets(), QList<int>(7, TextRecognizer::kCpuBudgetMs));
    }
};

MOSS_TEST(TestReadingTurns, unit)
#include "test_reading_turns.moc"
