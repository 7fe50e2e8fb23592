#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTest>
#include <optional>

// Guards against a compiler that destroys aggregate temporaries of a co_await expression twice
// (GCC 12 does): option structs passed as `{.field = value}` are everywhere in this code base.
namespace {

int destructions = 0;

struct Options {
    std::optional<bool> flag;
    QString text = QStringLiteral("default");
    struct Counter {
        ~Counter() { ++destructions; }
    } counter;
};

// A reference on purpose (coroutine-param-ok): the temporary is what is being counted.
QCoro::Task<QString> describe(const Options& options) {
    co_return options.text + (options.flag.value_or(false) ? QStringLiteral("+") : QStringLiteral("-"));
}

QCoro::Task<QString> caller() {
    const QString a = co_await describe({.flag = true});
    const QString b = co_await describe(Options{.text = QStringLiteral("x")});
    co_return a + b;
}

}  // namespace

class TestCoroutineTemporaries : public QObject {
    Q_OBJECT
private slots:
    void aggregateArgumentsAreDestroyedOnce() {
        destructions = 0;
        QCOMPARE(awaitTask(caller()), QStringLiteral("default+x-"));
        QCOMPARE(destructions, 2);
    }
};

MOSS_TEST(TestCoroutineTemporaries, unit)
#include "test_coroutine_temporaries.moc"
