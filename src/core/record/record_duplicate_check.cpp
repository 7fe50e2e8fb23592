/*
 * Finds records repeated within one recognised batch and words the question asked before saving.
 * Candidates are compared by a text key, and the index list found this way is handed to
 * acctDuplicateNoticeText with the same candidate list.
 */
#include "core/record/record_duplicate_check.h"

#include "base/money.h"

#include <QSet>

QString RecordDupCandidate::dupKey() const {
    // The amount is compared as two-decimal text, so 12.3 and 12.301 count as equal.
    return category.trimmed() + u'|' + formatFixed(amount, 2) + u'|' +
           (isExpense ? QStringLiteral("true") : QStringLiteral("false")) + u'|' + date.trimmed() + u'|' +
           source.trimmed();
}

QList<int> acctDuplicateIndexes(const QList<RecordDupCandidate>& candidates) {
    QList<int> indexes;
    QSet<QString> seen;
    // Keys A, B, A, A give the indexes 2 and 3.
    for (int i = 0; i < candidates.size(); ++i) {
        const QString key = candidates.at(i).dupKey();
        if (seen.contains(key))
            indexes.append(i);
        else
            seen.insert(key);
    }
    return indexes;
}

QString acctDuplicateNoticeText(const QList<RecordDupCandidate>& candidates, const QList<int>& indexes) {
    QString text =
        QStringLiteral("这批识别结果里有 %1 条看起来是重复录入（类别、金额、日期、来源都相同）：\n")
            .arg(indexes.size());
    // An index outside the list is skipped but still uses up one of the five places, and the count
    // above includes it.
    for (qsizetype n = 0; n < indexes.size() && n < 5; ++n) {
        const int index = indexes.at(n);
        if (index < 0 || index >= candidates.size()) continue;
        const RecordDupCandidate& c = candidates.at(index);
        text += QStringLiteral("· ") + (c.isExpense ? QStringLiteral("支出") : QStringLiteral("收入")) +
                QStringLiteral(" ¥") + formatFixed(c.amount, 2) + u'（' + c.category.trimmed() +
                QStringLiteral("）\n");
    }
    if (indexes.size() > 5) text += QStringLiteral("· …\n");
    text += QStringLiteral("是否仍要保存？");
    return text;
}
