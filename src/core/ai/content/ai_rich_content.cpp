/*
 * Reads the assistant's rich blocks (text, tables, charts) from JSON, writes them back and renders
 * them as plain text. Reading is tolerant: a malformed part is dropped or given a default while
 * the rest is kept, and the size limits are applied here. parseAiContentBlocks chooses the reader
 * by the "type" member, and the writers emit that same member, so stored blocks can be read again.
 * The flattened text serves sharing and also the decision whether the blocks are shown in place of
 * the plain reply.
 */
#include "core/ai/content/ai_rich_content.h"

#include "base/json_util.h"
#include "base/money.h"
#include "core/ai/content/ai_rich_content_wire.h"

#include <charconv>
#include <cmath>

namespace {

const Json& memberOf(const Json& object, const char* key) {
    return json::member(object, key);
}

std::optional<QString> aiRichContentStringMember(const Json& object, const char* key) {
    const Json& value = memberOf(object, key);
    if (!value.is_string()) return std::nullopt;
    return json::toQ(value.get_ref<const std::string&>());
}

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// Whole numbers are written as JSON integers so that 13 stays "13" rather than "13.0".
Json jsonNumber(double value) {
    // JSON has no form for NaN or infinity, so both become 0.
    if (!std::isfinite(value)) return Json(0);
    // The bound lies just under 2^53, the range where a double holds every whole number exactly,
    // and it keeps the cast within qint64. Larger values stay floating point.
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15) return Json(qint64(value));
    return Json(value);
}

std::optional<double> positiveNumber(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(number > 0)) return std::nullopt;
    return number;
}

// Gives any JSON value a readable form for a table cell, calling itself for nested values: [1,
// "a", null] becomes "[1, a, ]", and an object lists its members as "key: value" in braces.
QString displayText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return QString();
        case Json::value_t::string:
            return json::toQ(value.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        case Json::value_t::number_integer:
            return QString::number(value.get<qint64>());
        case Json::value_t::number_unsigned:
            return QString::number(value.get<quint64>());
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            const double whole = std::round(number);
            // A float within a millionth of a whole number is shown as that number, which hides
            // rounding noise: 2.9999999 shows as "3", while 2.5 stays "2.5".
            if (std::isfinite(number) && std::fabs(number - whole) <= 1e-6) return ecmaNumberText(whole);
            return ecmaNumberText(number);
        }
        case Json::value_t::array: {
            QStringList parts;
            for (const Json& item : value) parts.append(displayText(item));
            return u'[' + parts.join(QStringLiteral(", ")) + u']';
        }
        case Json::value_t::object: {
            QStringList parts;
            for (const auto& [key, item] : value.items())
                parts.append(json::toQ(key) + QStringLiteral(": ") + displayText(item));
            return u'{' + parts.join(QStringLiteral(", ")) + u'}';
        }
        default:
            return QString();
    }
}

