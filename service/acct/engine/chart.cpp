/*
 * Holds the starting charts of full and simple books as constant tables and answers questions
 * about single subjects. statutoryChart turns the tables into Subject values, and a Chart built
 * from a ledger's subjects is then what the lookups work on. reportLineOf climbs from a subject
 * through its parents with Chart::find until it meets a system subject or the top of a user
 * branch. The year-end target and the seed mapping depend on the book type alone or together with
 * a code or name.
 */
#include "service/acct/engine/chart.h"

#include "service/acct/engine/acct_report_lines.h"

#include <algorithm>

namespace accounting {

namespace {

// The name is read as UTF-8 and the other columns as Latin-1, so those must stay plain ASCII. Rows
// carry no parent: each becomes a first-level leaf.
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

struct ExtensionSubject {
    // Appended to the parent's code; "" for the parent itself.
    const char* suffix;
    const char* name;
    const char* description;
};

constexpr ExtensionSubject kExtensionSubjects[] = {
    {"", "其他货币资金",
     "本科目核算个体户除现金、银行存款以外的其他货币资金，如微信商户、支付宝商户等第三方收付款账户的余额增减变动及结存情况。"},
    {"01", "微信商户", "本科目核算个体户微信商户账户的收付款与余额增减变动情况。"},
    {"02", "支付宝商户", "本科目核算个体户支付宝商户账户的收付款与余额增减变动情况。"},
    {"03", "微信个人账户", "本科目核算个体户收进微信个人账户、尚未提现到银行的款项。"},
    {"04", "支付宝个人账户", "本科目核算个体户收进支付宝个人账户、尚未提现到银行的款项。"},
};

// Income subjects (营业收入, 营业外收支) and the tax subject of P&L; every other P&L subject is a cost.
QString subCategoryOf(const QString& code, const QString& category) {
    // The order leaves cost as the remainder: in the tables above that is 502, 504, 521 and 32. A
    // new income subject has to be added to the test below or it would count as a cost.
    if (category != u"PL") return QString();
    if (code == u"501" || code == u"511" || code == u"31") return QStringLiteral("PL_INCOME");
    if (code == u"503") return QStringLiteral("PL_TAX");
    return QStringLiteral("PL_COST");
}

// The top-level subject above a system subject (103 for 10301): its line is theirs.
QString systemTopLevel(const Subject& subject, const Chart& chart) {
    // Goes on climbing past the first system subject, so 10301 yields 103. A parent missing from
    // the chart ends the climb at the last subject reached, and the step limit ends it if the
    // parents form a loop.
    const Subject* current = &subject;
    for (size_t step = 0; step <= chart.subjects().size() && !current->parentCode.isEmpty(); ++step) {
        const Subject* parent = chart.find(current->parentCode);
        if (!parent) break;
        current = parent;
    }
    return current->code;
}

// The line a top-level user subject falls back to, by its category.
QString fallbackLineOf(const QString& category) {
    if (category == u"LIABILITY") return QStringLiteral("其他负债（兜底行）");
    if (category == u"EQUITY") return QStringLiteral("其他权益（兜底行）");
    if (category == u"COST") return QStringLiteral("存货（在产品）");
    if (category == u"PL") return QStringLiteral("本年应税所得（按损益发生额）");
    // Assets end here, and so does any category not tested above.
    return QStringLiteral("其他资产（兜底行）");
}

// One row serves both book types. The codes are those of kFullChart and kSimpleChart, so a code
// changed there must be changed here as well.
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
    // Basic leaves the switch and returns here, which gives the function a result on every path.
    return QStringLiteral("BASIC");
}

std::vector<Subject> statutoryChart(BookType type) {
    if (type == BookType::basic) return {};
    const bool full = type == BookType::full;
    // The two tables differ in length and so in type; spans let one loop read either.
    const std::span<const StatutorySubject> rows = full ? std::span<const StatutorySubject>(kFullChart)
                                                        : std::span<const StatutorySubject>(kSimpleChart);
    std::vector<Subject> out;
    out.reserve(rows.size() + std::size(kExtensionSubjects));
    for (const StatutorySubject& row : rows) {
        Subject subject;
        subject.code = QString::fromLatin1(row.code);
        subject.name = QString::fromUtf8(row.name);
        subject.direction = QString::fromLatin1(row.direction);
        subject.category = QString::fromLatin1(row.category);
        // Needs the code and the category, so it has to follow both assignments.
        subject.subCategory = subCategoryOf(subject.code, subject.category);
        subject.isSystem = true;
        out.push_back(std::move(subject));
    }
    // The extension subjects: the parent's code is 103 (FULL) or 07 (SIMPLE), the children append
    // 01…04 to it.
    const QString parent = full ? QStringLiteral("103") : QStringLiteral("07");
    // The row with the empty suffix stands first, so the parent precedes its children in the
    // result.
    for (const ExtensionSubject& row : kExtensionSubjects) {
        Subject subject;
        subject.code = parent + QString::fromLatin1(row.suffix);
        subject.name = QString::fromUtf8(row.name);
        // An empty suffix marks the parent: first level, no parent code and not a leaf. In full
        // books "01" becomes 10301 under 103, a leaf on level 2.
        subject.parentCode = row.suffix[0] == '\0' ? QString() : parent;
        subject.level = subject.parentCode.isEmpty() ? 1 : 2;
        subject.direction = QStringLiteral("DEBIT");
        subject.category = QStringLiteral("ASSET");
        subject.isLeaf = !subject.parentCode.isEmpty();
        subject.description = QString::fromUtf8(row.description);
        subject.isSystem = true;
        out.push_back(std::move(subject));
    }
    return out;
}

bool isPnl(const Subject& subject) { return subject.category == u"PL"; }

// The category is not checked, and in full books any code outside 521 gets 311, an asset's too;
// ask isPnl first. A child such as 52101 goes to 312 with its parent.
QString closeTargetOf(BookType type, const Subject& subject) {
    if (type == BookType::simple) return QStringLiteral("22");
    const bool afterTax = subject.code == u"521" || subject.code.startsWith(u"521");
    return afterTax ? QStringLiteral("312") : QStringLiteral("311");
}

ReportLine reportLineOf(const Subject& subject, const Chart& chart) {
    // Each step goes one level up, so a broken chain of parents ends after as many steps as the
    // chart has subjects.
    const Subject* current = &subject;
    // One step more than the chart has subjects, which leaves room for a starting subject that is
    // not in the chart itself.
    for (size_t step = 0; step <= chart.subjects().size(); ++step) {
        // The nearest system subject decides: a user subject 10101 under 101 gets the line of 101
        // and is no fallback.
        if (current->isSystem) return {statutoryLineTitle(systemTopLevel(*current, chart))};
        if (current->parentCode.isEmpty()) return {fallbackLineOf(current->category), true};
        const Subject* parent = chart.find(current->parentCode);
        // A parent code the chart lacks is treated like the top of the branch, using the category
        // of the last subject reached.
        if (!parent) return {fallbackLineOf(current->category), true};
        current = parent;
    }
    // Reached only when the parents form a loop. There is no top to ask then, so the starting
    // subject's own category decides.
    return {fallbackLineOf(subject.category), true};
}

// Scans in order, so the first of two equal codes wins. The pointer leads into the chart's own
// vector and must not outlive the chart or an assignment to it.
const Subject* Chart::find(QStringView code) const {
    const auto it = std::find_if(subjects_.begin(), subjects_.end(),
                                 [code](const Subject& subject) { return subject.code == code; });
    return it == subjects_.end() ? nullptr : &*it;
}

// The name must match in full and in direction, unlike the substring search of judgeCategory:
// "水电费" as an expense in full books gives 504 and 101, while "店铺水电费" gives nothing.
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
