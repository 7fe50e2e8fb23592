#include "base/app_error.h"
#include "base/spawn.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/manual_ticker.h"
#include "support/test_registry.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>

namespace {

// Resolves with `value` when the ticker ticks, or throws when `fail`.
QCoro::Task<int> answerOnTick(ManualTicker* ticker, int value, bool fail) {
    co_await qCoro(ticker, &Ticker::ticked);
    if (fail) throw NetworkError(QStringLiteral("连接断开"));
    co_return value;
}

// A page's work: waits through the guard, then records what it saw.
QCoro::Task<> pageWork(QWidget* pageWidget, ManualTicker* ticker, bool fail, QStringList* seen) {
    const PageGuard page = guardPage(pageWidget);
    try {
        const int value = co_await page(answerOnTick(ticker, 7, fail));
        seen->append(QStringLiteral("value %1").arg(value));
    } catch (const std::exception& e) {
        seen->append(QStringLiteral("error ") + errorText(e));
    }
}

}  // namespace

// The guard resumes a page's coroutine only while the page exists and is on a navigator's stack.
// A covered page still is ("shown" for its own work); a live page that is not on a stack is not.
class TestPageGuard : public QObject {
    Q_OBJECT

private slots:
    void resumesOnlyWhileOnTheStack_data() {
        QTest::addColumn<QString>("fate");  // what happens to the page while its request is out
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QStringList>("seen");
        QTest::newRow("stays on top") << "top" << false << QStringList{"value 7"};
        QTest::newRow("covered by another page") << "covered" << false << QStringList{"value 7"};
        QTest::newRow("failure reaches a covered page") << "covered" << true << QStringList{"error 连接断开"};
        QTest::newRow("popped and deleted") << "popped" << false << QStringList{};
        QTest::newRow("failure after the page went") << "popped" << true << QStringList{};
        QTest::newRow("alive but on no stack") << "standalone" << false << QStringList{};
        QTest::newRow("hosted inside a page on the stack") << "hosted" << false << QStringList{"value 7"};
        QTest::newRow("hosted inside a page that was popped") << "hostPopped" << false << QStringList{};
    }
    void resumesOnlyWhileOnTheStack() {
        QFETCH(QString, fate);
        QFETCH(bool, fail);
        QFETCH(QStringList, seen);
        LogCapture log;
        Navigator navigator;
        navigator.replaceAll(new QLabel(QStringLiteral("root")));
        // A page that is not on a stack is a live widget all the same.
        QLabel standalone(QStringLiteral("standalone"));
        QLabel* page = &standalone;
        std::optional<QCoro::Task<QVariant>> pushed;
        if (fate == u"hosted" || fate == u"hostPopped") {
            // A tab: the widget is not itself on the stack, the page that holds it is.
            auto* host = new QWidget();
            page = new QLabel(QStringLiteral("tab"), host);
            pushed.emplace(navigator.push(host));
        } else if (fate != u"standalone") {
            page = new QLabel(QStringLiteral("page"));
            pushed.emplace(navigator.push(page));
        }
        ManualTicker ticker;
        ticker.start(std::chrono::milliseconds(1));

        QStringList recorded;
        spawn(pageWork(page, &ticker, fail, &recorded), QStringLiteral("测试页"));
        QPointer<QLabel> alive(page);
        if (fate == u"covered") {
            QCoro::Task<QVariant> cover = navigator.push(new QLabel(QStringLiteral("cover")));
            Q_UNUSED(cover);
        } else if (fate == u"popped" || fate == u"hostPopped") {
            navigator.pop();
            QTRY_VERIFY(!alive);
        }
        ticker.fire();
        QTRY_COMPARE(recorded, seen);
        QCoreApplication::processEvents();
        QCOMPARE(recorded, seen);
        // A page that went ends its work quietly: nothing is logged as a failure.
        QCOMPARE(log.linesContaining(QStringLiteral("可选操作失败")).size(), 0);
    }
};

MOSS_GUI_TEST(TestPageGuard, ui)
#include "test_page_guard.moc"
