#pragma once

#include "core/recognition/recognized_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// One saved record and the picture or file it was read from ("" when none).
struct AiSourcePair {
    QString attachmentPath;
    qint64 recordId = 0;
};

// The saved records grouped by their trimmed source path, paths in the order first seen and ids in
// save order; pairs without a path or with an id of 0 or less are left out.
QList<QPair<QString, QList<qint64>>> acctGroupRecordIdsBySourceAttachment(const QList<AiSourcePair>& pairs);

// The first row's non-blank source path, trimmed; nothing when no row has one.
std::optional<QString> aiFirstAttachmentPathOf(const QList<RecognizedInfo>& rows);
