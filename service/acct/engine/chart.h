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
    // P&L subjects: "PL_INCOME", "PL_TAX" or "PL_COST"; "" for the others.
    QString subCategory;
    QString description;
    // Seeded with the chart rather than added by the user.
    bool isSystem = false;
};

// The chart a ledger of the book type starts with: the statutory subjects of double-entry books
// (FULL, 25 three-digit codes) or simple books (SIMPLE, 10 two-digit codes), each a first-level
// active leaf, followed by the extension subjects for payment accounts (103 with 10301–10304, or 07
// with 0701–0704); none for third-tier (BASIC) books. All are system subjects.
std::vector<Subject> statutoryChart(BookType type);

// A profit-and-loss subject: its balance closes at the year end and it takes no opening balance.
bool isPnl(const Subject& subject);

// The subject a P&L leaf closes into at the year end: FULL books 312 for 521 and its children and
// 311 for every other P&L subject; SIMPLE books 22.
QString closeTargetOf(BookType type, const Subject& subject);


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

// The report line a subject feeds, computed on every read: a system subject the statutory line of
// its top-level subject ("" for one that feeds none), a user subject the line of its parent, a top-level user
// subject the fallback line of its category (then `fallback` is true).
struct ReportLine {
    QString title;
    bool fallback = false;
};
ReportLine reportLineOf(const Subject& subject, const Chart& chart);

// The subjects a category added to a ledger is mapped to, from the seed table of common purchases,
// running costs, taxes, sales and service income; nothing for other names and for BASIC books.
struct SeedMapping {
    QString debitCode;
    QString creditCode;
};
std::optional<SeedMapping> seedMappingFor(BookType type, QStringView category, bool isExpense);

}  // namespace accounting
