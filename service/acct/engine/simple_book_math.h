#pragma once

#include "service/acct/engine/acct_ledger_math.h"
#include "service/acct/engine/chart.h"

#include <QDate>
#include <QString>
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

}  // namespace accounting
