/*
 * Drives a LoadStateStack through its loading, failed, empty and content states and checks what is
 * visible, which text it carries and which signals come out. The first test steers it mostly
 * through showFor and reads state() back after each call. The second hangs an extra button and an
 * extra line of text on two of the states and compares their positions. Children are looked up by
 * the object names passed in the options, so a key there and its findChild call must stay the
 * same.
 */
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

        // An error text wins over the last argument: it is true here, as in the content case
        // further down, yet the state is failed and the content is hidden.
        stack.showFor(false, QStringLiteral("网络连接失败，请检查网络状态"), true);
        QCOMPARE(stack.state(), LoadStateStack::State::failed);
        auto* failed = stack.findChild<QLabel*>(QStringLiteral("failedText"));
        QCOMPARE(failed->text(), QStringLiteral("网络连接失败，请检查网络状态"));
        QVERIFY(failed->isVisible());
        QVERIFY(!content->isVisible());

        // The spy counts only signals sent after it is built, so it has to come before the click.
        QSignalSpy retried(&stack, &LoadStateStack::retryRequested);
        stack.findChild<QPushButton*>(QStringLiteral("retry"))->click();
        QCOMPARE(retried.size(), 1);

        // With no loading and no error text the last argument decides: false gives the empty
        // state, true gives the content.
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

    void anEmptyActionAndALoadingLineSitUnderTheirStatesText_data() {
        // Qt Test runs the function of the same name once for each row added here.
        QTest::addColumn<bool>("compact");
        QTest::newRow("centred") << false;
        QTest::newRow("compact") << true;
    }
    void anEmptyActionAndALoadingLineSitUnderTheirStatesText() {
        QFETCH(bool, compact);
        auto* content = new QLabel(QStringLiteral("内容"));
        LoadStateStack stack(content, {.compact = compact,
                                       .emptyText = QStringLiteral("暂无排行数据"),
                                       .emptyHint = QStringLiteral("稍后再来看看"),
                                       .emptyHintKey = QStringLiteral("emptyHint")});
        QPushButton* refresh = addEmptyAction(stack, QStringLiteral("刷新"), QStringLiteral("refresh"));
        QLabel* line = addLoadingText(stack, QStringLiteral("正在加载数据…"), QStringLiteral("loadingLine"));
        QCOMPARE(refresh->objectName(), QStringLiteral("refresh"));
        QCOMPARE(line->objectName(), QStringLiteral("loadingLine"));
        stack.resize(320, 480);
        stack.show();
        // Positions mean something only once the layouts have run, so the test waits for the
        // window before it compares geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&stack));

        QVERIFY(line->isVisible());
        QVERIFY(!refresh->isVisible());
        QCOMPARE(line->text(), QStringLiteral("正在加载数据…"));
        QWidget* loading = loadStatePage(stack, LoadStateStack::State::loading);
        int spinnerBottom = 0;
        // geometry() is relative to the parent, so only direct children of the page can be
        // compared with the line.
        for (QWidget* child : loading->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != line) spinnerBottom = std::max(spinnerBottom, child->geometry().bottom());
        QVERIFY(line->geometry().top() > spinnerBottom);

        stack.showEmpty();
        QVERIFY(refresh->isVisible());
        QVERIFY(!line->isVisible());
        const QRect hint = stack.findChild<QLabel*>(QStringLiteral("emptyHint"))->geometry();
        QVERIFY(refresh->geometry().top() > hint.bottom());
        // Compact puts the button's left edge on that of the empty text. Otherwise it is centred:
        // in a stack 320 wide the centre must lie between 159 and 161, the slack covering integer
        // rounding.
        if (compact)
            QCOMPARE(refresh->geometry().left(), stack.emptyLabel()->geometry().left());
        else
            QVERIFY(qAbs(refresh->geometry().center().x() - stack.width() / 2) <= 1);
        QSignalSpy clicked(refresh, &QPushButton::clicked);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);

        stack.showContent();
        QVERIFY(!refresh->isVisible());
        QVERIFY(!line->isVisible());
    }

    void withoutRetryTextThereIsNoButton() {
        // The null text is given on purpose: the first test leaves retryText out and does find a
        // retry button.
        LoadStateStack stack(new QWidget(), {.retryText = QString()});
        QVERIFY(!stack.retryButton());
        // With no name given, findChild matches a push button of whatever name.
        QVERIFY(!stack.findChild<QPushButton*>());
    }
};

MOSS_GUI_TEST(TestLoadStateStack, ui)
#include "test_load_state_stack.moc"
