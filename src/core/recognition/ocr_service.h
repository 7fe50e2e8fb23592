#pragma once

// Recognition: local text recognition. This build reads no text on the device: pictures are read
// once, by the service, so every caller uploads its picture.

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

struct OcrLine {
    QString text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    // {"text", "x", "y", "w", "h"}.
    Json toJson() const;
};

struct OcrResult {
    QString text;
    QList<OcrLine> lines;

    // The trimmed text is not empty.
    bool hasText() const;
    // Whether the text looks like garbled recognition rather than what the picture says: long
    // enough, no amount, and a garbled character or mostly one- and two-character pieces.
    bool looksUnreadable() const;

    static const OcrResult& empty();
};

class OcrService {
public:
    // Answers the empty result at once, for any path, without opening the file; never fails.
    static QCoro::Task<OcrResult> recognize(QString path);
};
