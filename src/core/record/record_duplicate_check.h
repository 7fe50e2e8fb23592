#pragma once

#include <QList>
#include <QString>

// One recognised record as the duplicate check sees it.
struct RecordDupCandidate {
    QString category;
    double amount = 0;
    bool isExpense = true;
    QString date;    // "yyyy-MM-dd" as recognised
    QString source;  // the picture or file it was read from, "" when none

    // Trimmed category, amount to 2 decimals, "true"/"false", trimmed date and source, joined by "|".
    QString dupKey() const;
};

// The indexes, ascending, of candidates whose key occurred at a smaller index; the first occurrence
// is never listed. Only the batch itself is looked at.
QList<int> acctDuplicateIndexes(const QList<RecordDupCandidate>& candidates);

// The question shown before a batch with duplicates is saved: the count, at most five of them, "· …"
// for more, and "是否仍要保存？".
QString acctDuplicateNoticeText(const QList<RecordDupCandidate>& candidates, const QList<int>& indexes);
