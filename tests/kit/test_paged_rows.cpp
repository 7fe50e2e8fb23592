/*
 * Steps the paging state by hand, with no service and no event loop. A test gets a query from
 * reload() or more() and later passes the same query to take() or fail() to say how that load
 * ended. The query carries its page and generation, so the state can tell a current answer from an
 * overtaken one. more() returns an empty optional when nothing may be asked, so its result is
 * checked before use or taken where rows are known to remain.
 */
#include "core/ui/paged_rows.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

using PagedRowsOfInt = PagedRows<int>;

QList<int> pagedRowsRange(int first, int count) {
    QList<int> out;
    for (int i = 0; i < count; ++i) out.append(first + i);
    return out;
}

PagedRowsOfInt pagedRowsSkippingShown() {
    // True means the incoming row equals one already shown and is to be left out.
    return PagedRowsOfInt({.limit = 3}, [](int shown, int row) { return shown == row; });
}

}  // namespace

// The paging state a controller keeps: which page is asked next, when none is, and which answers
// still count.
class TestPagedRows : public QObject {
    Q_OBJECT

private slots:
    void pagesAskedInTurnUntilTheTotal() {
        PagedRowsOfInt pages({.limit = 3});
        // Before the first reload there is no page to continue from; after it, more() still waits
        // for the first page to arrive.
        QVERIFY(!pages.more());
        const PagedQuery first = pages.reload();
        QCOMPARE(first.page, 1);
        QVERIFY(pages.isLoading());
        QVERIFY(!pages.more());
        pages.take(first, pagedRowsRange(1, 3), 7);
        QVERIFY(pages.hasMore());
        const std::optional<PagedQuery> second = pages.more();
        QVERIFY(second);
        QCOMPARE(second->page, 2);
        // One further page at a time.
        QVERIFY(!pages.more());
        pages.take(*second, pagedRowsRange(4, 3), 7);
        const std::optional<PagedQuery> third = pages.more();
        QVERIFY(third);
        QCOMPARE(third->page, 3);
        pages.take(*third, pagedRowsRange(7, 1), 7);
        QCOMPARE(pages.rows(), pagedRowsRange(1, 7));
        // 3 + 3 + 1 rows make up the total of 7.
        QVERIFY(!pages.hasMore());
        QVERIFY(!pages.more());
    }

    // A reload overtakes every load before it, first pages and further pages alike.
    void answersOfAnEarlierGenerationDoNotCount() {
        PagedRowsOfInt pages({.limit = 3});
        const PagedQuery first = pages.reload();
        pages.take(first, pagedRowsRange(1, 3), 9);
        const std::optional<PagedQuery> further = pages.more();
        QVERIFY(further);
        // Page 2 is still unanswered here, so this reload has to outdate both the finished first
        // query and the pending further one.
        const PagedQuery again = pages.reload();
        QVERIFY(!pages.current(first));
        QVERIFY(!pages.current(*further));
        QVERIFY(pages.current(again));
        // Nothing further while the first page of the new generation is on its way.
        QVERIFY(!pages.isLoadingMore());
        QVERIFY(!pages.more());
        pages.take(again, pagedRowsRange(10, 2), 2);
        QCOMPARE(pages.rows(), pagedRowsRange(10, 2));
        // The abandoned page 2 has left no trace in the page number.
        QCOMPARE(pages.query().page, 1);
    }

    // The last three columns are what is expected after the failure: the rows, the total, and
    // whether more() offers a query again.
    void aFailedPage_data() {
        QTest::addColumn<bool>("further");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("askedAgain");
        // A failed reload drops the three rows it was to replace and sets the total to 0, so
        // more() has nothing to ask.
        QTest::newRow("first page: nothing left") << false << QList<int>() << qint64(0) << false;
        QTest::newRow("further page: the rows stay") << true << pagedRowsRange(1, 3) << qint64(5) << true;
    }
    void aFailedPage() {
        QFETCH(bool, further);
        QFETCH(QList<int>, rows);
        QFETCH(qint64, total);
        QFETCH(bool, askedAgain);
        PagedRowsOfInt pages({.limit = 3});
        const PagedQuery first = pages.reload();
        pages.take(first, pagedRowsRange(1, 3), 5);
        // Both cases start from 3 rows of 5, so more() is sure to hold a query when it is
        // dereferenced.
        const PagedQuery failing = further ? *pages.more() : pages.reload();
        pages.fail(failing);
        QVERIFY(!pages.isLoading() && !pages.isLoadingMore());
        QCOMPARE(pages.rows(), rows);
        QCOMPARE(pages.total(), total);
        const std::optional<PagedQuery> next = pages.more();
        QCOMPARE(bool(next), askedAgain);
        // The failed page is asked again: page 2, not 3.
        if (next) QCOMPARE(next->page, 2);
    }

    // Rows shifted by one added at the service meanwhile: the row already shown is not repeated.
    void aRowAlreadyShownIsSkipped() {
        PagedRowsOfInt pages = pagedRowsSkippingShown();
        const PagedQuery first = pages.reload();
        pages.take(first, {1, 2, 3}, 7);
        // Row 3 arrives a second time and is dropped, so two pages of three give five rows.
        pages.take(*pages.more(), {3, 4, 5}, 7);
        QCOMPARE(pages.rows(), (QList<int>{1, 2, 3, 4, 5}));
        // The page number follows the pages answered, not the rows kept: five rows at a limit of 3
        // still mean page 2.
        QCOMPARE(pages.query().page, 2);
    }
};

MOSS_TEST(TestPagedRows, unit)

#include "test_paged_rows.moc"
