#pragma once

#include <QAnyStringView>
#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QStringList>
#include <optional>

class QPainter;

// Icons of the Material icon set, by their names ("restaurant", "account_balance_wallet"). The
// glyphs come from the Material icon font of the system's fonts-material-design-icons-iconfont
// package, and the names are looked up in that package's own table of names and code points, both
// read once on first use. Use only on the user-interface thread.
//
// A name without a glyph (unknown to the table, or absent from the font, or the package missing)
// is never drawn as nothing: it paints a dashed square with a question mark and logs one warning
// per name.
namespace material_icons {

// The code point of the name in the package's table; none for an unknown name.
std::optional<char32_t> codePoint(QAnyStringView name);

// The font has a glyph for the name.
bool contains(QAnyStringView name);

// The names of `names` that have no glyph, in the given order.
QStringList missing(const QStringList& names);

// Paints the icon, as large as fits and centred, into `rect` in `color`.
void paint(QPainter& painter, const QRectF& rect, QAnyStringView name, const QColor& color);

// The icon in `color`, sharp at every size and device pixel ratio; disabled it is drawn faded.
QIcon icon(QAnyStringView name, const QColor& color);

}  // namespace material_icons
