/*
 * Runs a paged list model against a service whose replies the test releases by hand. Each fetch
 * records its query and waits on a gate; answering a request fills its slot and opens that gate,
 * and the waiting coroutine then hands the page to the model. Loads are spawned and left running,
 * so checks straight after a spawn see the loading state, while checks on a delivered page wait or
 * process events first. Requests are numbered in the order asked, which lets a test answer them
 * out of order.
 */
#include "base/spawn.h"
#include "support/await_task.h"
#include "support/test_registry.h"
#include "ui/kit/paged_list_model.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <deque>
#include <memory>
#include <stdexcept>

namespace {

const QString kWhere = QStringLiteral("分页测试");
using Model = PagedListModel<int>;

// A reply held until the test opens it.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Waits before throwing, so the test can see the load running first. The exception then travels
// through the task to whoever awaits it.
QCoro::Task<std::optional<Model::Page>> throwingPage(Gate* gate) {
    co_await qCoro(gate, &Gate::opened);
    throw std::runtime_error("no reply");
}

// Rows first..first+count-1.
QList<int> rows(int first, int count) {
    QList<int> out;
    for (int i = 0; i < count; ++i) out.append(first + i);
    return out;
}

}  // namespace

// Paged lists: pages asked with the query's filters, appended in order, overtaken replies dropped.
class TestPagedListModel : public QObject {
    Q_OBJECT

    // The service: every request is kept, held, and answered when the test says.
    struct Fixture {
        // The three containers grow together in fetch(), so one index names the same request in
        // each. A gate is a QObject and cannot be moved, hence the pointers.
        std::deque<std::unique_ptr<Gate>> gates;
        std::vector<PagedQuery> asked;
        // Waiting coroutines hold pointers to these elements. A deque keeps them valid when it
        // grows at the end; a vector could move them.
        std::deque<std::optional<Model::Page>> answers;

        Model::Fetch fetch() {
            // The callback holds a pointer to the fixture, so each test declares the fixture
            // before the model and it is destroyed later.
            return [this](PagedQuery query) {
                asked.push_back(query);
                gates.push_back(std::make_unique<Gate>());
                answers.emplace_back();
                return heldAnswer(gates.back().get(), &answers.back());
            };
        }
        // Answers request `i` with `page` (nothing: a failure).
        void answer(size_t i, std::optional<Model::Page> page) {
            // The slot is filled before the signal goes out, because the resumed coroutine reads
            // it. Request `i` must already have been asked; the index is not checked.
            answers[i] = std::move(page);
            emit gates[i]->opened();
        }
        // The pointers are parameters, so they are copied into the coroutine's frame and last
        // across the wait. Captures of a lambda coroutine would end with the lambda object.
        static QCoro::Task<std::optional<Model::Page>> heldAnswer(Gate* gate,
                                                                  std::optional<Model::Page>* answer) {
            co_await qCoro(gate, &Gate::opened);
            co_return *answer;
        }
    };

private slots:
    void pagesAppendUntilTheTotal() {
        Fixture f;
        Model model(
            {.limit = 3, .filters = {{"date", "2026-12-01"}}, .pageKey = "page", .limitKey = "pageSize"},
            f.fetch());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        spawn(model.reload(), kWhere);
        QVERIFY(model.isLoading());
        QCOMPARE(f.asked.size(), size_t(1));
        // Page and limit travel as text beside the filter, under the names given as pageKey and
        // limitKey.
        QCOMPARE(f.asked[0].params(),
                 (PagedQuery::Params{{"date", "2026-12-01"}, {"page", "1"}, {"pageSize", "3"}}));
        f.answer(0, Model::Page{rows(1, 3), 7, QVariant("m")});
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.rows(), rows(1, 3));
        QCOMPARE(model.total(), qint64(7));
        QCOMPARE(model.extra(), QVariant("m"));
        QVERIFY(model.hasMore());

        spawn(model.loadMore(), kWhere);
        QVERIFY(model.isLoadingMore());
        // A second "more" while one runs asks nothing.
        spawn(model.loadMore(), kWhere);
        QCOMPARE(f.asked.size(), size_t(2));
        QCOMPARE(f.asked[1].page, 2);
        f.answer(1, Model::Page{rows(4, 3), 7, {}});
        QTRY_COMPARE(model.rowCount(), 6);
        // The spy has watched since before the reload, so two pages gave one insert between them:
        // a page's three rows are not announced one by one.
        QCOMPARE(inserted.size(), 1);
        QVERIFY(model.hasMore());

