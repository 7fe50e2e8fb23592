#include "support/test_registry.h"
#include "ui/kit/load_state_stack.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The four bodies of a loading screen, one at a time.
class TestLoadStateStack : public QObject {
    Q_OBJECT

private slots:
    void showsOneStateAtATime() {
        auto* content = new QLabel(QStringLiteral("内容"));
        LoadStateStack stack(content, {.failedIcon = QStringLiteral("error_outline"),
                                       .emptyText = QStringLiteral("暂无记录"),
                                       .failedKey = QStringLiteral("failedText"),
                                       .retryKey = QStringLiteral("retry"),
                                       .emptyKey = QStringLiteral("emptyText")});
        stack.resize(320, 480);
        stack.show();
        QCOMPARE(stack.state(), LoadStateStack::State::loading);

        stack.showFor(false, QStringLiteral("网络连接失败，请检查网络状态"), true);
        QCOMPARE(stack.state(), LoadStateStack::State::failed);
        auto* failed = stack.findChild<QLabel*>(QStringLiteral("failedText"));
        QCOMPARE(failed->text(), QStringLiteral("网络连接失败，请检查网络状态"));
        QVERIFY(failed->isVisible());
        QVERIFY(!content->isVisible());

        QSignalSpy retried(&stack, &LoadStateStack::retryRequested);
        stack.findChild<QPushButton*>(QStringLiteral("retry"))->click();
        QCOMPARE(retried.size(), 1);

        stack.showFor(false, QString(), false);
        QCOMPARE(stack.state(), LoadStateStack::State::empty);
        QCOMPARE(stack.findChild<QLabel*>(QStringLiteral("emptyText"))->text(), QStringLiteral("暂无记录"));
        stack.showEmpty(QStringLiteral("没有符合筛选条件的记录"));
        QCOMPARE(stack.emptyLabel()->text(), QStringLiteral("没有符合筛选条件的记录"));

        stack.showFor(false, QString(), true);
        QCOMPARE(stack.state(), LoadStateStack::State::content);
        QVERIFY(content->isVisible());
        // Loading wins over everything.
        stack.showFor(true, QStringLiteral("x"), true);
        QCOMPARE(stack.state(), LoadStateStack::State::loading);
    }

    void withoutRetryTextThereIsNoButton() {
        LoadStateStack stack(new QWidget(), {.retryText = QString()});
        QVERIFY(!stack.retryButton());
        QVERIFY(!stack.findChild<QPushButton*>());
    }
};

MOSS_GUI_TEST(TestLoadStateStack, ui)
#include "test_load_state_stack.moc"
