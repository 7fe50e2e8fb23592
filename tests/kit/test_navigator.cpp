/*
 * Tests the navigator's page stack together with the coroutines that wait on it. push() gives a
 * task that ends when its page leaves the stack: with the value handed to the pop, or with an
 * invalid QVariant when the page is dropped from above another, replaced, deleted or loses its
 * navigator. Each test starts from a new bed with one root page, so a depth of 1 means only the
 * bottom page is left. LoadingPage adds the case of a reply that arrives after its page has gone.
 */
#include "base/life_guard.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPromise>
#include <QTest>

namespace {

// A page that loads something and shows it when the reply comes.
class LoadingPage : public QLabel {
public:
    QCoro::Task<> load(QFuture<QString> reply) {
        // Taken before the first wait, because the page may be deleted while the reply is out.
        auto alive = lifeGuard(this);
        const QString text = co_await reply;
        // The order matters: gone() has to be asked first, since isShown(this) must not be handed
        // a deleted page. The second check catches a page that is popped but still alive.
        if (alive.gone() || !Navigator::isShown(this)) co_return;
        setText(text);
        showAppToast(this, QStringLiteral("加载完成"));
    }
};

}  // namespace

class TestNavigator : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // This and root_ are plain pointers set again by init(); they must not be used once the bed is
    // closed or reset.
    Navigator* nav_ = nullptr;
    QWidget* root_ = nullptr;

