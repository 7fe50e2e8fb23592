#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One part of a multipart/form-data body as a test reads it back.
struct MultipartPart {
    QString name;
    std::optional<QString> fileName;  // none for a text field
    QByteArray data;
};

// The parts of `body`, sent with the content type `contentType` (which names the boundary), in
// order; empty when the type names no boundary.
inline QList<MultipartPart> multipartParts(const QByteArray& contentType, const QByteArray& body) {
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0) return {};
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<MultipartPart> parts;
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        if (body.mid(from, 2) == "--") break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", from);
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd);
        if (headEnd < 0 || next < 0) break;
        const QByteArray head = body.mid(from, headEnd - from);
        MultipartPart part;
        const auto quoted = [&head](const QByteArray& key) -> std::optional<QString> {
            const QByteArray marker = key + "=\"";
            const qsizetype start = head.indexOf(marker);
            if (start < 0) return std::nullopt;
            const qsizetype valueStart = start + marker.size();
            return QString::fromUtf8(head.mid(valueStart, head.indexOf('"', valueStart) - valueStart));
        };
        // "filename" also holds "name": look for the bare key after a separator.
        const qsizetype nameAt = head.indexOf("; name=\"");
        if (nameAt >= 0) {
            const qsizetype valueStart = nameAt + 8;
            part.name = QString::fromUtf8(head.mid(valueStart, head.indexOf('"', valueStart) - valueStart));
        }
        part.fileName = quoted("filename");
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts << part;
        from = next + 2;
    }
    return parts;
}
