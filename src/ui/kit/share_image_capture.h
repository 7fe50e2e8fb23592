#pragma once

// Share pictures: a share card rendered off-screen and written as a PNG file that outward sharing
// then copies to the clipboard.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

// The folder of share pictures: privateTempDir() + "/share", made when missing. Throws AppError
// when the private folder cannot be made.
QString shareImageDir();

// The pixel ratio a card of `height` logical pixels is rendered at, so tall cards stay within a
// bounded bitmap: above 4200 → 1.0, above 2400 → 1.5, above 1200 → 2.0, else 2.5.
double shareImagePixelRatio(int height);

// Renders `card` (never shown; 360 wide, as tall as its content) after one turn of the event loop
// and the settle delay, and writes it as shareImageDir() + "/" + `filePrefix` + "_" + epoch
// milliseconds + ".png" (a later millisecond when that name is taken; nothing is overwritten). The
// PNG encoding, the AIGC label chunk (when `aigcMetadata` is given and not empty) and the write run
// off the event loop. Pictures older than 24 hours in that folder are removed first. `boundaryKey`
// becomes the card's object name. Answers nothing, with its warning in the log, when `context` is
// no longer shown, after 8 s, or on any failure. Never throws.
QCoro::Task<std::optional<QString>> captureShareImagePng(
    QString boundaryKey, std::unique_ptr<QWidget> card, QWidget* context, QString filePrefix,
    std::optional<QString> aigcMetadata = std::nullopt,
    std::chrono::milliseconds settleDelay = std::chrono::milliseconds(180));
