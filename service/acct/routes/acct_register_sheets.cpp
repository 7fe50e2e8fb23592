/*
 * Builds one sheet per simple-book register by merging up to three sources: the rows stored for
 * the register, rows worked out from voucher lines, and the monthly profits. The chart and the
 * voucher lines are read once and shared by every book, while the stored rows are read book by
 * book. Each source filters by period, pushes sortable rows and adds to the running totals. Only
 * then are the rows sorted, stripped of their sort keys and followed by three total rows.
 */
#include "service/acct/routes/acct_register_sheets.h"

#include "service/acct/engine/simple_book_math.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/store/book_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/register_store.h"

#include <QHash>
#include <algorithm>
#include <tuple>

namespace accounting::routes {

namespace {

using archive_files::Cell;
using archive_files::Sheet;

// These names are also the keys the stored rows are looked up by, and their order is the order of
// the sheets. The profit register must stay last, because its branch is chosen by comparing with
// last().
const QStringList kSimpleRegisterBooks{QStringLiteral("经营收入账"), QStringLiteral("经营费用账"),
                                       QStringLiteral("商品（材料）购进账"),
                                       QStringLiteral("库存商品（材料）盘点表"), QStringLiteral("利润表")};

// The words a register row's origin is shown with; a row made by hand is "手工登记".
QString originText(const QString& origin) {
    // A value not matched here falls through to the hand-made wording, so a new source needs its
    // own line.
    if (origin == u"voucher") return QStringLiteral("凭证汇总");
    if (origin == u"report") return QStringLiteral("报表汇总");
    if (origin == u"record") return QStringLiteral("流水登记");
    if (origin == u"import") return QStringLiteral("发票导入");
    return QStringLiteral("手工登记");
}

// What the register says of a row's corrections: "已被更正（time）" when a later row corrects it,
// "更正自：date summary" (or "更正自：原记录 #id" when that row is not found) when it corrects one.
QString correctionText(const store::RegisterListRow& row, const QHash<qint64, store::RegisterListRow>& byId) {
    // A row in the middle of a chain of corrections gets both parts, first what it corrects and
    // then when it was itself corrected.
    QStringList parts;
    if (row.correctOf) {
        const auto found = byId.constFind(*row.correctOf);
        QStringList named;
        if (found != byId.constEnd()) {
            const QString day = found->date.toString(Qt::ISODate);
            if (!day.isEmpty()) named.append(day);
            if (!found->summary.trimmed().isEmpty()) named.append(found->summary.trimmed());
        }
        // The id stands in not only when the corrected row is missing but also when it is found
        // with neither a valid date nor a summary.
        parts.append(named.isEmpty() ? QStringLiteral("更正自：原记录 #%1").arg(*row.correctOf)
                                     : QStringLiteral("更正自：") + named.join(u' '));
    }
    if (!row.correctedAt.isEmpty()) parts.append(QStringLiteral("已被更正（%1）").arg(row.correctedAt));
    return parts.join(QStringLiteral("；"));
}

struct SheetRow {
    QDate date;
    // Stored rows first on a day, then voucher rows, then the month's profit; each in its order.
    int group = 0;
    // Tie-break within a day and group: the row id for stored rows, a number made of voucher id
    // and position for voucher rows, 0 for a profit row.
    qint64 order = 0;
    std::vector<Cell> cells;
};

}  // namespace

std::vector<Sheet> simpleRegisterSheets(Database& db, qint64 ledgerId, int year, int fromMonth, int toMonth) {
    // Both end months are included. An invalid date has month 0 and so falls outside a range that
    // starts at month 1 or later.
    const auto inPeriod = [&](const QDate& day) {
        return day.year() == year && day.month() >= fromMonth && day.month() <= toMonth;
    };
    // Comes before chartOf, so that a ledger whose chart was not seeded yet still has one to read.
    store::ensureChart(db, ledgerId, BookType::simple);
    const Chart chart = store::chartOf(db, ledgerId);
    const std::vector<PostedLine> lines = store::linesInBooks(db, ledgerId, std::nullopt);
    std::vector<Sheet> sheets;
    for (const QString& book : kSimpleRegisterBooks) {
        Sheet sheet{book,
                    {QStringLiteral("日期"), QStringLiteral("摘要"), QStringLiteral("金额"),
                     QStringLiteral("来源"), QStringLiteral("凭证号"), QStringLiteral("更正情况")},
                    {}};
        std::vector<SheetRow> rows;
        Money all;
        Money fromVouchers;
        Money byHand;
        const std::vector<store::RegisterListRow> stored = store::registerRows(db, ledgerId, book);
        QHash<qint64, store::RegisterListRow> byId;
        // Holds the rows of all dates, not just the period's, so a correction made in March can
        // still name the January row it replaces on a sheet that starts in March.
        for (const store::RegisterListRow& row : stored) byId.insert(row.id, row);
        for (const store::RegisterListRow& row : stored) {
            if (!inPeriod(row.date)) continue;
            rows.push_back({row.date,
                            0,
                            row.id,
                            {row.date.toString(Qt::ISODate), row.summary, row.amount, originText(row.source),
                             QString(), correctionText(row, byId)}});
            // A row a correction supersedes counts nowhere.
            if (!row.correctedAt.isEmpty()) continue;
            // If a row of 100 was corrected by one of 80, both are listed when they fall in the
            // period, but the total grows by 80 only.
            all += row.amount;
            // Rows from other stored sources, such as "record" or "import", count in the total but
            // in neither part, so the two parts need not add up to it.
            if (row.source == u"manual") byHand += row.amount;
        }
        if (const std::optional<SimpleRegister> fed = simpleRegisterNamed(book)) {
            for (const SimpleBookVoucherRow& row : simpleBookVoucherRows(chart, lines, *fed)) {
                if (!inPeriod(row.date)) continue;
                rows.push_back({row.date,
                                1,
                                row.voucherId * 1000 + row.position,
                                {row.date.toString(Qt::ISODate), row.summary, row.amount,
                                 originText(QStringLiteral("voucher")), row.voucherNo, QString()}});
                all += row.amount;
                fromVouchers += row.amount;
            }
        } else if (book == kSimpleRegisterBooks.last()) {
            const std::vector<SimpleBookHandRow> handRows = simpleBookHandRowsOf(db, ledgerId);
            for (const SimpleMonthProfit& month : simpleMonthProfits(chart, lines, handRows)) {
                // Going to the first of the next month and back one day gives the right length for
                // each month: February 2024 goes to 1 March and back to 29 February.
                const QDate monthEnd = QDate(month.year, month.month, 1).addMonths(1).addDays(-1);
                if (!inPeriod(monthEnd)) continue;
                rows.push_back(
                    {monthEnd,
                     2,
                     0,
                     {monthEnd.toString(Qt::ISODate), simpleMonthProfitSummary(month), month.profit(),
                      originText(QStringLiteral("report")), QString(), QString()}});
                all += month.profit();
            }
            // The profit splits as the registers feeding it do: what the vouchers gave, what was
            // entered by hand.
            const SimpleProfitSources profit = simpleProfitBySource(
                chart, lines, handRows, [&](int y, int m) { return inPeriod(QDate(y, m, 1)); });
            // Assigned, since nothing was added to it on this path, whereas byHand may already
            // hold the register's own stored manual rows and must be added to.
            fromVouchers = profit.fromVouchers;
            byHand += profit.byHand;
        }
        // std::sort does not keep equal elements in place, so the order key is what fixes the
        // sequence within a day and group.
        std::sort(rows.begin(), rows.end(), [](const SheetRow& a, const SheetRow& b) {
            return std::tie(a.date, a.group, a.order) < std::tie(b.date, b.group, b.order);
        });
        for (SheetRow& row : rows) sheet.rows.push_back(std::move(row.cells));
        // The totals go in after the sort and carry no date, which keeps them at the foot of the
        // sheet.
        sheet.rows.push_back({QStringLiteral("合计"), QStringLiteral("本账册合计"), all});
        sheet.rows.push_back({QString(), QStringLiteral("其中：凭证汇总"), fromVouchers});
        sheet.rows.push_back({QString(), QStringLiteral("其中：手工登记"), byHand});
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

}  // namespace accounting::routes
