#pragma once

#include "service/recognition/document_fields.h"
#include "service/recognition/text_recognizer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <optional>

// A picture's readings kept in a file, one line each, the readings apart by an empty line: the
// page, the page again with the Chinese data alone, the capitals' line again, the figures printed
// larger than their line again. Kept, the reader's
// rules can be tried again on them in seconds.
inline QString keptReadingFile(const QString& folder, const QString& picture) {
    return folder.isEmpty() ? QString()
                            : folder + u'/' + QFileInfo(picture).fileName() + QStringLiteral(".txt");
}

inline std::optional<PictureText> keptReading(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList parts = QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"));
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    PictureText text;
    QList<RecognizedLine>* const readings[] = {&text.lines, &text.chineseLines, &text.capitalLines,
                                               &text.figureLines};
    for (qsizetype part = 0; part < parts.size(); ++part)
        for (const QString& line : parts[part].split(u'\n', Qt::SkipEmptyParts))
            readings[part]->append({line, 100});
    return text;
}

inline void keepReading(const QString& path, const PictureText& text) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) return;
    QStringList parts;
    for (const QList<RecognizedLine>* reading :
         {&text.lines, &text.chineseLines, &text.capitalLines, &text.figureLines}) {
        QStringList lines;
        for (const RecognizedLine& line : *reading)
            if (!line.text.trimmed().isEmpty()) lines << line.text;
        parts << lines.join(u'\n');
    }
    file.write(parts.join(QStringLiteral("\n\n")).toUtf8());
}

// The fields a picture's readings give.
inline Json readingFields(DocumentKind kind, const QString& ours, const PictureText& text) {
    const auto textOf = [](const QList<RecognizedLine>& reading) {
        QStringList lines;
        for (const RecognizedLine& line : reading) lines << line.text;
        return lines;
    };
    return readDocumentPicture(kind, ours, textOf(text.lines), textOf(text.chineseLines),
                               textOf(text.capitalLines), textOf(text.figureLines));
}
