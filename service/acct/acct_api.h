#pragma once

#include "base/json_util.h"
#include "base/money.h"

#include <QString>
#include <optional>

class Database;
class ServiceHooks;

// What other modules may ask of the accounting module: plain functions over the database, no
// routes and no refusals.
namespace acct_api {

struct Books {
    // "FULL", "SIMPLE" or "BASIC".
    QString bookType;
    bool enabled = false;
};

// The ledger's registered books; none when it never registered.
std::optional<Books> booksOf(Database& db, qint64 ledgerId);

// Whether the ledger's registered books hold a year whose vouchers or register rows changed after
// that year's latest archive package export (or that was never exported). False for a ledger
// without registered books or without any voucher or register row.
bool archiveExportMissing(Database& db, qint64 ledgerId);

// The message of 3816, for a module that refuses because the books are not enabled.
inline const QString kNotEnabledMessage = QStringLiteral("该账本尚未启用合规记账，请先完成建账");

// How a new category's subjects came about, as the category add answers it.
struct CategoryMapping {
    // "existing" or "seed".
    QString source;
    // {"subject_code", "counter_subject_code", "debit_subject" {"code", "name"}, "credit_subject"
    // {"code", "name"}, "is_ai": false}.
    Json mapping;
};

// For a ledger whose books are enabled, with its chart seeded on first use: a row of its category
// map for that name and direction stays as it is ("existing"); otherwise a category the seed table
// of the book type knows (common purchases, running costs, taxes, sales and service income) gets
// that row appended to the map ("seed"). Nothing for other names and for third-tier books, which
// keep no subjects. Call it inside the caller's transaction.
std::optional<CategoryMapping> seedCategoryMapping(Database& db, qint64 ledgerId, const Books& books,
                                                   const QString& category, bool isExpense);

// Third-tier books: seeds the ledger's category-to-register map once (the business presets of
// both directions as system rows, then the ledger's own categories, each with its default register)
// and, for a category added later, appends its row by the same rule: {"book", "reason"} with source
// "book_map_seed". Nothing for other book types or a category that already has a row. Call it
// inside the caller's transaction.
std::optional<CategoryMapping> seedCategoryBook(Database& db, const ServiceHooks& hooks, qint64 ledgerId,
                                                const Books& books, const QString& category, bool isExpense);
// The seeding alone, for a read or a registration (inside the caller's transaction).
void ensureCategoryBooks(Database& db, const ServiceHooks& hooks, qint64 ledgerId);

// The book profit of the year from January to `toMonth`, carry-forward vouchers left out and 521
// not deducted: FULL every P&L subject (income − cost − tax − expense + non-operating net), SIMPLE
// 31 − 32, BASIC the plain registers' income − expense. Zero for a ledger that never registered.
Money bookProfit(Database& db, qint64 ledgerId, int year, int toMonth);

// Seeds the chart of the books' type once (outside a transaction: it takes its own).
void ensureChart(Database& db, qint64 ledgerId, const Books& books);

}  // namespace acct_api
