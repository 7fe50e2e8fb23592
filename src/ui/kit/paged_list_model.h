#pragma once

#include "core/ui/paged_query.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>

// The state a paged list shows besides its rows; PagedListModel<Row> holds the rows.
class PagedListState : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    const PagedQuery& query() const { return query_; }
    // The first page is on its way.
    bool isLoading() const { return loading_; }
    // A further page is on its way.
    bool isLoadingMore() const { return loadingMore_; }
    // The last load came to nothing (the rows already shown stay).
    bool hasFailed() const { return failed_; }
    // The total the service gave, less the rows removed since; the rows' count when it gave none.
    qint64 total() const { return query_.total.value_or(rowCount()); }
    bool hasMore() const { return query_.hasMore(rowCount()); }
    // What the last accepted page carried besides its rows (the caller's).
    const QVariant& extra() const { return extra_; }

signals:
    // Loading, failure, total or extra changed (rows change with the model's own signals).
    void stateChanged();

protected:
    PagedQuery query_;
    bool loading_ = false;
    bool loadingMore_ = false;
    bool failed_ = false;
    QVariant extra_;
};

// A list loaded a page at a time: reload() replaces the rows with page 1 under the filters in
// force, loadMore() appends the next page. Each reload is a new generation of the query; a page
// of an older generation that arrives late is dropped, and loadMore() does nothing while a load
// runs or when nothing is left. Rows arrive as model resets (reload) and row insertions
// (loadMore), so a view or a page building widgets follows them.
//
// `fetch` asks the service for one page and answers nothing (or throws) when it failed. It is called with the
// query of the page wanted and must take what it needs by value (no coroutine lambda with
// captures: the model may go away while it waits).
template <class Row>
class PagedListModel : public PagedListState {
public:
    struct Page {
        QList<Row> rows;
        std::optional<qint64> total;
        QVariant extra;
    };
    using Fetch = std::function<QCoro::Task<std::optional<Page>>(PagedQuery)>;

    PagedListModel(PagedQuery query, Fetch fetch, QObject* parent = nullptr)
        : PagedListState(parent), fetch_(std::move(fetch)) {
        query_ = std::move(query);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    // Rows are read typed through rows(); views that paint them use a delegate that asks the model.
    QVariant data(const QModelIndex&, int) const override { return {}; }

    const QList<Row>& rows() const { return rows_; }
    // Takes effect with the next reload().
    void setFilters(PagedQuery::Params filters) { query_.filters = std::move(filters); }

    QCoro::Task<> reload() { return load(false); }
    QCoro::Task<> loadMore() { return load(true); }

    // Removes one row, and one from the total: a row deleted at the service.
    void removeAt(int row) {
        if (row < 0 || row >= rows_.size()) return;
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
        if (query_.total && *query_.total > 0) --*query_.total;
        emit stateChanged();
    }
    // No rows and a total of 0: the list was cleared at the service.
    void clear() {
        beginResetModel();
        rows_.clear();
        endResetModel();
        query_.total = 0;
        emit stateChanged();
    }

private:
    QCoro::Task<> load(bool more) {
        if (more && (loading_ || loadingMore_ || !hasMore())) co_return;
        if (!more) ++query_.generation;
        const quint64 generation = query_.generation;
        const PagedQuery asked = query_.atPage(more ? query_.page + 1 : 1);
        (more ? loadingMore_ : loading_) = true;
        failed_ = false;
        emit stateChanged();

        QPointer<PagedListState> alive(this);
        std::optional<Page> page;
        try {
            page = co_await fetch_(asked);
        } catch (const std::exception&) {
            // A fetch that throws is a failed page, as one that answers nothing.
        }
        if (!alive || generation != query_.generation) co_return;
        loading_ = false;
        loadingMore_ = false;
        if (!page) {
            failed_ = true;
            emit stateChanged();
            co_return;
        }
        query_.page = asked.page;
        extra_ = std::move(page->extra);
        if (more) {
            if (!page->rows.isEmpty()) {
                beginInsertRows({}, int(rows_.size()), int(rows_.size() + page->rows.size() - 1));
                rows_ += std::move(page->rows);
                endInsertRows();
            }
        } else {
            beginResetModel();
            rows_ = std::move(page->rows);
            endResetModel();
        }
        query_.total = page->total;
        emit stateChanged();
    }

    Fetch fetch_;
    QList<Row> rows_;
};
