#pragma once

#include <QString>
#include <optional>
#include <vector>

class Database;

// acct_category_maps (category → subjects) and acct_category_books (category → plain register of
// third-tier books), each kept in its saved order.
namespace accounting::store {

struct MappingRow {
    QString category;
    bool isExpense = true;
    QString subjectCode;
    QString counterSubjectCode;
    bool autoPost = false;
    QString taxDeductibility;
    // The judge's marks, kept only while the row stays as the judge left it.
    bool isAi = false;
    QString aiSource;
    QString aiReason;
    std::optional<double> aiConfidence;
    // A JSON array of texts.
    QString aiBasis = QStringLiteral("[]");

    // Category, direction and both codes equal: the row the judge marked is unchanged.
    bool sameMapping(const MappingRow& other) const {
        return category == other.category && isExpense == other.isExpense && subjectCode == other.subjectCode &&
               counterSubjectCode == other.counterSubjectCode;
    }
};

std::vector<MappingRow> categoryMap(Database& db, qint64 ledgerId);
// Replaces the whole map with `rows`, in their order; inside the caller's transaction.
void replaceCategoryMap(Database& db, qint64 ledgerId, const std::vector<MappingRow>& rows);
// The first row of the map for that category and direction.
std::optional<MappingRow> mappingOf(Database& db, qint64 ledgerId, const QString& category, bool isExpense);
// Appends a row at the end of the map.
void appendMapping(Database& db, qint64 ledgerId, const MappingRow& row);
// Every row of that category and direction takes `row`; without one it is appended.
void upsertMapping(Database& db, qint64 ledgerId, const MappingRow& row);

struct CategoryBookRow {
    QString category;
    bool isExpense = true;
    bool isSystem = false;
    // "" for no register.
    QString book;
};

std::vector<CategoryBookRow> categoryBooks(Database& db, qint64 ledgerId);
// Replaces the whole register map with `rows`, in their order; inside the caller's transaction.
void replaceCategoryBooks(Database& db, qint64 ledgerId, const std::vector<CategoryBookRow>& rows);
void appendCategoryBook(Database& db, qint64 ledgerId, const CategoryBookRow& row);
bool hasCategoryBook(Database& db, qint64 ledgerId, const QString& category, bool isExpense);
// Marks the register map seeded; false when it already was.
bool markCategoryBooksSeeded(Database& db, qint64 ledgerId);

}  // namespace accounting::store
