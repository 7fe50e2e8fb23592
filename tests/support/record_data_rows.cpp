/*
 * Finds a record's row by walking the list's model from the top, so the first match wins.
 */
#include "support/record_data_rows.h"

#include "ui/ledger/record_day_models.h"
#include "ui/ledger/record_page_views.h"

#include <QListView>

QModelIndex recordDataRowOfCategory(const RecordDataSection* half, const QString& category) {
    const QAbstractItemModel* cards = half->list()->model();
    for (int row = 0; row < cards->rowCount(); ++row) {
        const QModelIndex index = cards->index(row, 0);
        // The model mixes kinds of rows; the kind is checked first, so that an entry is read only
        // from a record row.
        if (index.data(RecordCategoryGroupModel::KindRole).toInt() !=
            int(RecordCategoryGroupModel::RowKind::record))
            continue;
        if (index.data(RecordDayModel::EntryRole).value<RecordEntry>().category == category) return index;
    }
    return {};
}
