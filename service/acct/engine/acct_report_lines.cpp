/*
 * Builds the rows of the taxable income, balance sheet and retained profit reports. rollUp sums
 * every code into its top-level subject; pnlOf then sorts P&L subjects into profit figures, while
 * balanceSheetRows sorts balances onto asset, liability and equity lines. Amounts of subjects with
 * no line of their own join a fallback line and are listed as unclassified too. reportRows is the
 * dispatcher: it refuses reports the book type may not have, then picks one builder. Rows appear
 * in the order they are pushed, so the sequence of calls is the layout of the report.
 */
#include "service/acct/engine/acct_report_lines.h"

#include <algorithm>

namespace accounting {

namespace {

// How a statutory top-level subject's balance reads on its line: debit-normal lines take
// debit − credit, credit-normal ones credit − debit.
enum class Normal { debit, credit };

// Ties a subject code to the key and the printed title of the row it feeds. Titles are UTF-8 and
// must be converted as such.
struct StatutoryLine {
    const char* code;
    const char* item;
    const char* title;
};

// The balance-sheet lines of double-entry books fed by one subject each, in their order.
constexpr StatutoryLine kAssetLines[] = {
    {"101", "CASH", "现金"},
    {"102", "BANK_DEPOSIT", "银行存款"},
    {"103", "OTHER_MONETARY_FUNDS", "其他货币资金"},
    {"111", "RECEIVABLES", "应收款项"},
    {"121", "INVENTORY", "存货"},
    {"131", "PREPAID_EXPENSES", "待摊费用"},
    {"141", "PENDING_PROPERTY_LOSS", "待处理财产损失"},
    {"151", "FIXED_ORIGINAL", "固定资产原值"},
    {"152", "ACCUMULATED_DEPRECIATION", "减：累计折旧"},
};
// Kept apart from the first asset table because the net fixed asset row is pushed between the two.
constexpr StatutoryLine kAssetLinesAfterFixed[] = {
    {"153", "FIXED_CLEARING", "固定资产清理"},
    {"154", "CONSTRUCTION_IN_PROGRESS", "在建工程"},
    {"161", "INTANGIBLE_ASSETS", "无形资产"},
};
// These lines are all read as credit minus debit, so a debit balance on one of them shows as
// negative.
constexpr StatutoryLine kLiabilityLines[] = {
    {"201", "BORROWINGS", "借入款项"},
    {"211", "PAYABLES", "应付款项"},
    {"212", "WAGES_PAYABLE", "应付工资"},
    {"213", "TAXES_PAYABLE", "应交税金"},
};

// Titles of the system subjects in the subject list: the line each feeds.
struct SubjectTitle {
    const char* code;
    const char* title;
};
// Codes 121 and 401 share a title because the balance sheet adds both into its inventory line.
// Two-digit codes belong to simple books, the three-digit ones to full books.
constexpr SubjectTitle kSubjectTitles[] = {
    {"101", "现金"},         {"102", "银行存款"},       {"103", "其他货币资金"}, {"111", "应收款项"},
    {"121", "存货"},         {"401", "存货"},           {"131", "待摊费用"},     {"141", "待处理财产损失"},
    {"151", "固定资产原值"}, {"152", "减：累计折旧"},   {"153", "固定资产清理"}, {"154", "在建工程"},
    {"161", "无形资产"},     {"201", "借入款项"},       {"211", "应付款项"},     {"212", "应付工资"},
    {"213", "应交税金"},     {"301", "业主投资"},       {"311", "本年应税所得"}, {"312", "留存利润"},
    {"501", "营业收入"},     {"502", "减：营业成本"},   {"503", "营业税金"},     {"504", "营业费用"},
    {"511", "加：营业外收支净额"}, {"521", "减：税后列支费用"}, {"31", "营业收入"}, {"32", "减：营业费用"},
};

// Marks the column of a balance sheet row: assets left, liabilities and equity right. Rows of the
// other reports leave the side empty.
const QString kLeft = QStringLiteral("LEFT");
const QString kRight = QStringLiteral("RIGHT");

bool isStatutoryCode(BookType type, const QString& code) {
    // Only parentless subjects match, so a code that is a child in the statutory chart is not
    // taken for a line of its own.
    for (const Subject& subject : statutoryChart(type))
        if (subject.code == code && subject.parentCode.isEmpty()) return true;
    return false;
}

// A top-level subject with its amounts summed over itself and everything below it.
struct TopLevel {
    // Stays null for a code the chart lacks, so name, category and direction need a check before
    // use.
    const Subject* subject = nullptr;
    QString code;
    Money debit;
    Money credit;
    Money debitMinusCredit() const { return debit - credit; }
    Money creditMinusDebit() const { return credit - debit; }
    Money normal() const {
        return subject && subject->direction == u"CREDIT" ? creditMinusDebit() : debitMinusCredit();
    }
};

// The code of the top-level subject above `code`. A code the chart lacks stands for itself. The
// walk ends after as many steps as the chart has subjects, so a broken chain of parents cannot loop.
QString topLevelCode(const Chart& chart, const QString& code) {
    QString current = code;
    for (size_t step = 0; step <= chart.subjects().size(); ++step) {
        const Subject* subject = chart.find(current);
        // A parent that the chart lacks becomes the current code and is returned, so its children
        // are still summed together under that missing code.
        if (!subject || subject->parentCode.isEmpty()) return current;
        current = subject->parentCode;
    }
    return current;
}

// Amounts per top-level subject, in the chart's order (codes the chart lacks after, by code).
std::vector<TopLevel> rollUp(const Chart& chart, const std::map<QString, SubjectMovement>& amounts) {
    std::map<QString, TopLevel> byCode;
    for (const auto& [code, movement] : amounts) {
        // The first use of a top-level code creates a zeroed entry, and all its descendants then
        // add to it.
        TopLevel& top = byCode[topLevelCode(chart, code)];
        top.debit += movement.debit;
        top.credit += movement.credit;
    }
    std::vector<TopLevel> out;
    // Each parentless subject of the chart yields an entry, with zero amounts if nothing was
    // posted, so later steps also see subjects without movement.
    for (const Subject& subject : chart.subjects()) {
        if (!subject.parentCode.isEmpty()) continue;
        auto it = byCode.find(subject.code);
        TopLevel top;
        if (it != byCode.end()) {
            top = it->second;
            // Taken out once matched, so that what remains after this loop is exactly the codes
            // the chart lacks.
            byCode.erase(it);
        }
        // Points into the chart, which must therefore outlive the returned list.
        top.subject = &subject;
        top.code = subject.code;
        out.push_back(top);
    }
    // These entries keep a null subject, and categoryOf then treats them as assets.
    for (auto& [code, top] : byCode) {
        top.code = code;
        out.push_back(top);
    }
    return out;
}

// Openings and movements as one balance per subject code.
std::map<QString, SubjectMovement> balancesOf(const std::vector<OpeningRow>& openings,
                                              const std::map<QString, SubjectMovement>& movements) {
    // Starts from the movements and adds the openings to the same sides. Debit and credit stay
    // gross here; the net is taken when a line reads it.
    std::map<QString, SubjectMovement> out = movements;
    for (const OpeningRow& row : openings) {
        SubjectMovement& balance = out[row.code];
        balance.debit += row.debit;
        balance.credit += row.credit;
    }
    return out;
}

// The caller picks the sign through the normal side: debits of 30.00 and credits of 100.00 read as
// 70.00 for credit and −70.00 for debit. A code without an entry gives zero, so its line still
// appears.
Money amountOf(const std::vector<TopLevel>& tops, const char* code, Normal normal) {
    for (const TopLevel& top : tops)
        if (top.code == QLatin1String(code))
            return normal == Normal::debit ? top.debitMinusCredit() : top.creditMinusDebit();
    return Money();
}

// This subject is kept out of the annual profit and deducted from retained profit instead.
bool isAfterTaxCode(const QString& code) { return code == u"521"; }

// A code the chart lacks falls to ASSET, so pnlOf passes over it and the balance sheet counts it
// under other assets.
QString categoryOf(const TopLevel& top) { return top.subject ? top.subject->category : QStringLiteral("ASSET"); }

ReportRow row(const char* item, const char* title, Money amount, const QString& side = QString()) {
    return {QString::fromLatin1(item), QString::fromUtf8(title), amount, false, side};
}
// Carries a zero amount with the blank flag set, which tells a line without a figure from one that
// is really 0.00. Code that reads the amount back can still calculate with it.
ReportRow blankRow(const char* item, const char* title, const QString& side = QString()) {
    return {QString::fromLatin1(item), QString::fromUtf8(title), Money(), true, side};
}

// The amount is passed in with the sign its fallback line uses, so it equals what the subject
// contributed there.
UnclassifiedSubject unclassified(const TopLevel& top, Money amount, const char* item, const char* title) {
    return {top.code, top.subject ? top.subject->name : QString(), amount, QString::fromLatin1(item),
            QString::fromUtf8(title)};
}

// The profit-and-loss figures of the year so far, with the user's own top-level subjects on their
// fallback lines.
struct PnlFigures {
    Money income;
    Money cost;
    Money tax;
    Money expense;
    Money nonOperating;
    Money afterTax;
    std::vector<UnclassifiedSubject> unclassified;
    // Income of 1,000.00 less cost 400.00, tax 50.00 and expense 150.00 gives 400.00; a
    // non-operating net of 30.00 then makes the annual profit 430.00. After-tax expenses enter
    // neither figure.
    Money operatingProfit() const { return income - cost - tax - expense; }
    Money annualProfit() const { return operatingProfit() + nonOperating; }
};

PnlFigures pnlOf(BookType type, const Chart& chart, const std::map<QString, SubjectMovement>& movements) {
    PnlFigures out;
    const bool simple = type == BookType::simple;
    for (const TopLevel& top : rollUp(chart, movements)) {
        // Drops balance sheet subjects and codes the chart lacks, so every entry past this point
        // has a subject.
        if (categoryOf(top) != u"PL") continue;
        const QString& code = top.code;
        // The book type decides which codes are known: 501 in simple books is not recognised as
        // income here and goes to a fallback by its direction.
        if (simple ? code == u"31" : code == u"501") {
            // Taken as credit minus debit, so amounts posted back on the debit side lower the
            // income instead of being lost.
            out.income += top.creditMinusDebit();
        } else if (simple ? code == u"32" : code == u"504") {
            out.expense += top.debitMinusCredit();
        } else if (!simple && code == u"502") {
            out.cost += top.debitMinusCredit();
        } else if (!simple && code == u"503") {
            out.tax += top.debitMinusCredit();
        } else if (!simple && code == u"511") {
            out.nonOperating += top.creditMinusDebit();
        } else if (!simple && isAfterTaxCode(code)) {
            out.afterTax += top.debitMinusCredit();
        } else if (top.subject && top.subject->direction == u"CREDIT") {
            // Simple books have no line for non-operating items: other income joins 营业收入.
            if (simple) {
                out.income += top.creditMinusDebit();
                // Lists an amount already added to the figure above, so it must not be added
                // again. A subject without movements is listed as well, with 0.00.
                out.unclassified.push_back(unclassified(top, top.creditMinusDebit(), "OPERATING_INCOME", "营业收入"));
            } else {
                out.nonOperating += top.creditMinusDebit();
                out.unclassified.push_back(
                    unclassified(top, top.creditMinusDebit(), "NON_OPERATING_NET", "加：营业外收支净额"));
            }
        } else {
            // P&L subjects without a line and without a credit direction end here, so their debit
            // balance lowers the profit as an expense.
            out.expense += top.debitMinusCredit();
            out.unclassified.push_back(unclassified(top, top.debitMinusCredit(), "OPERATING_EXPENSE",
                                                    simple ? "减：营业费用" : "营业费用"));
        }
    }
    return out;
}

// LOSS_COMPENSATION and TAXABLE_INCOME (and, for simple books, SUP_PAYABLE_TAX) after the annual
// profit: the offset is at most the profit and blank without one; a loss leaves the taxable income
// (and its tax) blank.
void appendTaxableTail(std::vector<ReportRow>& rows, Money annualProfit, Money lossInput, bool withTax) {
    // A profit of exactly zero also leaves nothing to offset, so the row is blank.
    if (annualProfit <= Money()) {
        rows.push_back(blankRow("LOSS_COMPENSATION", "减：应弥补的以前年度亏损"));
    } else {
        // Capped so the offset cannot turn a profit into a loss: a loss of 800.00 against a profit
        // of 500.00 offsets 500.00 and leaves a taxable income of 0.00.
        rows.push_back(row("LOSS_COMPENSATION", "减：应弥补的以前年度亏损", std::min(lossInput, annualProfit)));
    }
    // Reads back the row just pushed, so nothing may be pushed in between. A blank row yields
    // zero.
    const Money offset = rows.back().amount;
    // Strictly below zero: a profit of exactly zero goes on and shows a taxable income of 0.00
    // instead of a blank.
    if (annualProfit < Money()) {
        rows.push_back(blankRow("TAXABLE_INCOME", "本年应税所得"));
        if (withTax) rows.push_back(blankRow("SUP_PAYABLE_TAX", "应纳税额"));
        return;
    }
    const Money taxable = annualProfit - offset;
    rows.push_back(row("TAXABLE_INCOME", "本年应税所得", taxable));
    if (withTax) rows.push_back(row("SUP_PAYABLE_TAX", "应纳税额", businessIncomeTax(taxable)));
}

}  // namespace

bool isReportType(const QString& type) {
    return type == kTaxableIncomeReport || type == kBalanceSheetReport || type == kRetainedReport;
}

bool reportAllowed(BookType type, const QString& reportType) {
    if (!isReportType(reportType)) return false;
    // Full books may have every known report, the other book types only the taxable income one.
    return type == BookType::full || reportType == kTaxableIncomeReport;
}

// Returns the first row with the item, or null when there is none. The pointer leads into the row
// vector and is valid only until that vector changes.
const ReportRow* ReportRows::row(const QString& item) const {
    for (const ReportRow& r : rows)
        if (r.item == item) return &r;
    return nullptr;
}

// The same annual profit the reports show, before any loss offset and without the after-tax
// expenses.
Money bookProfitOf(BookType type, const Chart& chart, const std::map<QString, SubjectMovement>& incomeMovements) {
    return pnlOf(type, chart, incomeMovements).annualProfit();
}

// Applies one rate to the whole income and subtracts the band's fixed deduction, which replaces
// summing the tax band by band. An income of 100,000 falls in the 20% band: 20,000 less 10,500 is
// 9,500. The deductions make neighbouring bands agree at their border: at 30,000 both 5% and 10%
// less 1,500 give 1,500. A changed rate or limit therefore needs its deductions recomputed.
Money businessIncomeTax(Money taxableIncome) {
    if (taxableIncome <= Money()) return Money();
    struct Band {
        qint64 upToYuan;
        int percent;
        qint64 deductionYuan;
    };
    // Bands must stay in ascending order because the first one that fits is used. A limit of 0
    // marks the last band, which has no upper end.
    static constexpr Band kBands[] = {
        {30'000, 5, 0}, {90'000, 10, 1'500}, {300'000, 20, 10'500}, {500'000, 30, 40'500}, {0, 35, 65'500}};
    for (const Band& band : kBands) {
        // The limit belongs to its own band: exactly 30,000.00 is still taxed at 5%.
        if (band.upToYuan != 0 && taxableIncome > Money::fromYuan(band.upToYuan)) continue;
        // Multiplies in 128 bits because micros times the percentage could overflow 64 bits. The
        // division drops fractions of a micro before the result is rounded to cents.
        const __int128 micros = static_cast<__int128>(taxableIncome.micros()) * band.percent / 100;
        const Money tax = Money::fromMicros(static_cast<qint64>(micros)) - Money::fromYuan(band.deductionYuan);
        return tax.roundedToCents();
    }
    return Money();
}

ReportRows taxableIncomeRows(const ReportBooks& books) {
    ReportRows out;
    const PnlFigures pnl = pnlOf(books.type, books.chart, books.incomeMovements);
    out.unclassified = pnl.unclassified;
    std::vector<ReportRow>& rows = out.rows;
    // Simple books get the short layout without cost, tax and non-operating rows, since pnlOf
    // leaves those figures at zero for them. Only this layout ends with the payable tax row.
    if (books.type == BookType::simple) {
        rows.push_back(row("OPERATING_INCOME", "营业收入", pnl.income));
        rows.push_back(row("OPERATING_EXPENSE", "减：营业费用", pnl.expense));
        rows.push_back(row("ANNUAL_PROFIT", "本年经营所得", pnl.annualProfit()));
        appendTaxableTail(rows, pnl.annualProfit(), books.lossCompensation, true);
        return out;
    }
    rows.push_back(row("OPERATING_INCOME", "营业收入", pnl.income));
    rows.push_back(row("OPERATING_COST", "减：营业成本", pnl.cost));
    rows.push_back(row("OPERATING_TAX", "营业税金", pnl.tax));
    rows.push_back(row("OPERATING_EXPENSE", "营业费用", pnl.expense));
    rows.push_back(row("OPERATING_PROFIT", "营业利润", pnl.operatingProfit()));
    rows.push_back(row("NON_OPERATING_NET", "加：营业外收支净额", pnl.nonOperating));
    rows.push_back(row("ANNUAL_PROFIT", "本年经营所得", pnl.annualProfit()));
    appendTaxableTail(rows, pnl.annualProfit(), books.lossCompensation, false);
    return out;
}

// Works from the register's two sums alone, without chart or vouchers, so there are no
// unclassified subjects. The tail is the same as for the other books but has no payable tax row.
ReportRows basicTaxableIncomeRows(const RegisterSums& sums, Money lossCompensation) {
    ReportRows out;
    const Money profit = sums.income - sums.expense;
    out.rows.push_back(row("OPERATING_INCOME", "营业收入", sums.income));
    out.rows.push_back(row("OPERATING_EXPENSE", "减：营业费用", sums.expense));
    out.rows.push_back(row("ANNUAL_PROFIT", "本年经营所得", profit));
    appendTaxableTail(out.rows, profit, lossCompensation, false);
    return out;
}

ReportRows balanceSheetRows(const ReportBooks& books) {
    ReportRows out;
    // Uses the openings plus the books' movements, whereas the profit reports read the separate
    // income movements.
    const std::vector<TopLevel> tops = rollUp(books.chart, balancesOf(books.openings, books.movements));
    std::vector<ReportRow>& rows = out.rows;

    // Assets: every ASSET and COST top-level subject lands on exactly one line, so the total is
    // the sum of all their debit − credit balances.
    Money inventoryExtra;
    Money assetOther;
    Money liabilityOther;
    Money equityOther;
    Money yearProfit;
    Money afterTax;
    // This pass collects only what has no fixed line, together with the P&L; the fixed lines are
    // read by code further down.
    for (const TopLevel& top : tops) {
        const QString category = categoryOf(top);
        const bool statutory = isStatutoryCode(BookType::full, top.code);
        // Must come before the statutory test, which would otherwise skip the statutory P&L
        // subjects and leave the year's profit out of equity.
        if (category == u"PL") {
            (isAfterTaxCode(top.code) ? afterTax : yearProfit) +=
                isAfterTaxCode(top.code) ? top.debitMinusCredit() : top.creditMinusDebit();
            continue;
        }
        // These balances are fetched later through amountOf, so adding them here would count them
        // twice.
        if (statutory) continue;
        if (category == u"COST") {
            // Cost subjects of the user's own are added to the inventory line below instead of
            // getting a row.
            inventoryExtra += top.debitMinusCredit();
            if (top.code != u"401") {
                out.unclassified.push_back(unclassified(top, top.debitMinusCredit(), "INVENTORY", "存货"));
            }
        } else if (category == u"LIABILITY") {
            liabilityOther += top.creditMinusDebit();
            out.unclassified.push_back(unclassified(top, top.creditMinusDebit(), "LIABILITY_OTHER", "其他负债"));
        } else if (category == u"EQUITY") {
            equityOther += top.creditMinusDebit();
            out.unclassified.push_back(unclassified(top, top.creditMinusDebit(), "EQUITY_OTHER", "其他权益"));
        } else {
            // Takes the remaining asset subjects and also codes the chart lacks, so their balances
            // still reach the asset total.
            assetOther += top.debitMinusCredit();
            out.unclassified.push_back(unclassified(top, top.debitMinusCredit(), "ASSET_OTHER", "其他资产"));
        }
    }

    Money assetTotal;
    for (const StatutoryLine& line : kAssetLines) {
        // Accumulated depreciation normally has a credit balance, so it is read from that side and
        // shows as a positive amount to be deducted.
        const bool depreciation = QLatin1String(line.code) == u"152";
        Money amount = amountOf(tops, line.code, depreciation ? Normal::credit : Normal::debit);
        // Inventory combines subject 121, subject 401 and the collected cost subjects in one row.
        if (QLatin1String(line.code) == u"121") amount += amountOf(tops, "401", Normal::debit) + inventoryExtra;
        rows.push_back(row(line.item, line.title, amount, kLeft));
        // Original value and depreciation are shown but not totalled, since their net is added
        // once below. An original value of 10,000.00 and depreciation of 3,000.00 add 7,000.00 to
        // the total.
        if (QLatin1String(line.code) != u"151" && QLatin1String(line.code) != u"152") assetTotal += amount;
    }
    const Money fixedNet = amountOf(tops, "151", Normal::debit) - amountOf(tops, "152", Normal::credit);
    rows.push_back(row("FIXED_NET", "固定资产净值", fixedNet, kLeft));
    assetTotal += fixedNet;
    for (const StatutoryLine& line : kAssetLinesAfterFixed) {
        const Money amount = amountOf(tops, line.code, Normal::debit);
        rows.push_back(row(line.item, line.title, amount, kLeft));
        assetTotal += amount;
    }
    rows.push_back(row("ASSET_OTHER", "其他资产", assetOther, kLeft));
    assetTotal += assetOther;
    rows.push_back(row("ASSET_TOTAL", "资产合计", assetTotal, kLeft));

    Money liabilityTotal;
    for (const StatutoryLine& line : kLiabilityLines) {
        const Money amount = amountOf(tops, line.code, Normal::credit);
        rows.push_back(row(line.item, line.title, amount, kRight));
        liabilityTotal += amount;
    }
    rows.push_back(row("LIABILITY_OTHER", "其他负债", liabilityOther, kRight));
    // The fallback line joins the total too, so a liability subject of the user's own is not lost
    // from it.
    liabilityTotal += liabilityOther;
    rows.push_back(row("LIABILITY_TOTAL", "负债合计", liabilityTotal, kRight));

    const Money investment = amountOf(tops, "301", Normal::credit);
    rows.push_back(row("OWNER_INVESTMENT", "业主投资", investment, kRight));
    // 311 with the year's P&L not yet carried into it; a negative figure is the year's loss.
    const Money taxable = amountOf(tops, "311", Normal::credit) + yearProfit;
    // Only one of the two rows carries a figure: 1,200.00 fills the income row, while −1,200.00
    // leaves it blank and puts 1,200.00 in the loss row. Zero counts as income.
    if (taxable >= Money()) {
        rows.push_back(row("EQUITY_TAXABLE_INCOME", "本年应税所得", taxable, kRight));
        rows.push_back(blankRow("EQUITY_LOSS_OFFSET", "减：本年亏损", kRight));
    } else {
        rows.push_back(blankRow("EQUITY_TAXABLE_INCOME", "本年应税所得", kRight));
        rows.push_back(row("EQUITY_LOSS_OFFSET", "减：本年亏损", -taxable, kRight));
    }
    // After-tax expenses of the year still sit on their own subject, so they are deducted here
    // from the balance of 312.
    const Money retained = amountOf(tops, "312", Normal::credit) - afterTax;
    rows.push_back(row("RETAINED_PROFIT", "留存利润", retained, kRight));
    rows.push_back(row("EQUITY_OTHER", "其他权益", equityOther, kRight));
    // Adds the signed taxable figure rather than the two displayed rows, so a loss lowers the
    // total although its row shows a positive amount.
    rows.push_back(row("LIAB_EQUITY_TOTAL", "负债及业主权益合计",
                       liabilityTotal + investment + taxable + retained + equityOther, kRight));
    return out;
}

ReportRows retainedRows(const ReportBooks& books) {
    ReportRows out;
    const PnlFigures pnl = pnlOf(books.type, books.chart, books.incomeMovements);
    out.unclassified = pnl.unclassified;
    Money opening;
    // Only the openings of 312 and its descendants count, as credit minus debit, so an opening
    // debit balance makes the figure negative.
    for (const OpeningRow& r : books.openings)
        if (topLevelCode(books.chart, r.code) == u"312") opening += r.credit - r.debit;
    const Money profit = pnl.annualProfit();
    out.rows.push_back(row("ANNUAL_PROFIT", "本年经营所得", profit));
    out.rows.push_back(row("RET_AFTER_TAX_EXPENSE", "减：税后列支费用", pnl.afterTax));
    out.rows.push_back(row("RET_OVERDUE_LOSS", "减：转入逾期亏损", books.overdueLoss));
    out.rows.push_back(row("RET_OPENING", "加：年初留存利润", opening));
    // An opening of 5,000.00 plus a profit of 2,000.00, less 300.00 after-tax expenses and 200.00
    // overdue loss, closes at 6,500.00.
    out.rows.push_back(
        row("RET_CLOSING", "年末留存利润", opening + profit - pnl.afterTax - books.overdueLoss));
    return out;
}

std::optional<ReportRows> reportRows(const QString& reportType, const ReportBooks& books, const RegisterSums& sums) {
    // This check comes first and also rejects unknown report types. The balance sheet and retained
    // profit builders are thus reached here only for full books, and whatever passes the next two
    // tests is the taxable income report.
    if (!reportAllowed(books.type, reportType)) return std::nullopt;
    if (reportType == kBalanceSheetReport) return balanceSheetRows(books);
    if (reportType == kRetainedReport) return retainedRows(books);
    if (books.type == BookType::basic) return basicTaxableIncomeRows(sums, books.lossCompensation);
    return taxableIncomeRows(books);
}

QString statutoryLineTitle(const QString& code) {
    // Compares the exact code, so a child code such as 10201 finds no title and gets an empty
    // string, as does a top-level subject of the user's own.
    for (const SubjectTitle& entry : kSubjectTitles)
        if (code == QLatin1String(entry.code)) return QString::fromUtf8(entry.title);
    return QString();
}

}  // namespace accounting
