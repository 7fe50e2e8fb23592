/*
 * Turns recognised lines into a suggested picture name. Lines are filtered by confidence, cleaned
 * and capped in number, then scored by Chinese characters and, only when none has enough of them,
 * by letters and digits. The winner is cut and put into stored form; without one the caller gets
 * nothing and can use the time-based name instead.
 */
#include "service/recognition/picture_names.h"

#include "base/attachment_name.h"

namespace {

// Lines below this confidence are noise more often than text (a photo's texture read as letters).
constexpr float kMinConfidence = 55.0F;
// How many readable lines from the top are looked at: titles stand at the top of receipts,
// invoices and statements.
constexpr int kFirstLines = 6;
constexpr int kMinHan = 2;
constexpr int kMinLettersOrDigits = 3;

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0xF900 && c <= 0xFAFF);
}

bool isKeptMark(char32_t c) {
    return c == u'-' || c == u'_' || c == u'(' || c == u')' || c == u'（' || c == u'）' || c == u'·' ||
           c == u'.' || c == u'&' || c == u'#';
}

// toUcs4 joins surrogate pairs, so a character above U+FFFF counts once and can match isHan's
// 0x20000 range.
QList<char32_t> pictureNamesCodePoints(const QString& text) {
    QList<char32_t> points;
    for (const char32_t c : text.toUcs4()) points.append(c);
    return points;
}

struct Counts {
    int han = 0;
    int lettersOrDigits = 0;
};

// Chinese characters are letters too, so they raise both counts: "收据A1" gives 2 and 4.
Counts countOf(const QString& line) {
    Counts counts;
    for (const char32_t c : pictureNamesCodePoints(line)) {
        if (isHan(c)) ++counts.han;
        if (QChar::isLetterOrNumber(c)) ++counts.lettersOrDigits;
    }
    return counts;
}

}  // namespace

QString cleanRecognizedLine(const QString& text) {
    const QList<char32_t> points = pictureNamesCodePoints(text);
    QList<char32_t> kept;
    for (const char32_t c : points) {
        if (QChar::isSpace(c)) {
            if (!kept.isEmpty() && kept.last() != u' ') kept.append(u' ');
        } else if (QChar::isLetterOrNumber(c) || isKeptMark(c)) {
            kept.append(c);
        }
    }
    // A blank that stands next to a Chinese character separates nothing a reader would.
    QList<char32_t> joined;
    // Runs of blanks are already one blank here, so looking one place ahead is enough: "合 计 12 元"
    // becomes "合计12元", while "AB 12" keeps its blank.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i] == u' ') {
            const bool hanBefore = !joined.isEmpty() && isHan(joined.last());
            const bool hanAfter = i + 1 < kept.size() && isHan(kept[i + 1]);
            if (hanBefore || hanAfter) continue;
        }
        joined.append(kept[i]);
    }
    return QString::fromUcs4(joined.constData(), joined.size()).trimmed();
}

std::optional<QString> pictureNameFromLines(const QList<RecognizedLine>& lines) {
    QStringList readable;
    for (const RecognizedLine& line : lines) {
        // Skipped lines take no place, so the cap counts readable lines only.
        if (readable.size() == kFirstLines) break;
        if (line.confidence < kMinConfidence) continue;
        const QString cleaned = cleanRecognizedLine(line.text);
        if (!cleaned.isEmpty()) readable.append(cleaned);
    }
    std::optional<QString> best;
    // Starting one below the minimum lets the strict comparison enforce it and keep the first of
    // equals: counts 1, 3, 3 pick the second line.
    int bestHan = kMinHan - 1;
    for (const QString& line : readable) {
        const int han = countOf(line).han;
        if (han > bestHan) {
            best = line;
            bestHan = han;
        }
    }
    if (!best) {
        int bestCount = kMinLettersOrDigits - 1;
        for (const QString& line : readable) {
            const int count = countOf(line).lettersOrDigits;
            if (count > bestCount) {
                best = line;
                bestCount = count;
            }
        }
    }
    if (!best) return std::nullopt;
    return attachmentStoredName(attachmentNameCut(*best, kPictureNameMaxLength).trimmed());
}

// Times within the same second give equal names; a batch has to tell them apart itself, as
// freeInBatch does.
QString datePictureName(const QDateTime& time) {
    return QStringLiteral("图片_") + time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}
