#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The rich content of an assistant reply: an ordered list of text, table and chart blocks (read
// from and written to JSON by ai_rich_content_wire.h), flattened to plain text, and the rule that
// decides whether a reply shows its blocks or its plain text. Pure data: no drawing, no input or
// output. Texts are measured and cut in UTF-16 code units.

inline constexpr int kAiMaxBlocks = 50;
inline constexpr int kAiMaxTableColumns = 20;
inline constexpr int kAiMaxTableRows = 200;
inline constexpr int kAiMaxRowCells = 20;
inline constexpr int kAiMaxCellText = 2000;
inline constexpr int kAiMaxChartCategories = 30;
inline constexpr int kAiMaxChartSeries = 6;
inline constexpr int kAiMaxChartSlices = 15;

// White space of these blocks: Unicode white space (no-break and ideographic space included) and
// U+FEFF, which QChar::isSpace leaves out.
bool isAiWhitespace(QChar c);
bool isAiBlank(const QString& text);
QString aiTrimmed(const QString& text);

// The shortest text that reads back as the same double, laid out as ECMAScript writes numbers
// (plain digits from 1e-6 up to below 1e21, else "1.5e+21" / "1e-7").
QString ecmaNumberText(double value);

// The style of a text block, a table title, a column, a row or a cell. Texts are kept as received;
// the view decides whether a colour or an alignment is readable.
struct AiRichStyle {
    std::optional<QString> color;
    std::optional<QString> background;
    bool bold = false;
    bool italic = false;
    std::optional<double> fontSize;
    std::optional<QString> align;

    bool operator==(const AiRichStyle&) const = default;
};

struct AiTableStyle {
    std::optional<QString> background;
    std::optional<QString> headerBackground;
    std::optional<QString> headerColor;
    std::optional<QString> borderColor;
    std::optional<QString> alternateRowBackground;
    std::optional<double> fontSize;
    std::optional<QString> align;
    std::optional<bool> headerBold;

    bool operator==(const AiTableStyle&) const = default;
};

struct AiTextBlock {
    QString text;  // never blank, kept exactly as received
    std::optional<AiRichStyle> style;

    bool operator==(const AiTextBlock&) const = default;
};

struct AiTableColumn {
    QString title;
    std::optional<double> width;  // a positive proportion
    std::optional<QString> align;
    std::optional<AiRichStyle> style;

    bool operator==(const AiTableColumn&) const = default;
};

struct AiTableCellData {
    QString text;  // at most kAiMaxCellText units, empty when blank
    std::optional<AiRichStyle> style;

    bool operator==(const AiTableCellData&) const = default;
};

struct AiTableDataRow {
    QList<AiTableCellData> cells;
    std::optional<AiRichStyle> style;

    bool operator==(const AiTableDataRow&) const = default;
};

struct AiTableBlock {
    std::optional<QString> title;
    std::optional<AiRichStyle> titleStyle;
    QList<AiTableColumn> columns;
    QList<AiTableDataRow> rows;
    std::optional<AiTableStyle> style;

    // The larger of the column count and the cell count of the longest row.
    int effectiveColumnCount() const;

    bool operator==(const AiTableBlock&) const = default;
};

enum class AiChartKind { line, bar, pie };

struct AiChartSeries {
    QString name;
    QList<double> values;  // exactly as many as the chart's categories
    bool operator==(const AiChartSeries&) const = default;
};

struct AiChartSlice {
    QString name;
    double value = 0;  // always greater than 0
    bool operator==(const AiChartSlice&) const = default;
};

struct AiChartBlock {
    AiChartKind chartKind = AiChartKind::line;
    std::optional<QString> title;
    QString unit;
    QString xLabel;
    QString yLabel;
    QStringList categories;       // empty for a pie
    QList<AiChartSeries> series;  // empty for a pie
    QList<AiChartSlice> slices;   // empty for a line or bar chart

    bool hasData() const;

    bool operator==(const AiChartBlock&) const = default;
};

QString aiChartKindName(AiChartKind kind);

// A value as the charts write it: no decimals when whole, else two.
QString aiChartValueText(double value);

using AiContentBlock = std::variant<AiTextBlock, AiTableBlock, AiChartBlock>;
using AiContentBlocks = QList<AiContentBlock>;

QString _tableBlockPlainText(const AiTableBlock& table);
QString _chartBlockPlainText(const AiChartBlock& chart);
QString flattenAiContentBlocks(const AiContentBlocks& blocks);

// True when a reply is shown as its blocks, false when as its plain text.
bool shouldRenderAiRichBlocks(const AiContentBlocks& blocks, const QString& reply);
