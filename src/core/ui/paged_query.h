#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Where a paged list stands: the page last loaded, its size, the total the service last gave, the
// filters in force and the generation of the load that filled it. A reload starts a new
// generation, so a reply of an older one (overtaken by new filters or a reload) is dropped.
struct PagedQuery {
    using Params = QList<QPair<QString, QString>>;

    // The page last loaded, from 1.
    int page = 1;
    int limit = 20;
    // The service's total of the last page; none when it gave none.
    std::optional<qint64> total;
    // Sent first, in this order, with every page.
    Params filters;
    quint64 generation = 0;
    // The names the service gives the page and its size.
    QString pageKey = QStringLiteral("page");
    QString limitKey = QStringLiteral("limit");

    // The query of page `n` of the same generation.
    PagedQuery atPage(int n) const {
        PagedQuery next = *this;
        next.page = n;
        return next;
    }
    // The filters, then the page and the limit.
    Params params() const {
        Params all = filters;
        all.append({pageKey, QString::number(page)});
        all.append({limitKey, QString::number(limit)});
        return all;
    }
    // A further page exists after `loaded` rows: pages so far × limit is short of the total (or of
    // `loaded` when the service gave no total).
    bool hasMore(qsizetype loaded) const { return qint64(page) * limit < total.value_or(loaded); }
};
