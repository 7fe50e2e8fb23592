#pragma once

#include "base/money.h"
#include "core/record/record_entry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

Q_DECLARE_METATYPE(RecordEntry)

// The models behind the records tab's data view: the shown day's records of the current ledger
// (RecordDayModel), one half of them by direction and posted state (RecordFilterProxy), and that
// half grouped into category cards (RecordCategoryGroupModel), drawn by a list view.

// The shown day's records of the current ledger, in the order of the home screen's list, with the
// voucher state of each.
class RecordDayModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        EntryRole = Qt::UserRole + 1,  // RecordEntry
        IsExpenseRole,                 // bool
        IsPostedRole,                  // bool
        // The upper-case status of the voucher made from the record; "" without one.
        VoucherStatusRole,
        // The amount as a count of millionths of a yuan (Money::micros).
        AmountMicrosRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Resets the model only when the records differ.
    void setEntries(const QList<RecordEntry>& entries);
    // Record id → voucher status; rows whose status changes report it.
    void setVoucherStatuses(const QHash<qint64, QString>& statuses);

    const QList<RecordEntry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString voucherStatusOf(const RecordEntry& entry) const;

    QList<RecordEntry> entries_;
    QHash<qint64, QString> voucherStatuses_;
};

// One half of the day: the records of one direction that pass the half's posted-state filter, in
// the source's order, and their total.
class RecordFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RecordFilterProxy(bool isExpense, QObject* parent = nullptr);

    bool isExpense() const { return isExpense_; }
    StatsFilter filter() const { return filter_; }
    void setFilter(StatsFilter filter);

    // The records the half shows, in order.
    QList<RecordEntry> entries() const;
    // Their amounts added as they are (held at the end of Money's range).
    Money total() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool isExpense_;
    StatsFilter filter_ = StatsFilter::posted;
};

// The records of a source model (a RecordFilterProxy) grouped by category text into cards: each
// card is a heading row with the category and its subtotal, then one row per record. Cards appear
// in the order of their first record; inside a card the records keep their order. Follows every
// change of the source: a change that leaves the cards as they were (a voucher state) is reported
// as changed data, anything else resets the model.
class RecordCategoryGroupModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 100,  // RowKind
        CategoryRole,                   // QString
        SubtotalRole,                   // the card's subtotal as "¥" + two decimals
        LastInCardRole,                 // bool: the card's last row
        // Record rows only: the source's roles (RecordDayModel::EntryRole, …) pass through.
    };
    enum class RowKind { heading, record };

    struct Card {
        QString category;
        Money subtotal;
        // Rows of the source, in order.
        QList<int> sourceRows;

        bool operator==(const Card&) const = default;
    };

    explicit RecordCategoryGroupModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source);
    const QList<Card>& cards() const { return cards_; }
    // The source index of a record row; invalid for a heading.
    QModelIndex mapToSource(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        RowKind kind;
        int card;
        // The source row of a record; -1 for a heading.
        int sourceRow;
        bool last;

        bool operator==(const Row&) const = default;
    };

    void rebuild();

    QAbstractItemModel* source_ = nullptr;
    QList<Card> cards_;
    QList<Row> rows_;
};
