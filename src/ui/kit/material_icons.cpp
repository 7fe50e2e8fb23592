#include "ui/kit/material_icons.h"

#include "base/logger.h"
#include "material_icons_paths.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// Glyph outlines are taken at this size and scaled; the icons are drawn on a square em.
constexpr qreal kReferencePixels = 96;

// A name of the package's table and its code point; the name is `length` bytes of the table's text
// from `offset`.
struct CodePointEntry {
    quint32 offset = 0;
    quint32 length = 0;
    char32_t code = 0;
};

struct IconFont {
    // The table's text (names are ASCII) and its entries, sorted by name: a few small blocks
    // instead of a string and a hash node per name.
    QByteArray names;
    std::vector<CodePointEntry> codePoints;
    // The font file, mapped: FreeType reads the glyphs it is asked for from the file's pages
    // instead of from a copy of the whole file.
    QFile file;
    QRawFont font;
    // Outlines on the unit square (the em box), by code point.
    QHash<char32_t, QPainterPath> outlines;
    QSet<QString> warned;

    QLatin1StringView nameOf(const CodePointEntry& entry) const {
        return QLatin1StringView(names.constData() + entry.offset, entry.length);
    }

    std::optional<char32_t> find(QAnyStringView name) const {
        const auto it = std::lower_bound(codePoints.begin(), codePoints.end(), name,
                                         [this](const CodePointEntry& e, QAnyStringView n) {
                                             return QAnyStringView::compare(nameOf(e), n) < 0;
                                         });
        if (it == codePoints.end() || QAnyStringView::compare(nameOf(*it), name) != 0) return std::nullopt;
        return it->code;
    }
};

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// One entry of the package's table, a Sass map with one entry a line: `"restaurant": e56c,`; none
// for any other line.
std::optional<std::pair<QByteArrayView, char32_t>> codePointLine(QByteArrayView line) {
    line = line.trimmed();
    if (line.size() < 4 || line.front() != '"') return std::nullopt;
    const qsizetype close = line.indexOf('"', 1);
    if (close <= 1) return std::nullopt;
    const QByteArrayView name = line.sliced(1, close - 1);
    if (!std::all_of(name.begin(), name.end(), isNameChar)) return std::nullopt;
    QByteArrayView rest = line.sliced(close + 1).trimmed();
    if (!rest.startsWith(':')) return std::nullopt;
    rest = rest.sliced(1).trimmed();
    if (rest.endsWith(',')) rest = rest.chopped(1).trimmed();
    if (rest.size() < 2 || rest.size() > 6 || !std::all_of(rest.begin(), rest.end(), isxdigit))
        return std::nullopt;
    bool ok = false;
    const uint code = rest.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return std::pair{name, char32_t(code)};
}

void readCodePoints(const QString& path, IconFont& font) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray text = file.readAll();
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) end = text.size();
        if (const auto entry = codePointLine(QByteArrayView(text).sliced(at, end - at))) {
            font.codePoints.push_back(
                {quint32(font.names.size()), quint32(entry->first.size()), entry->second});
            font.names.append(entry->first);
        }
        at = end + 1;
    }
    font.names.squeeze();
    std::stable_sort(font.codePoints.begin(), font.codePoints.end(),
                     [&font](const CodePointEntry& a, const CodePointEntry& b) {
                         return font.nameOf(a) < font.nameOf(b);
                     });
    // A name listed twice keeps its last code point, as a map of the table would.
    std::vector<CodePointEntry> unique;
    unique.reserve(font.codePoints.size());
    for (const CodePointEntry& entry : font.codePoints) {
        if (!unique.empty() && font.nameOf(unique.back()) == font.nameOf(entry))
            unique.back() = entry;
        else
            unique.push_back(entry);
    }
    font.codePoints = std::move(unique);
}

