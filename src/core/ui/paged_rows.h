#pragma once

#include "core/ui/paged_query.h"

#include <QList>
#include <functional>
#include <optional>
#include <utility>

// The rows of a paged list as a controller in core keeps them, by the rules of the kit's
// PagedListModel: reload() starts a new generation of the query and asks for page 1; more() asks
// for the next page only while nothing loads and the query says rows are left; an answer whose
// generation is no longer the current one is dropped (the controller checks current() before it
// takes it). The controller sends the request and reads the reply; this keeps the state.
//
//     const PagedQuery asked = pages_.reload();
//     const Reply reply = co_await fetch(asked.page, asked.limit);
//     if (!alive || !pages_.current(asked)) co_return;
//     reply.ok ? pages_.take(asked, rowsOf(reply), totalOf(reply)) : pages_.fail(asked);
template <class Row>
class PagedRows {
public:
    // Tells a row already shown; a further page then skips such rows, since a row added or deleted
    // at the service meanwhile shifts the pages. Without it every row of a page is appended.
    using SameRow = std::function<bool(const Row&, const Row&)>;

    explicit PagedRows(PagedQuery query = {}, SameRow sameRow = {})
        : query_(std::move(query)), sameRow_(std::move(sameRow)) {}

    const PagedQuery& query() const { return query_; }
    const QList<Row>& rows() const { return rows_; }
    // The first page is on its way.
    bool isLoading() const { return loading_; }
    // A further page is on its way.
    bool isLoadingMore() const { return loadingMore_; }
    // The total the service gave; the rows' count when it gave none.
    qint64 total() const { return query_.total.value_or(rows_.size()); }
    // A further page can be asked for once the one on its way (if any) has come.
    bool hasMore() const { return !loading_ && query_.hasMore(rows_.size()); }

    // The query of page 1 under a new generation: every answer of an earlier load is dropped from
    // now on, and a further page on its way no longer counts.
    PagedQuery reload() {
        ++query_.generation;
        loading_ = true;
        loadingMore_ = false;
        return query_.atPage(1);
    }
    // The query of the next page; none while a load runs or nothing is left.
    std::optional<PagedQuery> more() {
        if (loading_ || loadingMore_ || !hasMore()) return std::nullopt;
        loadingMore_ = true;
        return query_.atPage(query_.page + 1);
    }
    // The answer to `asked` still counts.
    bool current(const PagedQuery& asked) const { return asked.generation == query_.generation; }

    // The rows the service answered for `asked` (current): page 1 replaces the rows, a further
    // page appends its own.
    void take(const PagedQuery& asked, QList<Row> rows, std::optional<qint64> total) {
        if (asked.page == 1) {
            rows_ = std::move(rows);
        } else {
            for (Row& row : rows)
                if (!shown(row)) rows_.append(std::move(row));
        }
        query_.page = asked.page;
        query_.total = total;
        loading_ = false;
        loadingMore_ = false;
    }
    // `asked` (current) came to nothing: a first page leaves no rows and no total, a further page
    // leaves the rows as they were, to be asked for again.
    void fail(const PagedQuery& asked) {
        if (asked.page == 1) {
            rows_.clear();
            query_.page = 1;
            query_.total.reset();
        }
        loading_ = false;
        loadingMore_ = false;
    }
    // Counts `total` as the service's total from now on (none: the rows' count).
    void setTotal(std::optional<qint64> total) { query_.total = total; }

private:
    bool shown(const Row& row) const {
        if (!sameRow_) return false;
        for (const Row& other : rows_)
            if (sameRow_(other, row)) return true;
        return false;
    }

    PagedQuery query_;
    SameRow sameRow_;
    QList<Row> rows_;
    bool loading_ = false;
    bool loadingMore_ = false;
};
