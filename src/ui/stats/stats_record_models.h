#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStyledItemDelegate>
#include <optional>

// The record lists of the statistics tab's day view and category detail view: the records as a
// model (StatsRecordModel), the ones a list shows (StatsRecordProxy: one direction, one posted
// filter, a category, a span of days, a ledger; sorted newest first where asked), those grouped
// into cards (StatsRecordCardModel), and the painter of the cards (StatsRecordCardDelegate).

// Records in the order they are given.
class StatsRecordModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Resets the model only when the records differ.
    void setEntries(const QList<RecordEntry>& entries);
    const QList<RecordEntry>& entries() const { return entries_; }
    const RecordEntry& entry(int row) const { return entries_.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole: the category.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<RecordEntry> entries_;
};

// Which records of a StatsRecordModel a list shows.
struct StatsRecordSelection {
    bool isExpense = true;
    StatsFilter filter = StatsFilter::posted;
    // Only records whose calendar day lies within, both ends included.
    DateRange days;
    // Only records of exactly this category; every category when none.
    std::optional<QString> category;
    // Only records of this ledger ("" counts as "私人"; every ledger for "" or "全部"); every ledger
    // when none.
    std::optional<QString> ledger;
    // Newest first (equal times keep their order); the model's order otherwise.
    bool newestFirst = false;

    bool accepts(const RecordEntry& entry) const;
    bool operator==(const StatsRecordSelection&) const = default;
};

// The records a list shows, over a StatsRecordModel.
class StatsRecordProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StatsRecordProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    const StatsRecordSelection& selection() const { return selection_; }
    // Filters (and sorts) again only when the selection differs.
    void setSelection(const StatsRecordSelection& selection);

    // The record of a row of this proxy.
    const RecordEntry& entry(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    StatsRecordModel* records_ = nullptr;
    StatsRecordSelection selection_;
};

// The rows of a StatsRecordProxy grouped into cards: each card a heading row, then one row per
// record. By category, cards stand in the order of their first record; by day (the records
// already newest first), one card per day in that order. Inside a card the records keep their
// order. Follows every change of the source with a reset.
class StatsRecordCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class GroupBy { category, day };
    enum Role {
        KindRole = Qt::UserRole + 1,  // RowKind
        TitleRole,                    // the card's category, or its day as yyyy-MM-dd
        SubtitleRole,                 // by day: the weekday of the card's first record; "" else
        TotalTextRole,                // "¥" + the card's total with two decimals
        LastInCardRole,               // bool: the card's last row
    };
    enum class RowKind { heading, record };

    struct Card {
        QString title;
        QString subtitle;
        Money total;
        // Rows of the proxy, in order.
        QList<int> proxyRows;
    };

    explicit StatsRecordCardModel(GroupBy groupBy, QObject* parent = nullptr);

    void setSourceModel(StatsRecordProxy* source);
    const QList<Card>& cards() const { return cards_; }
    // The sum of every shown record, held at the end of Money's range.
    Money total() const { return total_; }
    // The record of a record row; null for a heading.
    const RecordEntry* entryAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        RowKind kind;
        int card;
        int proxyRow;  // -1 for a heading
        bool last;
    };

    void rebuild();

    GroupBy groupBy_;
    StatsRecordProxy* source_ = nullptr;
    QList<Card> cards_;
    QList<Row> rows_;
    Money total_;
};

// Paints the rows of a StatsRecordCardModel as rounded translucent white cards. A heading: the
// title (by category dark grey, by day dark teal; semibold), the subtitle in grey, and at the right
// the total in the list's colour. A record, one line: the description taking the free width (or
// `emptyDescription` in grey when it has none), the time as hh:mm, the posted badge ("入账" dark
// green on light green, "未入账" dark red on light red), a paper clip when it has an attachment,
// and "¥" + the amount in the list's colour. The last row of the list keeps room below it.
class StatsRecordCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    StatsRecordCardDelegate(QColor color, StatsRecordCardModel::GroupBy groupBy, QString emptyDescription,
                            QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static constexpr int kHeadingHeight = 40;
    static constexpr int kRecordHeight = 42;
    static constexpr int kCardGap = 10;
    static constexpr int kListEnd = 48;

private:
    void paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QRect& inner,
                      const QModelIndex& index) const;
    void paintRecord(QPainter* painter, const QStyleOptionViewItem& option, QRect inner,
                     const RecordEntry& entry) const;

    QColor color_;
    StatsRecordCardModel::GroupBy groupBy_;
    QString emptyDescription_;
};
