/*
 * Fills a ledger's subject table from a fixed chart and tells whether a code is in it. ensureChart
 * picks the list by book type, copies it into acct_subjects and sets chart_seeded on the ledger's
 * profile, and that flag makes later calls return at once. It opens its own transaction, so call
 * it before starting another one.
 */
#include "service/acct/acct_chart.h"

#include "service/core/database.h"

#include <span>

namespace accounting {

namespace {

// Plain char pointers let the charts be compile-time constants. ensureChart turns them into
// QString, reading the name as UTF-8 and the others as Latin-1.
struct StatutorySubject {
    const char* code;
    const char* name;
    const char* direction;
    const char* category;
};

// Double-entry books of individual businesses (个体工商户会计制度).
constexpr StatutorySubject kFullChart[] = {
    {"101", "现金", "DEBIT", "ASSET"},           {"102", "银行存款", "DEBIT", "ASSET"},
    {"111", "应收款项", "DEBIT", "ASSET"},       {"121", "存货", "DEBIT", "ASSET"},
    {"131", "待摊费用", "DEBIT", "ASSET"},       {"141", "待处理财产损失", "DEBIT", "ASSET"},
    {"151", "固定资产", "DEBIT", "ASSET"},       {"152", "累计折旧", "CREDIT", "ASSET"},
    {"153", "固定资产清理", "DEBIT", "ASSET"},   {"154", "在建工程", "DEBIT", "ASSET"},
    {"161", "无形资产", "DEBIT", "ASSET"},       {"201", "借入款项", "CREDIT", "LIABILITY"},
    {"211", "应付款项", "CREDIT", "LIABILITY"},  {"212", "应付工资", "CREDIT", "LIABILITY"},
    {"213", "应交税金", "CREDIT", "LIABILITY"},  {"301", "业主投资", "CREDIT", "EQUITY"},
    {"311", "本年应税所得", "CREDIT", "EQUITY"}, {"312", "留存利润", "CREDIT", "EQUITY"},
    {"401", "生产成本", "DEBIT", "COST"},        {"501", "营业收入", "CREDIT", "PL"},
    {"502", "营业成本", "DEBIT", "PL"},          {"503", "营业税金", "DEBIT", "PL"},
    {"504", "营业费用", "DEBIT", "PL"},          {"511", "营业外收支", "CREDIT", "PL"},
    {"521", "税后列支费用", "DEBIT", "PL"},
};

// Simple books: two-digit codes.
constexpr StatutorySubject kSimpleChart[] = {
    {"01", "现金及存款", "DEBIT", "ASSET"},    {"02", "应收款项", "DEBIT", "ASSET"},
    {"03", "存货", "DEBIT", "ASSET"},          {"06", "长期资产", "DEBIT", "ASSET"},
    {"10", "应付款项", "CREDIT", "LIABILITY"}, {"11", "应交税金", "CREDIT", "LIABILITY"},
    {"21", "业主资金", "CREDIT", "EQUITY"},    {"22", "本年应税所得", "CREDIT", "EQUITY"},
    {"31", "营业收入", "CREDIT", "PL"},        {"32", "营业费用", "DEBIT", "PL"},
};

// The spans point at static arrays, so they stay valid after the return. Another type gets an
// empty span, and ensureChart then inserts nothing but still sets the flag.
std::span<const StatutorySubject> statutoryChart(const QString& bookType) {
    if (bookType == u"FULL") return kFullChart;
    if (bookType == u"SIMPLE") return kSimpleChart;
    return {};
}

bool chartSeeded(Database& db, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT chart_seeded FROM acct_profiles WHERE ledger_id = ?"), {ledgerId})
               .toInt() != 0;
}

}  // namespace

void ensureChart(Database& db, qint64 ledgerId, const QString& bookType) {
    // Checked before taking the transaction, so a chart already seeded costs one read.
    if (chartSeeded(db, ledgerId)) return;
    Database::Transaction transaction(db);
    // Another request may have seeded it while this one waited for the write lock.
    if (chartSeeded(db, ledgerId)) return;
    for (const StatutorySubject& subject : statutoryChart(bookType)) {
        // OR IGNORE leaves a conflicting row as it stands instead of failing the whole seeding.
        db.run(
            QStringLiteral("INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                           "direction, category, is_leaf, is_active, is_system) "
                           "VALUES (?, ?, ?, '', 1, ?, ?, 1, 1, 1)"),
            {ledgerId, QString::fromLatin1(subject.code), QString::fromUtf8(subject.name),
             QString::fromLatin1(subject.direction), QString::fromLatin1(subject.category)});
    }
    // Shares the transaction with the inserts, so the flag can't be stored without the subjects.
    db.run(QStringLiteral("UPDATE acct_profiles SET chart_seeded = 1 WHERE ledger_id = ?"), {ledgerId});
    transaction.commit();
}

// is_active isn't looked at, so a subject switched off still counts.
bool hasSubject(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral("SELECT 1 FROM acct_subjects WHERE ledger_id = ? AND code = ?"),
               {ledgerId, code})
        .isValid();
}

}  // namespace accounting