private slots:
    // The page stack of a window that is never shown: the stack needs no screen.
    void init() {
        bed_.emplace(PageTestBedOptions{.show = false});
        root_ = new QLabel(QStringLiteral("root"));
        QVERIFY(bed_->open(root_));
        nav_ = bed_->navigator();
    }
    void cleanup() { bed_.reset(); }

    void pushResolvesWithThePoppedResult() {
        auto* page = new QLabel(QStringLiteral("page"));
        // A QCoro task starts running at once, so the page is on the stack before anything awaits
        // the task. Awaiting it ahead of the pop would wait for a result that has not been given.
        auto task = nav_->push(page);
        QCOMPARE(nav_->top(), page);
        QCOMPARE(nav_->currentWidget(), page);
        QVERIFY(Navigator::isShown(page));
        QCOMPARE(Navigator::of(page), nav_);
        nav_->pop(42);
        QCOMPARE(awaitTask(std::move(task)), QVariant(42));
        QCOMPARE(nav_->top(), root_);
        QCOMPARE(nav_->currentWidget(), root_);
        QCOMPARE(nav_->depth(), 1);
    }

    void popPageResolvesItAndDropsThoseAbove() {
        auto* lower = new QLabel();
        auto* upper = new QLabel();
        auto lowerTask = nav_->push(lower);
        auto upperTask = nav_->push(upper);
        // Only the named page gets the result. The one above it goes too, and its task ends with
        // an invalid QVariant.
        nav_->popPage(lower, QStringLiteral("done"));
        QCOMPARE(awaitTask(std::move(lowerTask)), QVariant(QStringLiteral("done")));
        QCOMPARE(awaitTask(std::move(upperTask)), QVariant());
        QCOMPARE(nav_->top(), root_);
    }

    void bottomPageStays() {
        // With one page left, both ways of popping do nothing, even when the bottom page is named
        // outright.
        nav_->pop(1);
        nav_->popPage(root_, 1);
        QCOMPARE(nav_->depth(), 1);
        QCOMPARE(nav_->top(), root_);
        // A page that is not on the stack pops nothing.
        auto* page = new QLabel();
        auto task = nav_->push(page);
        QLabel stranger;
        nav_->popPage(&stranger);
        QCOMPARE(nav_->top(), page);
        nav_->pop();
        QCOMPARE(awaitTask(std::move(task)), QVariant());
    }

    void replaceResolvesTheReplacedPage() {
        // A QPointer turns null if the page is deleted, so the check after replace() never sees a
        // dangling pointer.
        QPointer<QLabel> page = new QLabel();
        auto task = nav_->push(page);
        auto* next = new QLabel();
        nav_->replace(next);
        QVERIFY(!Navigator::isShown(page));
        QCOMPARE(awaitTask(std::move(task)), QVariant());
        // The root and the new page: replace() swaps only the top one, while replaceAll() below
        // takes the root away as well.
        QCOMPARE(nav_->depth(), 2);
        QCOMPARE(nav_->top(), next);

        auto* only = new QLabel();
        nav_->replaceAll(only);
        QCOMPARE(nav_->depth(), 1);
        QCOMPARE(nav_->top(), only);
        QVERIFY(!Navigator::isShown(root_));
        QVERIFY(!Navigator::isShown(next));
    }

    void pageThatDeletesItselfLeavesTheStack() {
        QPointer<QLabel> page = new QLabel();
        auto task = nav_->push(page);
        // Nobody calls pop here; the stack has to notice the deletion itself and still end the
        // task.
        delete page.data();
        QCOMPARE(awaitTask(std::move(task)), QVariant());
        QCOMPARE(nav_->depth(), 1);
        QCOMPARE(nav_->top(), root_);
        QCOMPARE(nav_->currentWidget(), root_);
    }

    void poppedPagesAreDeleted() {
        QPointer<QLabel> page = new QLabel();
        auto task = nav_->push(page);
        nav_->pop();
        awaitTask(std::move(task));
        // A popped page is deleted from the event loop, not inside pop(), so the check is retried
        // while events run.
        QTRY_VERIFY(page.isNull());
    }

    // In the first row the life guard has to stop the load. In the second the pending
    // DeferredDelete event is taken off the queue, so the page is still alive and only the
    // isShown() check can stop it.
    void replyAfterPopChangesNothing_data() {
        QTest::addColumn<bool>("deletedFirst");
        QTest::newRow("page already deleted") << true;
        QTest::newRow("page popped, not yet deleted") << false;
    }
    void replyAfterPopChangesNothing() {
        QFETCH(bool, deletedFirst);
        QPointer<LoadingPage> page = new LoadingPage();
        page->setText(QStringLiteral("加载中"));
        auto pushed = nav_->push(page);
        QPromise<QString> reply;
        reply.start();
        // load() runs up to its wait for the reply and returns here, so the pop happens while the
        // request is still open.
        auto loading = page->load(reply.future());
        nav_->pop();
        QVERIFY(!Navigator::isShown(page));
        // The reply can land before the event loop deletes the popped page, or after.
        if (deletedFirst)
            QTRY_VERIFY(page.isNull());
        else
            QCoreApplication::removePostedEvents(page, QEvent::DeferredDelete);
        reply.addResult(QStringLiteral("数据"));
        reply.finish();
        awaitTask(std::move(loading));
        if (!deletedFirst) {
            QVERIFY(page);
            QCOMPARE(page->text(), QStringLiteral("加载中"));
            // Its deferred delete was removed above, so the test has to delete the page itself.
            delete page.data();
        }
        QVERIFY(!bed_->toast());
        awaitTask(std::move(pushed));
    }

    void replyWhileShownApplies() {
        auto* page = new LoadingPage();
        auto pushed = nav_->push(page);
        QPromise<QString> reply;
        reply.start();
        auto loading = page->load(reply.future());
        reply.addResult(QStringLiteral("数据"));
        reply.finish();
        awaitTask(std::move(loading));
        QCOMPARE(page->text(), QStringLiteral("数据"));
        QVERIFY(bed_->toast());
        // The pop is what ends the pushed task; without it the wait below would have no result to
        // get.
        nav_->pop();
        awaitTask(std::move(pushed));
    }

    void destroyingTheNavigatorResolvesEveryPage() {
        auto task = nav_->push(new QLabel());
        // Closing the bed with a page still pushed must end that page's task, or its caller would
        // stay suspended.
        bed_->close();
        QCOMPARE(awaitTask(std::move(task)), QVariant());
    }
};

MOSS_GUI_TEST(TestNavigator, ui)
#include "test_navigator.moc"