        spawn(model.loadMore(), kWhere);
        f.answer(2, Model::Page{rows(7, 1), 7, {}});
        QTRY_COMPARE(model.rowCount(), 7);
        // 3 + 3 + 1 rows reach the total of 7, so the next call must leave the request count at 3.
        QVERIFY(!model.hasMore());
        spawn(model.loadMore(), kWhere);
        QCOMPARE(f.asked.size(), size_t(3));
    }

    void aReloadDropsTheRepliesItOvertook() {
        Fixture f;
        Model model({.limit = 2}, f.fetch());
        spawn(model.reload(), kWhere);
        model.setFilters({{"action", "write"}});
        spawn(model.reload(), kWhere);
        QCOMPARE(f.asked.size(), size_t(2));
        QVERIFY(f.asked[1].generation > f.asked[0].generation);
        QCOMPARE(f.asked[1].filters, (PagedQuery::Params{{"action", "write"}}));
        // The newer reply first, then the older one late: the older one changes nothing.
        f.answer(1, Model::Page{{20, 21}, 2, {}});
        QTRY_COMPARE(model.rows(), (QList<int>{20, 21}));
        f.answer(0, Model::Page{{10, 11}, 9, {}});
        // Nothing visible should change, so there is no condition to wait for. Events are
        // processed to give the late reply its chance to do harm before the rows and the total are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(model.rows(), (QList<int>{20, 21}));
        QCOMPARE(model.total(), qint64(2));
        QVERIFY(!model.isLoading());
    }

    void aFailureKeepsTheRowsAndSaysSo() {
        Fixture f;
        Model model({.limit = 2}, f.fetch());
        spawn(model.reload(), kWhere);
        f.answer(0, Model::Page{{1, 2}, 5, {}});
        QTRY_COMPARE(model.rowCount(), 2);
        spawn(model.loadMore(), kWhere);
        f.answer(1, std::nullopt);
        QTRY_VERIFY(model.hasFailed());
        QCOMPARE(model.rows(), (QList<int>{1, 2}));
        // The page number stays at the last page that arrived, which is what makes the retry ask
        // for page 2 and not 3.
        QCOMPARE(model.query().page, 1);
        // The next "more" asks page 2 again.
        spawn(model.loadMore(), kWhere);
        QCOMPARE(f.asked.back().page, 2);
        // The retry is still unanswered here: starting it is enough to clear the failure.
        QVERIFY(!model.hasFailed());
    }

    void aFetchThatThrowsIsAFailure() {
        Gate gate;
        Model model({.limit = 2}, [&gate](PagedQuery) { return throwingPage(&gate); });
        spawn(model.reload(), kWhere);
        QVERIFY(model.isLoading());
        emit gate.opened();
        QTRY_VERIFY(model.hasFailed());
        QVERIFY(!model.isLoading());
    }

    void removingAndClearingCountDownTheTotal() {
        Fixture f;
        Model model({.limit = 2}, f.fetch());
        spawn(model.reload(), kWhere);
        f.answer(0, Model::Page{{1, 2}, 5, {}});
        QTRY_COMPARE(model.rowCount(), 2);
        model.removeAt(0);
        QCOMPARE(model.rows(), QList<int>{2});
        // The total drops from 5 to 4 although only one loaded row is left, since it also counts
        // rows not fetched yet.
        QCOMPARE(model.total(), qint64(4));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.total(), qint64(0));
        QVERIFY(!model.hasMore());
    }

    void theModelMayGoWhileAPageIsOnItsWay() {
        Fixture f;
        auto* model = new Model({.limit = 2}, f.fetch());
        spawn(model->reload(), kWhere);
        // The load is still waiting on its gate, and the fixture outlives the model so that the
        // gate can open afterwards. No value is compared: the test passes if the resumed load
        // leaves the deleted model alone.
        delete model;
        f.answer(0, Model::Page{{1}, 1, {}});
        QCoreApplication::processEvents();
    }
};

MOSS_TEST(TestPagedListModel, unit)
#include "test_paged_list_model.moc"
