#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>
#include <span>

// The preset categories of records and the keyword tables that guess one from a free text. One
// table per direction (expense or income) and ledger kind (personal or business); a ledger is
// business when LedgerTypeStore::isBusiness says so. The tables are constants: custom categories,
// which users add per ledger on the service, extend them without changing them.

// One preset category.
struct LedgerCategory {
    // The Material icon's name ("restaurant"); the user interface draws it.
    QLatin1StringView icon;
    // The name exactly as records store it and the service receives it.
    QStringView name;
};

// One row of a keyword table: a preset category and the keywords that suggest it. The category
// name is not a keyword of its own row unless the row repeats it.
struct CategoryKeywordRow {
    static constexpr int kMaxKeywords = 15;

    QStringView category;
    // Unused places at the end are null.
    std::array<QStringView, kMaxKeywords> words;

    // The keywords in the order they are tried.
    std::span<const QStringView> keywords() const;
};

// The preset tables, in the order their tiles are shown. Names are unique within a table; a name
// may stand in two tables, sometimes with another icon.
extern const std::array<LedgerCategory, 24> personalIncomeCategories;
extern const std::array<LedgerCategory, 45> businessIncomeCategories;
extern const std::array<LedgerCategory, 35> personalExpenseCategories;
extern const std::array<LedgerCategory, 68> businessExpenseCategories;

// The keyword tables; rows and keywords are tried in this order.
extern const std::array<CategoryKeywordRow, 10> personalExpenseKeywords;
extern const std::array<CategoryKeywordRow, 5> personalIncomeKeywords;
extern const std::array<CategoryKeywordRow, 24> businessIncomeKeywords;
extern const std::array<CategoryKeywordRow, 40> businessExpenseKeywords;

// The preset table of a ledger kind and direction: the records tab's preset tiles, in order.
std::span<const LedgerCategory> presetCategories(bool isBusiness, bool isExpense);
// The keyword table of a ledger kind and direction.
std::span<const CategoryKeywordRow> categoryKeywords(bool isBusiness, bool isExpense);

// Whether a record of this direction in a ledger of this kind may use the category `name`
// (trimmed): never an empty name; yes when `customNames` (the target ledger's custom names of that
// direction, compared exactly and untrimmed) holds it; otherwise only a preset of that very kind
// and direction.
bool isCategoryAllowed(const QString& name, const QStringList& customNames, bool isBusiness, bool isExpense);

// The preset category that the trimmed `text` suggests: the category of the first keyword row, in
// table order, one of whose keywords occurs in the text (a plain, case-sensitive substring test);
// none for an empty text and when no keyword occurs. Always a preset name of that kind and
// direction: a row whose category is not one is skipped.
std::optional<QString> guessRecordCategory(const QString& text, bool isBusiness, bool isExpense);

// Every preset income name, personal then business, each once in its first place (56 names).
QStringList allPresetIncomeLabels();
// Every preset expense name, personal then business, each once in its first place (97 names).
QStringList allPresetExpenseLabels();
