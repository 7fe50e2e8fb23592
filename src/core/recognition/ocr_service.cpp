/*
 * Judges recognised text by pattern tests and gives it out as JSON. Recognition itself ignores its
 * path and answers the one shared empty result.
 */
#include "core/recognition/ocr_service.h"

#include <QRegularExpression>

Json OcrLine::toJson() const {
    Json out = Json::object();
    out["text"] = json::str(text);
    out["x"] = x;
    out["y"] = y;
    out["w"] = w;
    out["h"] = h;
    return out;
}

bool OcrResult::hasText() const {
    return !text.trimmed().isEmpty();
}

bool OcrResult::looksUnreadable() const {
    static const QRegularExpression garbled(
        QStringLiteral("[\\x{00B0}\\x{00B1}\\x{00D7}\\x{00F7}\\x{0370}-\\x{03FF}\\x{0400}-\\x{04FF}"
                       "\\x{2200}-\\x{22FF}\\x{2500}-\\x{257F}\\x{FFFD}]"));
    static const QRegularExpression amount(QStringLiteral(R"([¥￥$]\s*\d|\d+[.,]\d{2})"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 8) return false;
    // An amount outranks the garbled test below, so "¥12.50 × 2" counts as readable in spite of
    // its "×".
    if (amount.match(trimmed).hasMatch()) return false;
    if (garbled.match(trimmed).hasMatch()) return true;
    const QStringList pieces = trimmed.split(blanks, Qt::SkipEmptyParts);
    if (pieces.size() < 8) return false;
    qsizetype shortPieces = 0;
    for (const QString& piece : pieces)
        if (piece.size() < 3) ++shortPieces;
    QString solid = trimmed;
    solid.remove(blanks);
    // Of 10 pieces at least 7 must be short, since 6 is not more than 0.6 of 10. The 20 characters
    // are counted without blanks, so a short list of tiny words is not condemned.
    return double(shortPieces) > 0.6 * double(pieces.size()) && solid.size() >= 20;
}

const OcrResult& OcrResult::empty() {
    static const OcrResult none;
    return none;
}

QCoro::Task<OcrResult> OcrService::recognize(QString) {
    co_return OcrResult::empty();
}
