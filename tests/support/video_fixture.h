#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QtEndian>

// A small video written at test time: an AVI file of Motion JPEG frames (a colour sweep), which the
// GStreamer plugins every machine here has (base and good) decode. No binary fixture to keep.
inline QByteArray motionJpegAvi(QSize size = QSize(160, 90), int frames = 10, int fps = 10) {
    const auto u32 = [](quint32 v) {
        QByteArray b(4, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto u16 = [](quint16 v) {
        QByteArray b(2, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto chunk = [&u32](const QByteArray& id, const QByteArray& data) {
        QByteArray c = id + u32(quint32(data.size())) + data;
        if (data.size() % 2) c += '\0';
        return c;
    };
    const auto list = [&u32](const QByteArray& type, const QByteArray& data) {
        return QByteArray("LIST") + u32(quint32(data.size() + 4)) + type + data;
    };
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 36) % 360, 200, 220));
        QPainter painter(&image);
        painter.fillRect(QRect(i * size.width() / frames, 0, size.width() / frames, size.height()), Qt::white);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 80);
        jpegs << bytes;
    }
    const quint32 w = quint32(size.width());
    const quint32 h = quint32(size.height());
    QByteArray avih = u32(1000000 / fps) + u32(0) + u32(0) + u32(0x10) + u32(quint32(frames)) + u32(0) + u32(1) +
                      u32(0) + u32(w) + u32(h) + u32(0) + u32(0) + u32(0) + u32(0);
    QByteArray strh = QByteArray("vids") + QByteArray("MJPG") + u32(0) + u16(0) + u16(0) + u32(0) + u32(1) +
                      u32(quint32(fps)) + u32(0) + u32(quint32(frames)) + u32(0) + u32(0xFFFFFFFF) + u32(0) +
                      u16(0) + u16(0) + u16(quint16(w)) + u16(quint16(h));
    QByteArray strf = u32(40) + u32(w) + u32(h) + u16(1) + u16(24) + QByteArray("MJPG") + u32(w * h * 3) + u32(0) +
                      u32(0) + u32(0) + u32(0);
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray index;
    for (const QByteArray& jpeg : jpegs) {
        // Offsets count from the "movi" type of the list.
        index += QByteArray("00dc") + u32(0x10) + u32(quint32(4 + movi.size())) + u32(quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    const QByteArray body = QByteArray("AVI ") + hdrl + list("movi", movi) + chunk("idx1", index);
    return QByteArray("RIFF") + u32(quint32(body.size())) + body;
}
