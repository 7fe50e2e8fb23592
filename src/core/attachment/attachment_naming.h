#pragma once

#include "base/attachment_name.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The naming rules of attachments: stored forms, name keys, stems and extensions, and the two ways
// of making a free name (a time suffix, a counter in parentheses). Every length and position is
// counted in UTF-16 code units; no cut ever ends on half a surrogate pair (such a cut keeps one
// unit fewer), so a name checked is the name sent. attachmentStoredName and attachmentNameKey come
// from the base library, which the service shares.

// Name keys of the names already in the library.
using AttachmentTakenSet = QSet<QString>;

// The keys of `names`, leaving out empty keys.
AttachmentTakenSet attachmentTakenSet(const QStringList& names);

// Whether the key of `name` is in `taken`.
bool isAttachmentNameTaken(const QString& name, const AttachmentTakenSet& taken);

// Of the last path segment ("\" read as "/"), trimmed: what precedes its last "." when that dot is
// not the first character, else the whole segment. "a.b.c" -> "a.b", ".bashrc" -> ".bashrc".
QString attachmentNameStem(const QString& name);

// Of the last path segment, trimmed: what follows its last "." when that dot is neither first nor
// last, in lower case; "" otherwise. "photo.JPG" -> "jpg", "abc." -> "".
QString attachmentNameExtension(const QString& name);

// The stored form of the last path segment; "" when the segment is blank or made only of
// underscores, dots and white space.
QString sanitizeAttachmentName(const QString& name);

// A name made from `suggestedName` that keeps the extension of `oldName` (in lower case; the
// suggestion's own when the old name has none), at most 120 units with the extension kept; the old
// name when the suggestion leaves no stem.
QString acctAttachmentDisplayName(const QString& oldName, const QString& suggestedName);

// "_" + yyyyMMdd + "-" + HHmmss of `time`, or of the current time when none is given; a given time
// of exactly midnight gives "_" + yyyyMMdd alone.
QString acctAttachmentTimeSuffix(const std::optional<QDateTime>& time);

// `name` when its key is free; else stem + time suffix (then "-2" … "-98") + "." + extension, the
// stem cut so that the whole stays within 120 units, the first whose key is free; "-99" unchecked
// when all are taken.
QString acctAvailableAttachmentName(const QString& name, const std::optional<QDateTime>& time,
                                    const AttachmentTakenSet& taken);

// The stored form of `name` ("附件" for a blank one) when its key is free; else the first free of
// stem + "(2)" … "(99)" + extension (its case kept); after that stem + "(" + epoch milliseconds +
// ")" + extension unchecked.
QString suggestAvailableAttachmentName(const QString& name, const AttachmentTakenSet& taken);

// The check of a typed name, trimmed: "请填写附件名称", "附件名称不能超过 60 字" or
// "附件名称不能包含斜杠"; nothing when it passes.
std::optional<QString> attachmentDisplayNameError(const QString& text);

// The local date and time of a picture read as "yyyy-M-d" and "H:m[:s]" (one or two digits each,
// ASCII); a time that does not match counts as midnight, parts out of range carry over as the
// calendar does (month 13 is January of the next year). Nothing when the date does not match.
std::optional<QDateTime> acctParseImageTime(const QString& date, const QString& time);
