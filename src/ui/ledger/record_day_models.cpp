/*
 * Holds one day's records as a flat list, narrows that list to one direction and posted state, and
 * regroups the surviving rows under category headings. The three models are chained: the filter
 * and the grouping read their source through model roles, so a reset or dataChanged upstream is
 * what carries a change down. Records and voucher statuses may be set in either order, because a
 * status is looked up by record id when a row is read. Grouped rows keep only source row numbers,
 * so they are rebuilt whenever the source changes.
 */
#include "ui/ledger/record_day_models.h"

#include "core/record/record_day.h"

// ---- RecordDayModel ----

void RecordDayModel::setEntries(const QList<RecordEntry>& entries) {
    if (entries == entries_) return;
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

void RecordDayModel::setVoucherStatuses(const QHash<qint64, QString>& statuses) {
    if (statuses == voucherStatuses_) return;
    // The new map is in place before the first signal, so a view that calls data() while handling
    // dataChanged already reads the new status; the old map is kept only for the comparison.
    const QHash<qint64, QString> before = std::exchange(voucherStatuses_, statuses);
    for (int row = 0; row < entries_.size(); ++row) {
        const RecordEntry& entry = entries_[row];
        // An id without a status reads as an empty string, so missing and empty count as equal. If
        // id 7 goes from missing to "DRAFT", its row is reported; if it is missing in both maps,
        // it stays silent. A record without an id can have no status.
        if (!entry.id || before.value(*entry.id) == voucherStatuses_.value(*entry.id)) continue;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {VoucherStatusRole});
    }
}

int RecordDayModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant RecordDayModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const RecordEntry& entry = entries_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return entry.category;
        case EntryRole:
            return QVariant::fromValue(entry);
        case IsExpenseRole:
            return entry.isExpense;
        case IsPostedRole:
            return entry.isPosted;
        case VoucherStatusRole:
            return voucherStatusOf(entry);
        case AmountMicrosRole:
            // The amount travels as an integer, so total() and the group subtotals can rebuild
            // Money without rounding.
            return QVariant::fromValue(entry.amount.micros());
        default:
            return {};
    }
}

QString RecordDayModel::voucherStatusOf(const RecordEntry& entry) const {
    return entry.id ? voucherStatuses_.value(*entry.id) : QString();
}

// ---- RecordFilterProxy ----

RecordFilterProxy::RecordFilterProxy(bool isExpense, QObject* parent)
    : QSortFilterProxyModel(parent), isExpense_(isExpense) {}

void RecordFilterProxy::setFilter(StatsFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    // Makes the proxy run filterAcceptsRow again; without it the rows chosen under the old filter
    // would stay.
    invalidateFilter();
}

QList<RecordEntry> RecordFilterProxy::entries() const {
    QList<RecordEntry> out;
    out.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        out.append(index(row, 0).data(RecordDayModel::EntryRole).value<RecordEntry>());
    return out;
}

// Adds only the rows the filter let through, since rowCount() and index() here are the proxy's
// own. An empty half gives a default Money.
Money RecordFilterProxy::total() const {
    Money sum;
    for (int row = 0; row < rowCount(); ++row)
        sum = heldSum(sum,
                      Money::fromMicros(index(row, 0).data(RecordDayModel::AmountMicrosRole).toLongLong()));
    return sum;
}

bool RecordFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex source = sourceModel()->index(sourceRow, 0, sourceParent);
    if (source.data(RecordDayModel::IsExpenseRole).toBool() != isExpense_) return false;
    switch (filter_) {
        case StatsFilter::posted:
            return source.data(RecordDayModel::IsPostedRole).toBool();
        case StatsFilter::unposted:
            return !source.data(RecordDayModel::IsPostedRole).toBool();
        case StatsFilter::all:
            // With no posted test to make, the direction check above is the only condition.
            break;
    }
    return true;
}

// ---- RecordCategoryGroupModel ----

RecordCategoryGroupModel::RecordCategoryGroupModel(QObject* parent) : QAbstractListModel(parent) {}

void RecordCategoryGroupModel::setSourceModel(QAbstractItemModel* source) {
    // Drops every connection from the old source to this model, so a replaced source can no longer
    // trigger a rebuild. The source is not owned.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        const auto follow = [this] { rebuild(); };
        connect(source_, &QAbstractItemModel::modelReset, this, follow);
        connect(source_, &QAbstractItemModel::layoutChanged, this, follow);
        connect(source_, &QAbstractItemModel::rowsInserted, this, follow);
        connect(source_, &QAbstractItemModel::rowsRemoved, this, follow);
        connect(source_, &QAbstractItemModel::rowsMoved, this, follow);
        // Changed data can also mean a new category or amount, so it takes the full path and
        // rebuild() decides how much to report.
        connect(source_, &QAbstractItemModel::dataChanged, this, follow);
    }
    rebuild();
}

// Builds cards and rows aside, then compares them with the current ones. Source rows Food 10, Taxi
// 20, Food 5 give the cards Food (15, source rows 0 and 2) and Taxi (20, source row 1), flattened
// to five rows: heading, 0, 2, heading, 1. Rows 2 and 1 carry the last flag.
void RecordCategoryGroupModel::rebuild() {
    QList<Card> cards;
    QHash<QString, int> cardOf;
    const int count = source_ ? source_->rowCount() : 0;
    for (int row = 0; row < count; ++row) {
        const QModelIndex record = source_->index(row, 0);
        const QString category = record.data(Qt::DisplayRole).toString();
        const Money amount = Money::fromMicros(record.data(RecordDayModel::AmountMicrosRole).toLongLong());
        auto found = cardOf.constFind(category);
        int card = found == cardOf.constEnd() ? -1 : *found;
        if (card < 0) {
            card = int(cards.size());
            cardOf.insert(category, card);
            cards.append({category, Money(), {}});
        }
        cards[card].subtotal = heldSum(cards[card].subtotal, amount);
        cards[card].sourceRows.append(row);
    }
    QList<Row> rows;
    rows.reserve(count + cards.size());
    for (int card = 0; card < cards.size(); ++card) {
        const QList<int>& members = cards[card].sourceRows;
        rows.append({RowKind::heading, card, -1, false});
        for (int i = 0; i < members.size(); ++i)
            rows.append({RowKind::record, card, members[i], i == members.size() - 1});
    }
    if (cards == cards_ && rows == rows_) {
        // Equal cards and rows can still hide a change in a passed-through role, and which row it
        // was is not tracked, so the whole range is reported. The check for empty avoids asking
        // for row -1.
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    // Both lists change together inside the reset, because each row refers to its card by position
    // in cards_.
    beginResetModel();
    cards_ = std::move(cards);
    rows_ = std::move(rows);
    endResetModel();
}

QModelIndex RecordCategoryGroupModel::mapToSource(const QModelIndex& index) const {
    if (!source_ || !index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    return row.kind == RowKind::record ? source_->index(row.sourceRow, 0) : QModelIndex();
}

int RecordCategoryGroupModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RecordCategoryGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    const Card& card = cards_[row.card];
    switch (role) {
        case KindRole:
            return QVariant::fromValue(int(row.kind));
        case CategoryRole:
            return card.category;
        case SubtotalRole:
            return QStringLiteral("¥") + formatFixed(card.subtotal, 2);
        case LastInCardRole:
            return row.last;
        case Qt::DisplayRole:
            if (row.kind == RowKind::heading) return card.category;
            break;
        default:
            break;
    }
    // Record rows hand the remaining roles, display text included, to the source. A heading maps
    // to an invalid index and so gives an empty QVariant.
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.data(role) : QVariant();
}