IconFont& iconFont() {
    static IconFont* font = [] {
        auto* loaded = new IconFont;
        const QString tablePath = QString::fromUtf8(MOSS_MATERIAL_ICONS_CODEPOINTS);
        const QString fontPath = QString::fromUtf8(MOSS_MATERIAL_ICONS_FONT);
        readCodePoints(tablePath, *loaded);
        loaded->file.setFileName(fontPath);
        const uchar* mapped =
            loaded->file.open(QIODevice::ReadOnly) ? loaded->file.map(0, loaded->file.size()) : nullptr;
        if (mapped)
            loaded->font.loadFromData(
                QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), loaded->file.size()),
                kReferencePixels, QFont::PreferDefaultHinting);
        else
            loaded->font = QRawFont(fontPath, kReferencePixels);
        if (loaded->codePoints.empty() || !loaded->font.isValid())
            Logger::logWarn(
                QStringLiteral("⚠️ Material 图标字体不可用，图标以占位图显示"),
                {.ctx = {{QStringLiteral("font"), fontPath}, {QStringLiteral("codepoints"), tablePath}}});
        return loaded;
    }();
    return *font;
}

// The glyph's outline on the unit square; none when the font has no glyph for the name.
std::optional<QPainterPath> outlineOf(QAnyStringView name) {
    IconFont& icons = iconFont();
    const std::optional<char32_t> code = icons.find(name);
    if (!code || !icons.font.isValid()) return std::nullopt;
    if (const auto cached = icons.outlines.constFind(*code); cached != icons.outlines.constEnd())
        return *cached;
    if (!icons.font.supportsCharacter(uint(*code))) return std::nullopt;
    const char32_t text[] = {*code};
    const QList<quint32> glyphs = icons.font.glyphIndexesForString(QString::fromUcs4(text, 1));
    if (glyphs.isEmpty() || glyphs.first() == 0) return std::nullopt;
    // The em box runs from the ascent above the baseline down by one em.
    const qreal em = icons.font.pixelSize();
    const QPainterPath outline =
        QTransform::fromScale(1 / em, 1 / em)
            .map(icons.font.pathForGlyph(glyphs.first()).translated(0, icons.font.ascent()));
    if (outline.isEmpty()) return std::nullopt;
    icons.outlines.insert(*code, outline);
    return outline;
}

// What stands in for an icon that cannot be drawn: a dashed square with a question mark.
void paintMissing(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal side = box.width();
    QPen pen(color, qMax(1.0, side / 16), Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = side * 0.12;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), side * 0.1, side * 0.1);
    QFont font = painter.font();
    font.setPixelSize(qMax(1, qRound(side * 0.55)));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.38f);
        material_icons::paint(*painter, rect, name_, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(name_, color_); }
    QString key() const override { return QStringLiteral("material_icons"); }

private:
    QString name_;
    QColor color_;
};

}  // namespace

namespace material_icons {

std::optional<char32_t> codePoint(QAnyStringView name) {
    return iconFont().find(name);
}

bool contains(QAnyStringView name) {
    return outlineOf(name).has_value();
}

QStringList missing(const QStringList& names) {
    QStringList absent;
    for (const QString& name : names)
        if (!contains(name)) absent.append(name);
    return absent;
}

void paint(QPainter& painter, const QRectF& rect, QAnyStringView name, const QColor& color) {
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0) return;
    const QRectF box(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto outline = outlineOf(name)) {
        painter.translate(box.topLeft());
        painter.scale(side, side);
        painter.fillPath(*outline, color);
    } else {
        IconFont& icons = iconFont();
        const QString missing = name.toString();
        if (!icons.warned.contains(missing)) {
            icons.warned.insert(missing);
            Logger::logWarn(QStringLiteral("⚠️ 图标缺失，以占位图显示：") + missing);
        }
        paintMissing(painter, box, color);
    }
    painter.restore();
}

QIcon icon(QAnyStringView name, const QColor& color) {
    return QIcon(new GlyphIconEngine(name.toString(), color));
}

}  // namespace material_icons
