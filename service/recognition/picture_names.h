#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// How the recognition module names a picture from the text printed on it.

// One line of text as the recogniser read it, with its confidence from 0 to 100.
struct RecognizedLine {
    QString text;
    float confidence = 0;
};

// The longest a suggested name gets, in UTF-16 units: long enough for a shop's or a document's
// title, short enough to read in a list (and well within the 60 units a typed name may have).
inline constexpr qsizetype kPictureNameMaxLength = 30;

// A recognised line made readable: the blanks that recognition puts around Chinese characters
// removed, other runs of white space made one blank, and everything but letters, digits, blanks
// and a few marks that names use ("-", "_", "(", ")", "（", "）", "·", ".", "&", "#") dropped;
// trimmed.
QString cleanRecognizedLine(const QString& text);

// The name the text of a picture suggests: among the first readable lines (confident enough and
// not empty once cleaned), the one with the most Chinese characters (the first of equals), as long
// as it has two; otherwise the one with the most letters and digits, as long as it has three.
// Cut to kPictureNameMaxLength and put into the stored form of attachment names. Nothing when no
// line qualifies: the picture has no readable text.
std::optional<QString> pictureNameFromLines(const QList<RecognizedLine>& lines);

// The name of a picture without readable text: "图片_" + yyyyMMdd + "-" + HHmmss of `time`.
QString datePictureName(const QDateTime& time);
