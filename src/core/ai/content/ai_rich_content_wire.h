#pragma once

#include "base/json_util.h"
#include "core/ai/content/ai_rich_content.h"

// The JSON forms of the rich content: read tolerantly from service JSON within fixed limits
// (anything unreadable is left out), written back in a fixed key order (the conversation cache
// compares that text). Core only.

// The `blocks` value of a reply or a cached message, of any JSON type.
AiContentBlocks parseAiContentBlocks(const Json& value);

Json aiContentBlockToJson(const AiContentBlock& block);
// The list of aiContentBlockToJson objects.
Json aiContentBlocksToJson(const AiContentBlocks& blocks);

// A chart number: a JSON number as it is; any other value read as decimal text, 0 when it does
// not read. A non-finite result counts as 0, so every value has a JSON form.
double aiChartNumber(const Json& value);

namespace ai_rich_json {

// Each part of a block; none (or an empty cell) for a value that does not read.
std::optional<AiRichStyle> readStyle(const Json& value);
std::optional<AiTableStyle> readTableStyle(const Json& value);
std::optional<AiTextBlock> readText(const Json& object);
std::optional<AiTableColumn> readColumn(const Json& value);
AiTableCellData readCell(const Json& value);
std::optional<AiTableDataRow> readRow(const Json& value);
std::optional<AiTableBlock> readTable(const Json& object);
std::optional<AiChartBlock> readChart(const Json& object);

Json toJson(const AiRichStyle& style);
Json toJson(const AiTableStyle& style);
Json toJson(const AiTextBlock& block);
Json toJson(const AiTableColumn& column);
Json toJson(const AiTableCellData& cell);
Json toJson(const AiTableDataRow& row);
Json toJson(const AiTableBlock& table);
Json toJson(const AiChartBlock& chart);

}  // namespace ai_rich_json
