#pragma once

#include "service/acct/engine/acct_ledger_math.h"
#include "service/acct/engine/chart.h"

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The rows the simple books derive from the vouchers in the books: each line on the subjects a
// register follows becomes one read-only row of that register. No SQL.
namespace accounting {

// The registers of the simple books fed by vouchers.
enum class SimpleRegister {
    // 经营收入账: lines on 31 and below, credit − debit.
    income,
    // 经营费用账: lines on 32 and below, debit − credit.
    expense,
    // 商品（材料）购进账: debit lines on 03 and below, the debit.
    purchases,
};

inline constexpr SimpleRegister kSimpleRegistersFed[] = {SimpleRegister::income, SimpleRegister::expense,
                                                         SimpleRegister::purchases};
QString simpleRegisterName(SimpleRegister book);
// The register of that name that vouchers feed; none for the stock count, the 利润表 and any other.
std::optional<SimpleRegister> simpleRegisterNamed(const QString& book);

struct SimpleBookVoucherRow {
    QDate date;
    QString summary;
    Money amount;
    qint64 voucherId = 0;
    QString voucherNo;
    int position = 0;
};

// The register's rows, newest first (date, then voucher id, newest first; a voucher's lines in
// their order). Only vouchers in the books count, and never a carry-forward voucher; a red voucher
// gives its negated amounts, so it cancels the row of the voucher it reverses.
std::vector<SimpleBookVoucherRow> simpleBookVoucherRows(const Chart& chart, std::span<const PostedLine> lines,
                                                        SimpleRegister book);

// A row made by hand in a register that vouchers feed.
struct SimpleBookHandRow {
    qint64 id = 0;
    SimpleRegister book = SimpleRegister::income;
    QDate date;
    Money amount;
    // The row this one corrects; a corrected row counts nowhere.
    std::optional<qint64> correctOf;
};

// Adds the hand rows dated January to `toMonth` of the year to the movements, each as a voucher
// line of its register would stand: 经营收入账 a credit on 31, 经营费用账 a debit on 32,
// 商品（材料）购进账 a debit on 03. So the reports count a hand row exactly as the register does.
void addSimpleBookHandRows(std::map<QString, SubjectMovement>& movements,
                           std::span<const SimpleBookHandRow> rows, int year, int toMonth);

// One month of the 利润表 register: the income and expense registers' sums of that month, voucher
// rows and hand rows alike (corrected rows left out), and their difference.
struct SimpleMonthProfit {
    int year = 0;
    int month = 0;
    Money income;
    Money expense;
    Money profit() const { return income - expense; }
};
// Every month either register holds a row in, newest first.
std::vector<SimpleMonthProfit> simpleMonthProfits(const Chart& chart, std::span<const PostedLine> lines,
                                                  std::span<const SimpleBookHandRow> rows);
// What the 利润表 register's months give, split as the registers feeding it are: the rows the
// vouchers in the books give and the rows entered by hand (corrected rows left out). Only the months
// `counts` takes (year, month) count; every month without it. The one split of the register's
// profit by source: its list, its page and the archive's sheet read it.
struct SimpleProfitSources {
    Money fromVouchers;
    Money byHand;
};
SimpleProfitSources simpleProfitBySource(const Chart& chart, std::span<const PostedLine> lines,
                                         std::span<const SimpleBookHandRow> rows,
                                         const std::function<bool(int, int)>& counts = {});

// The summary of a month's 利润表 row: "2026 年 3 月经营所得（经营收入 3000.00 − 经营费用 1200.00）".
QString simpleMonthProfitSummary(const SimpleMonthProfit& month);

}  // namespace accounting