// A string member trimmed, or none when it is not a string or trims to nothing.
std::optional<QString> readChartString(const Json& object, const char* key) {
    const std::optional<QString> text = aiRichContentStringMember(object, key);
    if (!text) return std::nullopt;
    QString trimmed = aiTrimmed(*text);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// A name given as a string with something in it, trimmed.
std::optional<QString> readName(const Json& object, const char* key) {
    const std::optional<QString> text = aiRichContentStringMember(object, key);
    if (!text || isAiBlank(*text)) return std::nullopt;
    return aiTrimmed(*text);
}

QStringList readCategories(const Json& object) {
    QStringList categories;
    const Json& list = memberOf(object, "categories");
    if (!list.is_array()) return categories;
    for (const Json& item : list) {
        const QString text = aiTrimmed(json::text(item));
        // Blank names are skipped before the limit is checked, so they use up no room.
        if (text.isEmpty()) continue;
        categories.append(text);
        if (categories.size() == kAiMaxChartCategories) break;
    }
    return categories;
}

// `categoryCount` is the number of categories already read. Each series comes out with exactly
// that many values: for three categories, [5] becomes 5, 0, 0 and [1, 2, 3, 4] loses the 4. An
// entry that is not an object, or has no array of values, is skipped.
QList<AiChartSeries> readSeries(const Json& object, int categoryCount) {
    QList<AiChartSeries> series;
    const Json& list = memberOf(object, "series");
    if (!list.is_array()) return series;
    for (const Json& item : list) {
        if (!item.is_object()) continue;
        const Json& values = memberOf(item, "values");
        if (!values.is_array()) continue;
        AiChartSeries one;
        for (const Json& value : values) {
            if (one.values.size() == categoryCount) break;
            one.values.append(aiChartNumber(value));
        }
        while (one.values.size() < categoryCount) one.values.append(0);
        // The fallback number counts the series kept so far, so an unnamed series after one kept
        // series is "系列2", however many entries were skipped between them.
        one.name =
            readName(item, "name").value_or(QStringLiteral("系列") + QString::number(series.size() + 1));
        series.append(one);
        if (series.size() == kAiMaxChartSeries) break;
    }
    return series;
}

QList<AiChartSlice> readSlices(const Json& object) {
    QList<AiChartSlice> slices;
    const Json* list = &memberOf(object, "slices");
    // "data" is read only when "slices" is null; a "slices" of another wrong type gives no slices
    // at all.
    if (list->is_null()) list = &memberOf(object, "data");
    if (!list->is_array()) return slices;
    for (const Json& item : *list) {
        if (!item.is_object()) continue;
        // "label" stands in when "name" is missing, blank or not a string.
        const QString name = readName(item, "name").value_or(readName(item, "label").value_or(QString()));
        const double value = aiChartNumber(memberOf(item, "value"));
        // A slice needs a name and a share above zero. With positive values alone, the total used
        // for percentages is positive too.
        if (name.isEmpty() || !(value > 0)) continue;
        slices.append({name, value});
        if (slices.size() == kAiMaxChartSlices) break;
    }
    return slices;
}

// Cuts only the end, so indentation or an empty first cell at the start of a text is kept.
QString trimmedEnd(QString text) {
    qsizetype end = text.size();
    while (end > 0 && isAiWhitespace(text.at(end - 1))) --end;
    text.truncate(end);
    return text;
}

qsizetype nonWhitespaceLength(const QString& text) {
    qsizetype count = 0;
    for (QChar c : text)
        if (!isAiWhitespace(c)) ++count;
    return count;
}

}  // namespace

bool isAiWhitespace(QChar c) {
    // QChar::isSpace does not count U+FEFF, the byte order mark, so it is added here. The trimming
    // and blank tests in this code all go through this function and agree on it.
    return c.isSpace() || c == QChar(0xFEFF);
}

bool isAiBlank(const QString& text) {
    // Empty text never enters the loop and so counts as blank.
    for (QChar c : text)
        if (!isAiWhitespace(c)) return false;
    return true;
}

