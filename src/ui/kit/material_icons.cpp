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
#include <QRegularExpression>
#include <QSet>

namespace {

// Glyph outlines are taken at this size and scaled; the icons are drawn on a square em.
constexpr qreal kReferencePixels = 96;

struct IconFont {
    QHash<QString, char32_t> codePoints;
    QRawFont font;
    // Outlines on the unit square (the em box), by code point.
    QHash<char32_t, QPainterPath> outlines;
    QSet<QString> warned;
};

// The package's table is a Sass map with one entry a line: `"restaurant": e56c,`.
QHash<QString, char32_t> readCodePoints(const QString& path) {
    QHash<QString, char32_t> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return table;
    static const QRegularExpression entry(
        QString::fromLatin1(R"re(^\s*"([a-z0-9_]+)"\s*:\s*([0-9a-fA-F]{2,6})\s*,?\s*$)re"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(file.readLine()).trimmed());
        if (!match.hasMatch()) continue;
        bool ok = false;
        const uint code = match.captured(2).toUInt(&ok, 16);
        if (ok) table.insert(match.captured(1), char32_t(code));
    }
    return table;
}

IconFont& iconFont() {
    static IconFont* font = [] {
        auto* loaded = new IconFont;
        const QString tablePath = QString::fromUtf8(MOSS_MATERIAL_ICONS_CODEPOINTS);
        const QString fontPath = QString::fromUtf8(MOSS_MATERIAL_ICONS_FONT);
        loaded->codePoints = readCodePoints(tablePath);
        loaded->font = QRawFont(fontPath, kReferencePixels);
        if (loaded->codePoints.isEmpty() || !loaded->font.isValid())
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
    const auto code = icons.codePoints.constFind(name.toString());
    if (code == icons.codePoints.constEnd() || !icons.font.isValid()) return std::nullopt;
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
    const IconFont& icons = iconFont();
    const auto it = icons.codePoints.constFind(name.toString());
    if (it == icons.codePoints.constEnd()) return std::nullopt;
    return *it;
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
