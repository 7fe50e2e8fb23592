#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <span>
#include <vector>

// The charts of subjects as data: the statutory charts of each book type and the rules that ask
// a ledger's chart about a code. No SQL here; the store seeds and reads the ledger's own copy.
namespace accounting {

// The three book types a ledger's compliant books may have.
enum class BookType { full, simple, basic };

// "FULL", "SIMPLE", "BASIC"; nothing for other text.
std::optional<BookType> bookTypeFromText(QStringView text);
QString bookTypeText(BookType type);

// One subject of a ledger's chart.
struct Subject {
    QString code;
    QString name;
    QString parentCode;
    int level = 1;
    // "DEBIT" or "CREDIT".
    QString direction;
    // "ASSET", "LIABILITY", "EQUITY", "COST" or "PL".
    QString category;
    bool isLeaf = true;
    bool isActive = true;
};

// The statutory chart a ledger of the book type starts with: double-entry books (FULL) with
// three-digit codes, simple books with two-digit codes, none for third-tier (BASIC) books. Every
// statutory subject is a first-level, active leaf.
std::vector<Subject> statutoryChart(BookType type);

// A ledger's chart, to look codes up in.
class Chart {
public:
    Chart() = default;
    explicit Chart(std::vector<Subject> subjects) : subjects_(std::move(subjects)) {}

    // The subject of that code; null when the chart has none.
    const Subject* find(QStringView code) const;
    std::span<const Subject> subjects() const { return subjects_; }

private:
    std::vector<Subject> subjects_;
};

// The subjects a category added to a ledger is mapped to, from the seed table of common purchases,
// running costs, taxes, sales and service income; nothing for other names and for BASIC books.
struct SeedMapping {
    QString debitCode;
    QString creditCode;
};
std::optional<SeedMapping> seedMappingFor(BookType type, QStringView category, bool isExpense);

}  // namespace accounting
