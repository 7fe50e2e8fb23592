/*
 * Turns a text into a stored attachment name and derives from that the key by which clashes are
 * found. The steps depend on their order: separators and double dots, then blanks, then forbidden
 * characters, then the edges, and the length cut last. The key starts from the stored form, so
 * names that differ only in case or in what storing evens out share one key.
 */
#include "base/attachment_name.h"

namespace {

// Every run of white space (QChar::isSpace is Unicode's White_Space, U+3000 included) becomes
// one blank.
QString collapseSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace) out += u' ';
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

bool isReplaced(QChar c) {
    switch (c.unicode()) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'?':
        case u'*':
        case u'/':
            return true;
        default:
            return c.unicode() <= 0x1F;
    }
}

bool isEdge(QChar c) {
    return c == u'_' || c == u'.' || c.isSpace();
}

}  // namespace

QString attachmentNameCut(const QString& text, qsizetype units) {
    if (units >= text.size()) return text;
    if (units <= 0) return QString();
    qsizetype end = units;
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

QString attachmentStoredName(const QString& name) {
    QString text = name;
    text.replace(u'\\', u'/');
    text.replace(QStringLiteral(".."), QString());
    // Done before the replacement below, so a tab or line feed becomes a blank and not "_".
    text = collapseSpaces(text);

    QString replaced;
    replaced.reserve(text.size());
    for (const QChar c : text) {
        const QChar out = isReplaced(c) ? QChar(u'_') : c;
        // Drops a "_" after a "_", typed or replaced alike: "a:?_b" becomes "a_b".
        if (out == u'_' && replaced.endsWith(u'_')) continue;
        replaced += out;
    }

    qsizetype begin = 0;
    qsizetype end = replaced.size();
    while (begin < end && isEdge(replaced.at(begin))) ++begin;
    while (end > begin && isEdge(replaced.at(end - 1))) --end;
    const QString stored = replaced.mid(begin, end - begin);
    if (stored.isEmpty()) return QStringLiteral("附件");
    return attachmentNameCut(stored, kAttachmentNameMaxLength);
}

QString attachmentNameKey(const QString& name) {
    // The length cut comes after the edges are stripped and can leave a blank at the end, hence
    // the trim.
    return collapseSpaces(attachmentStoredName(name).trimmed()).toLower();
}
