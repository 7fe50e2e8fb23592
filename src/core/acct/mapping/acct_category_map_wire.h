#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_category_map.h"

#include <QSet>
#include <optional>
#include <utility>

// The category-to-subject map on the wire: the map rows and the chart's subjects as the service
// sends them (JSON objects; keys a page never sees, the AI marks among them, are kept), the words
// read off them, the save body and the typed edits applied to the rows.

// One line of a section.
struct AcctCategoryEntry {
    QString name;
    bool isExpense = true;
    // A preset category (false: user-defined).
    bool isSystem = false;
    // The first map row of that name and direction.
    std::optional<Json> row;
};

// The user-defined categories of a category list's "data": items with "is_system" 0 (absent
// counts as 0) and a trimmed name and type, whose name is none of `presetNames`, each name and type
// once, in list order; "isExpense" is type == "expense". Anything but an array gives none.
QList<AcctCustomCategory> acctCustomCategoriesOf(const Json& data, const QSet<QString>& presetNames);

// A map row is an expense row unless "is_expense" is the number 0.
bool acctMapRowIsExpense(const Json& row);
// "subject_code" (or "debit_subject" when absent or null) as text; "" without a row.
QString acctMapDebitCode(const Json& row);
// "counter_subject_code" (or "credit_subject") as text.
QString acctMapCreditCode(const Json& row);
// The first row whose "category" text equals the name and whose direction matches.
std::optional<Json> acctMapRowFor(const Json& rows, const QString& name, bool isExpense);

// The entries of one direction: the presets in their order (system), then the custom categories
// of that direction sorted by code units (not system), each with its row.
QList<AcctCategoryEntry> acctCategoryEntries(const QStringList& presets,
                                             const QList<AcctCustomCategory>& custom, const Json& rows,
                                             bool isExpense);

// Look-ups in the chart by code, codes compared as text.
std::optional<Json> acctMapSubjectOf(const Json& subjects, const QString& code);
QString acctMapSubjectName(const Json& subjects, const QString& code);
// "—" for no code; code + " " + name trimmed; the code alone when unknown.
QString acctMapSubjectLabel(const Json& subjects, const QString& code);
// Not for an empty code or an empty chart; true for a code the chart lacks or a disabled subject.
bool acctMapSubjectInactive(const Json& subjects, const QString& code);

AcctCategoryTile acctCategoryTileOf(const AcctCategoryEntry& entry, const Json& subjects);

// The AI badge's tooltip: "AI 判定", the reason (40 characters, then "…"), the confidence, two
// short bases and "点击查看详情", joined by "｜".
QString acctMappingAiTooltip(const Json& row);

AcctAiDetailTexts acctMappingAiDetail(const Json& row, const Json& subjects);

AcctSectionHeader acctCategorySectionHeader(const QString& title, const QList<AcctCategoryEntry>& entries);

// The editor of a row: its codes ("subject_code" or the older "debit_subject", …) trimmed, the
// empty ones the direction's defaults for the chart's book type (double-entry 504/101 and 102/501,
// simple books 32/01 and 01/31), and a setting that is no known kind made automatic.
AcctMapEditor acctMapEditorOf(const Json& row, const Json& subjects);
// The defaults of a direction for the chart's book type.
std::pair<QString, QString> acctMapDefaultCodes(bool isExpense, const Json& subjects);

// The report-line hint under a subject drop-down; "" when none. `fallback`: shown in orange.
QString acctMapReportLineHint(const Json& subjects, const QString& code, bool* fallback = nullptr);
// The save body: "phone", "ledger_id" and every row with exactly "category", "is_expense",
// "subject_code", "counter_subject_code", "auto_post" (0 when absent) and "tax_deductibility".
Json acctMapSaveBody(const QString& phone, qint64 ledgerId, const Json& rows);
// The custom names without a row of either direction, sorted by code units.
QStringList acctMapUnmappedCustomNames(const QList<AcctCustomCategory>& custom, const Json& rows);

// {"category", "is_expense": 1 or 0}: the row a tile without mapping hands its editor.
Json acctMapNewRow(const QString& category, bool isExpense);
// The row "新建映射" appends: the six keys, "auto_post" 0.
Json acctMapAddedRow(const AcctMapEditor& editor);

QList<AcctMapSubjectOption> acctMapSubjectOptions(const Json& subjects, bool treeOrder);

// A new list with `edit` applied: "set" writes the subjects and kind into every row of the
// category and direction (appending one with "auto_post" 0 when none has them), "remove" drops
// those rows, "add" appends acctMapAddedRow. Every other key and row is kept.
Json acctMapApplyEdit(const Json& rows, const AcctMapEdit& edit);

struct AcctCategoryMap::Wire {
    // The objects of the map answer, in its order.
    Json rows = Json::array();
    // The objects of the chart answer, in its order.
    Json subjects = Json::array();
};
