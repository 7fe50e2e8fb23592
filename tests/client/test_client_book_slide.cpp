#include "core/acct/books/acct_book_query.h"
#include "support/client_session.h"
#include "support/manual_animation_clock.h"
#include "support/test_registry.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/kit/sliding_stack.h"

#include <QPushButton>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

// The book query's tabs in the running client: a tap selects the tab and its book slides into
// view; once the slide has ended, the tapped tab is selected and its book alone fills the area. A
// second tap while a slide runs ends on the second tab. The animations run on a clock the test
// moves, so nothing waits for time to pass.
class TestClientBookSlide : public QObject {
    Q_OBJECT

    std::optional<ClientSession> client_;
    std::optional<ManualAnimationClock> clock_;
    AcctBookQueryPage* page_ = nullptr;

    SlidingStack* area() const { return page_->bookArea(); }
    void tap(int index) { QTest::mouseClick(page_->tab(index), Qt::LeftButton); }

    // The area at rest on `index`: that tab alone checked and the one selected, its page alone
    // shown, in its place.
    void verifyAtRest(int index) {
        QVERIFY(!area()->isSliding());
        QCOMPARE(area()->currentIndex(), index);
        QCOMPARE(int(page_->query().currentType()), index);
        for (int i = 0; i < area()->count(); ++i) {
            QCOMPARE(page_->tab(i)->isChecked(), i == index);
            QCOMPARE(area()->widget(i)->isVisible(), i == index);
        }
        QCOMPARE(area()->currentWidget()->geometry(), area()->contentsRect());
    }

private slots:
    void initTestCase() {
        client_.emplace();
        client_->service().on("GET", u"/mosstally/api/acct/profile"_s,
                              FakeReply::envelope(1000, Json::object()));
        QVERIFY(client_->signIn());
        clock_.emplace();
    }
    void init() {
        page_ = client_->push(new AcctBookQueryPage(ClientSession::kPhone, 2));
        QVERIFY(clock_->finishAll());
        QVERIFY(page_->isVisible());
    }
    void cleanup() {
        client_->backHome();
        clock_->finishAll();
        page_ = nullptr;
    }
    void cleanupTestCase() {
        clock_.reset();
        client_.reset();
    }

    void aTapSlidesToItsTab() {
        verifyAtRest(0);
        tap(2);
        // On its way: the tab is taken, the two books are side by side in the area.
        QVERIFY(area()->isSliding());
        QCOMPARE(area()->targetIndex(), 2);
        clock_->step(SlidingStack::kSlideMs / 2);
        QVERIFY(area()->widget(2)->isVisible());
        QVERIFY(area()->widget(2)->x() > 0);
        QVERIFY(area()->widget(0)->x() < 0);
        QVERIFY(clock_->finishAll());
        verifyAtRest(2);
        // Back to an earlier tab.
        tap(1);
        QVERIFY(clock_->finishAll());
        verifyAtRest(1);
    }

    void aSecondTapDuringASlideEndsOnTheSecondTab() {
        tap(1);
        clock_->step(SlidingStack::kSlideMs / 3);
        QVERIFY(area()->isSliding());
        tap(3);
        QCOMPARE(area()->targetIndex(), 3);
        QVERIFY(clock_->finishAll());
        verifyAtRest(3);
    }

    void aTapOnTheShownTabMovesNothing() {
        tap(0);
        QVERIFY(!area()->isSliding());
        verifyAtRest(0);
    }
};

MOSS_GUI_TEST(TestClientBookSlide, x11)
#include "test_client_book_slide.moc"