QString aiTrimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isAiWhitespace(text.at(start))) ++start;
    while (end > start && isAiWhitespace(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// Writes a double the way JavaScript turns a number into a string. The value is split into its
// significant digits and `n`, the place of the decimal point, and the size of `n` selects plain or
// exponent form. For 1234.5 the digits are "12345" and `n` is 4.
QString ecmaNumberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero compares equal to 0 as well, so it is written without a sign.
    if (value == 0) return QStringLiteral("0");
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    // "d.ddde±xx": the significant digits and the decimal exponent.
    const size_t ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    // Only digits may remain, as their count `k` is compared with the point's position.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
    std::string out;
    // The point falls at or behind the last digit, so zeros fill the gap: 1500 has digits "15" and
    // `n` 4 and gives "15" + "00". The limit of 21 writes 1e20 in full, while 1e21 takes the
    // exponent form.
    if (k <= n && n <= 21) {
        out = digits + std::string(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls between digits: "12345" with `n` 4 gives "1234.5".
        out = digits.substr(0, size_t(n)) + '.' + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions get leading zeros: 0.00015 has digits "15" and `n` -3 and gives "0." +
        // "000" + "15". From 1e-7 downwards the exponent form takes over.
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // One digit goes before the point, and the sign of the exponent is written even when
        // positive: 1e21 gives "1e+21" and 1.5e-7 gives "1.5e-7".
        const int e = n - 1;
        out = digits.substr(0, 1);
        if (k > 1) out += '.' + digits.substr(1);
        out += 'e';
        out += e < 0 ? '-' : '+';
        out += std::to_string(std::abs(e));
    }
    if (value < 0) out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

// ---- styles ----

std::optional<AiRichStyle> ai_rich_json::readStyle(const Json& value) {
    // Anything but an object means no style. Inside an object a member of the wrong type counts as
    // absent, so one bad value does not cost the others; an empty object still gives a style with
    // nothing set.
    if (!value.is_object()) return std::nullopt;
    AiRichStyle style;
    style.color = aiRichContentStringMember(value, "color");
    style.background = aiRichContentStringMember(value, "background");
    style.bold = memberOf(value, "bold").is_boolean() && memberOf(value, "bold").get<bool>();
    style.italic = memberOf(value, "italic").is_boolean() && memberOf(value, "italic").get<bool>();
    if (memberOf(value, "font_size").is_number()) style.fontSize = memberOf(value, "font_size").get<double>();
    style.align = aiRichContentStringMember(value, "align");
    return style;
}

// Writes only what is set: empty strings and false flags are left out, and reading takes their
// absence as the same default look.
Json ai_rich_json::toJson(const AiRichStyle& style) {
    Json out = Json::object();
    if (hasText(style.color)) out["color"] = json::str(*style.color);
    if (hasText(style.background)) out["background"] = json::str(*style.background);
    if (style.bold) out["bold"] = true;
    if (style.italic) out["italic"] = true;
    if (style.fontSize) out["font_size"] = jsonNumber(*style.fontSize);
    if (hasText(style.align)) out["align"] = json::str(*style.align);
    return out;
}

std::optional<AiTableStyle> ai_rich_json::readTableStyle(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    AiTableStyle style;
    style.background = aiRichContentStringMember(value, "background");
    style.headerBackground = aiRichContentStringMember(value, "header_background");
    style.headerColor = aiRichContentStringMember(value, "header_color");
    style.borderColor = aiRichContentStringMember(value, "border_color");
    style.alternateRowBackground = aiRichContentStringMember(value, "alternate_row_background");
    if (memberOf(value, "font_size").is_number()) style.fontSize = memberOf(value, "font_size").get<double>();
    style.align = aiRichContentStringMember(value, "align");
    // Kept unset unless a boolean is given, so "not stated" stays distinct from false. The writer
    // below likewise writes an explicit false.
    if (memberOf(value, "header_bold").is_boolean())
        style.headerBold = memberOf(value, "header_bold").get<bool>();
    return style;
}

Json ai_rich_json::toJson(const AiTableStyle& style) {
    Json out = Json::object();
    if (hasText(style.background)) out["background"] = json::str(*style.background);
    if (hasText(style.headerBackground)) out["header_background"] = json::str(*style.headerBackground);
    if (hasText(style.headerColor)) out["header_color"] = json::str(*style.headerColor);
    if (hasText(style.borderColor)) out["border_color"] = json::str(*style.borderColor);
    if (hasText(style.alternateRowBackground))
        out["alternate_row_background"] = json::str(*style.alternateRowBackground);
    if (style.fontSize) out["font_size"] = jsonNumber(*style.fontSize);
    if (hasText(style.align)) out["align"] = json::str(*style.align);
    if (style.headerBold) out["header_bold"] = *style.headerBold;
    return out;
}

// ---- text ----

std::optional<AiTextBlock> ai_rich_json::readText(const Json& object) {
    const std::optional<QString> text = aiRichContentStringMember(object, "text");
    // Blank text makes no block, but other text is kept untrimmed, with its line breaks and
    // indentation.
    if (!text || isAiBlank(*text)) return std::nullopt;
    return AiTextBlock{*text, readStyle(memberOf(object, "style"))};
}

Json ai_rich_json::toJson(const AiTextBlock& block) {
    Json out = Json::object();
    // parseAiContentBlocks picks the reader by this member, so its value must match the one
    // compared there.
    out["type"] = "text";
    out["text"] = json::str(block.text);
    if (block.style) out["style"] = toJson(*block.style);
    return out;
}

// ---- tables ----

std::optional<AiTableColumn> ai_rich_json::readColumn(const Json& value) {
    const std::optional<QString> title = aiRichContentStringMember(value, "title");
    // A column needs a title that is a string, though an empty string is enough; without one the
    // column is dropped.
    if (!value.is_object() || !title) return std::nullopt;
    AiTableColumn column;
    column.title = *title;
    column.width = positiveNumber(memberOf(value, "width"));
    column.align = aiRichContentStringMember(value, "align");
    column.style = readStyle(memberOf(value, "style"));
    return column;
}

Json ai_rich_json::toJson(const AiTableColumn& column) {
    Json out = Json::object();
    out["title"] = json::str(column.title);
    if (column.width) out["width"] = jsonNumber(*column.width);
    if (hasText(column.align)) out["align"] = json::str(*column.align);
    if (column.style) out["style"] = toJson(*column.style);
    return out;
}

// Takes a bare value such as 12, or an object with "text" or else "value", and a style. It never
// refuses a cell: an unusable one becomes empty, so the cells after it keep their column.
AiTableCellData ai_rich_json::readCell(const Json& value) {
    AiTableCellData cell;
    const Json* shown = &value;
    if (value.is_object()) {
        shown = &memberOf(value, "text");
        if (shown->is_null()) shown = &memberOf(value, "value");
        cell.style = readStyle(memberOf(value, "style"));
    }
    QString text = displayText(*shown);
    if (isAiBlank(text)) text.clear();
    // The limit counts UTF-16 units, as QString sizes do.
    if (text.size() > kAiMaxCellText) text.truncate(kAiMaxCellText);
    cell.text = text;
    return cell;
}

Json ai_rich_json::toJson(const AiTableCellData& cell) {
    Json out = Json::object();
    out["text"] = json::str(cell.text);
    if (cell.style) out["style"] = toJson(*cell.style);
    return out;
}

Json ai_rich_json::toJson(const AiTableDataRow& row) {
    Json out = Json::object();
    Json list = Json::array();
    for (const AiTableCellData& cell : row.cells) list.push_back(toJson(cell));
    out["cells"] = std::move(list);
    if (row.style) out["style"] = toJson(*row.style);
    return out;
}

std::optional<AiTableDataRow> ai_rich_json::readRow(const Json& value) {
    AiTableDataRow row;
    // A row is either a bare array of cells or an object with "cells" and a style, and both forms
    // end in the same loop. The writer produces the object form.
    const Json* cells = &value;
    if (value.is_object()) {
        cells = &memberOf(value, "cells");
        row.style = readStyle(memberOf(value, "style"));
    }
    // Only a row without an array of cells is refused; an empty array makes a row with no cells.
    if (!cells->is_array()) return std::nullopt;
    for (const Json& item : *cells) {
        if (row.cells.size() == kAiMaxRowCells) break;
        row.cells.append(readCell(item));
    }
    return row;
}

int AiTableBlock::effectiveColumnCount() const {
    qsizetype count = columns.size();
    // Rows are not fitted to the columns, so the longest row may decide: two columns and a row of
    // four cells give 4. With neither columns nor rows the count is 0.
    for (const AiTableDataRow& row : rows) count = std::max(count, row.cells.size());
    return int(count);
}

std::optional<AiTableBlock> ai_rich_json::readTable(const Json& object) {
    // A table is never refused, so the result may have neither columns nor rows. In both loops a
    // malformed entry is passed over without counting towards the limit.
    AiTableBlock table;
    if (const Json& list = memberOf(object, "columns"); list.is_array()) {
        for (const Json& item : list) {
            if (table.columns.size() == kAiMaxTableColumns) break;
            if (std::optional<AiTableColumn> column = readColumn(item)) table.columns.append(*column);
        }
    }
    if (const Json& list = memberOf(object, "rows"); list.is_array()) {
        for (const Json& item : list) {
            if (table.rows.size() == kAiMaxTableRows) break;
            if (std::optional<AiTableDataRow> row = readRow(item)) table.rows.append(*row);
        }
    }
    if (const std::optional<QString> title = aiRichContentStringMember(object, "title");
        title && !isAiBlank(*title))
        table.title = *title;
    table.titleStyle = readStyle(memberOf(object, "title_style"));
    table.style = readTableStyle(memberOf(object, "style"));
    return table;
}

Json ai_rich_json::toJson(const AiTableBlock& table) {
    Json out = Json::object();
    out["type"] = "table";
    if (hasText(table.title)) out["title"] = json::str(*table.title);
    if (table.titleStyle) out["title_style"] = toJson(*table.titleStyle);
    // Columns are left out when there are none, while "rows" is written even when empty.
    if (!table.columns.isEmpty()) {
        Json list = Json::array();
        for (const AiTableColumn& column : table.columns) list.push_back(toJson(column));
        out["columns"] = std::move(list);
    }
    Json list = Json::array();
    for (const AiTableDataRow& row : table.rows) list.push_back(toJson(row));
    out["rows"] = std::move(list);
    if (table.style) out["style"] = toJson(*table.style);
    return out;
}

// ---- charts ----

QString aiChartKindName(AiChartKind kind) {
    // These names are stored as "chart_type" and must stay the ones readChart accepts, or a saved
    // chart is lost on reading.
    switch (kind) {
        case AiChartKind::bar:
            return QStringLiteral("bar");
        case AiChartKind::pie:
            return QStringLiteral("pie");
        case AiChartKind::line:
            break;
    }
    return QStringLiteral("line");
}

double aiChartNumber(const Json& value) {
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        bool ok = false;
        // Numbers given as text are accepted: " 12.5 " gives 12.5, and text that is no number
        // gives 0.
        number = aiTrimmed(json::text(value)).toDouble(&ok);
        if (!ok) number = 0;
    }
    // The text parser also accepts words such as "inf" and "nan", so the result is checked here
    // for both branches.
    return std::isfinite(number) ? number : 0;
}

QString aiChartValueText(double value) {
    if (!std::isfinite(value)) value = 0;
    // Whole values get no decimals and others two: 12 gives "12" and 12.5 gives "12.50".
    return formatFixed(value, value == std::round(value) ? 0 : 2);
}

bool AiChartBlock::hasData() const {
    // Only the list that the kind draws from counts, so a pie with series but no slices has no
    // data.
    return chartKind == AiChartKind::pie ? !slices.isEmpty() : !series.isEmpty();
}

std::optional<AiChartBlock> ai_rich_json::readChart(const Json& object) {
    // Case and surrounding white space do not matter, so " Bar " is a bar chart; an unknown kind
    // refuses the whole chart.
    const QString kind = aiTrimmed(json::text(memberOf(object, "chart_type"))).toLower();
    AiChartBlock chart;
    if (kind == u"line")
        chart.chartKind = AiChartKind::line;
    else if (kind == u"bar")
        chart.chartKind = AiChartKind::bar;
    else if (kind == u"pie")
        chart.chartKind = AiChartKind::pie;
    else
        return std::nullopt;
    chart.title = readChartString(object, "title");
    chart.unit = readChartString(object, "unit").value_or(QString());
    chart.xLabel = readChartString(object, "x_label").value_or(QString());
    chart.yLabel = readChartString(object, "y_label").value_or(QString());
    // A pie returns here, so categories and series in its JSON are not read.
    if (chart.chartKind == AiChartKind::pie) {
        chart.slices = readSlices(object);
        if (chart.slices.isEmpty()) return std::nullopt;
        return chart;
    }
    // Categories come first because their count fixes the length of every series. Without at least
    // one category and one series there is nothing to plot, and the chart is refused.
    chart.categories = readCategories(object);
    if (chart.categories.isEmpty()) return std::nullopt;
    chart.series = readSeries(object, int(chart.categories.size()));
    if (chart.series.isEmpty()) return std::nullopt;
    return chart;
}

Json ai_rich_json::toJson(const AiChartBlock& chart) {
    Json out = Json::object();
    out["type"] = "chart";
    out["chart_type"] = json::str(aiChartKindName(chart.chartKind));
    if (chart.title && !isAiBlank(*chart.title)) out["title"] = json::str(*chart.title);
    if (!chart.unit.isEmpty()) out["unit"] = json::str(chart.unit);
    if (!chart.xLabel.isEmpty()) out["x_label"] = json::str(chart.xLabel);
    if (!chart.yLabel.isEmpty()) out["y_label"] = json::str(chart.yLabel);
    // The lists are written by whether they hold anything, not by the chart's kind.
    if (!chart.categories.isEmpty()) {
        Json list = Json::array();
        for (const QString& category : chart.categories) list.push_back(json::str(category));
        out["categories"] = std::move(list);
    }
    if (!chart.series.isEmpty()) {
        Json list = Json::array();
        for (const AiChartSeries& one : chart.series) {
            Json values = Json::array();
            for (double value : one.values) values.push_back(jsonNumber(value));
            Json item = Json::object();
            item["name"] = json::str(one.name);
            item["values"] = std::move(values);
            list.push_back(std::move(item));
        }
        out["series"] = std::move(list);
    }
    if (!chart.slices.isEmpty()) {
        Json list = Json::array();
        for (const AiChartSlice& slice : chart.slices) {
            Json item = Json::object();
            item["name"] = json::str(slice.name);
            item["value"] = jsonNumber(slice.value);
            list.push_back(std::move(item));
        }
        out["slices"] = std::move(list);
    }
    return out;
}

// ---- the list ----

AiContentBlocks parseAiContentBlocks(const Json& value) {
    AiContentBlocks blocks;
    if (!value.is_array()) return blocks;
    for (const Json& item : value) {
        if (!item.is_object()) continue;
        // The limit counts blocks that were kept, so refused or unknown entries take no room.
        if (blocks.size() == kAiMaxBlocks) break;
        const Json& type = memberOf(item, "type");
        if (!type.is_string()) continue;
        const std::string& kind = type.get_ref<const std::string&>();
        if (kind == "text") {
            if (std::optional<AiTextBlock> block = ai_rich_json::readText(item)) blocks.append(*block);
        } else if (kind == "table") {
            if (std::optional<AiTableBlock> block = ai_rich_json::readTable(item)) blocks.append(*block);
        } else if (kind == "chart") {
            std::optional<AiChartBlock> block = ai_rich_json::readChart(item);
            if (block && block->hasData()) blocks.append(*block);
        }
    }
    return blocks;
}

Json aiContentBlockToJson(const AiContentBlock& block) {
    // The overload for the block's own type is chosen at compile time, so a new block type does
    // not compile until it has a toJson. The parser and the flattening branch by hand and give no
    // such reminder.
    return std::visit([](const auto& one) { return ai_rich_json::toJson(one); }, block);
}

Json aiContentBlocksToJson(const AiContentBlocks& blocks) {
    Json list = Json::array();
    for (const AiContentBlock& block : blocks) list.push_back(aiContentBlockToJson(block));
    return list;
}

// One line for the title, one for the column titles and one per row, with tabs between cells, so
// the text can be pasted into a spreadsheet.
QString _tableBlockPlainText(const AiTableBlock& table) {
    QString out;
    if (table.title && !isAiBlank(*table.title)) out += *table.title + u'\n';
    if (!table.columns.isEmpty()) {
        QStringList titles;
        for (const AiTableColumn& column : table.columns) titles.append(column.title);
        out += titles.join(u'\t') + u'\n';
    }
    for (const AiTableDataRow& row : table.rows) {
        QStringList texts;
        for (const AiTableCellData& cell : row.cells) texts.append(cell.text);
        out += texts.join(u'\t') + u'\n';
    }
    // Removes the last line break, and with it any tabs that empty cells leave at the very end.
    return trimmedEnd(out);
}

QString _chartBlockPlainText(const AiChartBlock& chart) {
    QString out;
    if (chart.title && !isAiBlank(*chart.title)) out += *chart.title + u'\n';
    if (chart.chartKind == AiChartKind::pie) {
        // The total has to be known before the first percentage, hence two passes over the slices.
        // Values 30 and 10 give 40, and so 75.0 and 25.0 percent.
        double total = 0;
        for (const AiChartSlice& slice : chart.slices) total += slice.value;
        for (const AiChartSlice& slice : chart.slices) {
            out += slice.name + u' ' + chart.unit + aiChartValueText(slice.value);
            // Guards the division for a chart built without the reader, which lets only positive
            // slices through.
            if (total > 0)
                out +=
                    QStringLiteral("（") + formatFixed(slice.value / total * 100, 1) + QStringLiteral("%）");
            out += u'\n';
        }
    } else {
        for (const AiChartSeries& one : chart.series) {
            for (qsizetype i = 0; i < chart.categories.size(); ++i) {
                // A chart from the reader has a value for each category; for one built elsewhere
                // with a shorter list, the missing values show as 0.
                const double value = i < one.values.size() ? one.values.at(i) : 0;
                out += chart.categories.at(i) + QChar(0x3000) + one.name + u' ' + chart.unit +
                       aiChartValueText(value) + u'\n';
            }
        }
    }
    return trimmedEnd(out);
}

QString flattenAiContentBlocks(const AiContentBlocks& blocks) {
    QStringList pieces;
    for (const AiContentBlock& block : blocks) {
        QString piece;
        if (const auto* text = std::get_if<AiTextBlock>(&block))
            piece = text->text;
        else if (const auto* table = std::get_if<AiTableBlock>(&block))
            piece = _tableBlockPlainText(*table);
        else if (const auto* chart = std::get_if<AiChartBlock>(&block))
            piece = _chartBlockPlainText(*chart);
        // Blank pieces are left out, so an empty table or chart leaves no empty line in the joined
        // text.
        if (!isAiBlank(piece)) pieces.append(piece);
    }
    return pieces.join(u'\n');
}

// Decides whether the blocks replace the plain reply. A table with rows or a chart with data
// settles it at once, as plain text cannot show them equally well. Blocks without either must
// carry enough of the reply's text, so that a fragment does not hide a longer answer.
bool shouldRenderAiRichBlocks(const AiContentBlocks& blocks, const QString& reply) {
    if (blocks.isEmpty()) return false;
    for (const AiContentBlock& block : blocks) {
        if (const auto* table = std::get_if<AiTableBlock>(&block); table && !table->rows.isEmpty())
            return true;
        if (const auto* chart = std::get_if<AiChartBlock>(&block); chart && chart->hasData()) return true;
    }
    const QString flattened = flattenAiContentBlocks(blocks);
    const QString trimmedReply = aiTrimmed(reply);
    // With no reply to fall back on, any text in the blocks is enough.
    if (trimmedReply.isEmpty()) return !isAiBlank(flattened);
    const qsizetype f = nonWhitespaceLength(flattened);
    const qsizetype r = nonWhitespaceLength(trimmedReply);
    if (r == 0) return f > 0;
    // The blocks need at least 40 percent of the reply's characters, white space not counted. For
    // a reply of 100, 40 pass (400 >= 400) and 39 do not (390 < 400). Multiplying keeps the
    // comparison in whole numbers.
    return f * 10 >= r * 4;
}
