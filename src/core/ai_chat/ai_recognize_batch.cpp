/*
 * Links recognized records back to the attachments they were read from, comparing paths only after
 * trimming.
 */
#include "core/ai_chat/ai_recognize_batch.h"

QList<QPair<QString, QList<qint64>>> acctGroupRecordIdsBySourceAttachment(const QList<AiSourcePair>& pairs) {
    QList<QPair<QString, QList<qint64>>> groups;
    for (const AiSourcePair& pair : pairs) {
        const QString path = pair.attachmentPath.trimmed();
        if (path.isEmpty() || pair.recordId <= 0) continue;
        // A linear search keeps the groups in first-seen order: (" a ", 3), ("b", 5), ("a", 4)
        // gives a: 3, 4 and b: 5. Repeated ids are kept.
        auto it =
            std::find_if(groups.begin(), groups.end(), [&path](const auto& g) { return g.first == path; });
        if (it == groups.end())
            groups.append({path, {pair.recordId}});
        else
            it->second.append(pair.recordId);
    }
    return groups;
}

std::optional<QString> aiFirstAttachmentPathOf(const QList<RecognizedInfo>& rows) {
    for (const RecognizedInfo& row : rows) {
        const QString path = row.sourceAttachmentPath.value_or(QString()).trimmed();
        if (!path.isEmpty()) return path;
    }
    return std::nullopt;
}
