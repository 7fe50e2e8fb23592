#include "service/acct/engine/chart.h"

#include <algorithm>

namespace accounting {

namespace {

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

struct SeedRow {
    const char16_t* category;
    bool isExpense;
    // Debit and credit subjects of double-entry (FULL) and simple books.
    const char* fullDebit;
    const char* fullCredit;
    const char* simpleDebit;
    const char* simpleCredit;
};

constexpr SeedRow kSeedRows[] = {
    {u"进货", true, "121", "101", "03", "01"},      {u"水电费", true, "504", "101", "32", "01"},
    {u"网费", true, "504", "101", "32", "01"},      {u"快递费", true, "504", "101", "32", "01"},
    {u"广告费", true, "504", "101", "32", "01"},    {u"维修费", true, "504", "101", "32", "01"},
    {u"办公用品", true, "504", "101", "32", "01"},  {u"交通费", true, "504", "101", "32", "01"},
    {u"税费", true, "213", "101", "11", "01"},      {u"销售收入", false, "101", "501", "01", "31"},
    {u"服务收入", false, "101", "501", "01", "31"},
};

}  // namespace

std::optional<BookType> bookTypeFromText(QStringView text) {
    if (text == u"FULL") return BookType::full;
    if (text == u"SIMPLE") return BookType::simple;
    if (text == u"BASIC") return BookType::basic;
    return std::nullopt;
}

QString bookTypeText(BookType type) {
    switch (type) {
    case BookType::full:
        return QStringLiteral("FULL");
    case BookType::simple:
        return QStringLiteral("SIMPLE");
    case BookType::basic:
        break;
    }
    return QStringLiteral("BASIC");
}

std::vector<Subject> statutoryChart(BookType type) {
    std::span<const StatutorySubject> rows;
    if (type == BookType::full) rows = kFullChart;
    if (type == BookType::simple) rows = kSimpleChart;
    std::vector<Subject> out;
    out.reserve(rows.size());
    for (const StatutorySubject& row : rows) {
        out.push_back({QString::fromLatin1(row.code), QString::fromUtf8(row.name), QString(), 1,
                       QString::fromLatin1(row.direction), QString::fromLatin1(row.category), true, true});
    }
    return out;
}

const Subject* Chart::find(QStringView code) const {
    const auto it = std::find_if(subjects_.begin(), subjects_.end(),
                                 [code](const Subject& subject) { return subject.code == code; });
    return it == subjects_.end() ? nullptr : &*it;
}

std::optional<SeedMapping> seedMappingFor(BookType type, QStringView category, bool isExpense) {
    if (type == BookType::basic) return std::nullopt;
    const bool full = type == BookType::full;
    for (const SeedRow& row : kSeedRows) {
        if (row.isExpense != isExpense || category != QStringView(row.category)) continue;
        return SeedMapping{QString::fromLatin1(full ? row.fullDebit : row.simpleDebit),
                           QString::fromLatin1(full ? row.fullCredit : row.simpleCredit)};
    }
    return std::nullopt;
}

}  // namespace accounting
