#include "service/acct/engine/simple_book_math.h"

#include "service/acct/engine/acct_voucher_rules.h"

#include <algorithm>

namespace accounting {

namespace {

// Whether `code` is `ancestor` or lies below it in the chart (a parent chain that loops ends the
// walk).
bool within(const Chart& chart, const QString& code, const QString& ancestor) {
    QString current = code;
    for (int depth = 0; depth < 32; ++depth) {
        if (current == ancestor) return true;
        const Subject* subject = chart.find(current);
        if (!subject || subject->parentCode.isEmpty()) return false;
        current = subject->parentCode;
    }
    return false;
}

}  // namespace

std::vector<SimpleBookVoucherRow> simpleBookVoucherRows(const Chart& chart, std::span<const PostedLine> lines,
                                                        SimpleRegister book) {
    const QString root = book == SimpleRegister::income    ? QStringLiteral("31")
                         : book == SimpleRegister::expense ? QStringLiteral("32")
                                                           : QStringLiteral("03");
    std::vector<SimpleBookVoucherRow> out;
    for (const PostedLine& line : lines) {
        if (!inBooks(line.status) || line.source == kCarryForwardSource) continue;
        if (!within(chart, line.subjectCode, root)) continue;
        Money amount;
        switch (book) {
            case SimpleRegister::income:
                amount = line.credit - line.debit;
                break;
            case SimpleRegister::expense:
                amount = line.debit - line.credit;
                break;
            case SimpleRegister::purchases:
                // Only what came in: a debit line (a red voucher's negated debit included).
                if (line.debit.isZero()) continue;
                amount = line.debit;
                break;
        }
        out.push_back({line.date, line.summary, amount, line.voucherId, line.voucherNo, line.position});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SimpleBookVoucherRow& a, const SimpleBookVoucherRow& b) {
                         if (a.date != b.date) return a.date > b.date;
                         if (a.voucherId != b.voucherId) return a.voucherId > b.voucherId;
                         return a.position < b.position;
                     });
    return out;
}

}  // namespace accounting
