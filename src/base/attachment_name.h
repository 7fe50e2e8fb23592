#pragma once

#include <QString>

// The two attachment-name rules that the client and the local service must apply alike: the
// stored form of a name and the name key under which two names of one library clash. Lengths are
// UTF-16 code units throughout.

// The longest stored name.
inline constexpr qsizetype kAttachmentNameMaxLength = 120;

// The first `units` code units of `text`, one fewer when the last would be the first half of a
// surrogate pair, so that a cut never leaves half a character.
QString attachmentNameCut(const QString& text, qsizetype units);

// The stored form: "\" read as "/", every ".." removed, runs of white space (the Unicode class,
// U+3000 included) made one blank, < > : " | ? * / and U+0000..U+001F made "_", runs of "_" made
// one, leading and trailing "_", "." and white space removed; "附件" when nothing is left; at most
// 120 code units (a longer result is cut, possibly losing its extension). Never empty.
QString attachmentStoredName(const QString& name);

// The name key: the stored form, trimmed, runs of white space made one blank, lower case. Two names
// clash when their keys are equal.
QString attachmentNameKey(const QString& name);
