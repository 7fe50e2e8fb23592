#pragma once

#include <QModelIndex>
#include <QString>

class RecordDataSection;

// The row of the first saved record of `category` in one half of the records tab's data view;
// invalid when the half shows none.
QModelIndex recordDataRowOfCategory(const RecordDataSection* half, const QString& category);
