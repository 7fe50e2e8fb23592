/*
 * Loads a year's vouchers page by page and sorts the rows into missing attachments, unfinished
 * vouchers and numbering gaps. acctRunIntegrityCheck awaits the loader and passes its list on only
 * after the walk has ended without a failed page. A failed page travels as the variant's other
 * alternative and comes out as its message. The check itself does no reading: one pass fills the
 * lists and collects the numbers, a second looks for a gap in each period.
 */
#include "core/acct/close/acct_integrity.h"
#include "core/acct/close/acct_integrity_check.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Serves both as the limit sent and as the multiplier in the test that ends the walk, so both must
// keep using this one value.
constexpr int kAcctIntegrityPageSize = 200;

AcctVoucherPair pairOf(const Json& row) {
    return {acctVoucherLabel(row), json::text(row, "summary").trimmed()};
}

// Absent counts as none; a value that is no number cannot show an attachment either.
bool lacksAttachments(const Json& row) {
    const Json& count = json::member(row, "attachments_count");
    if (count.is_null()) return true;
    if (!count.is_number()) return true;
    return count.get<double>() == 0;
}

}  // namespace

QString acctVoucherLabel(const Json& row) {
    const QString number = json::text(row, "voucher_no").trimmed();
    if (!number.isEmpty()) return number;
    const QString date = json::text(row, "voucher_date").trimmed();
    if (!date.isEmpty()) return QStringLiteral("未编号（") + date + QStringLiteral("）");
    return QStringLiteral("未编号凭证");
}

AcctIntegrityReport acctCheckIntegrity(int year, const QList<Json>& rows) {
    static const QRegularExpression kNumber(QStringLiteral("^记-(\\d{6})-(\\d{4})$"));
    AcctIntegrityReport report;
    report.year = year;
    report.total = int(rows.size());
    // QHash has no dependable iteration order, so this list remembers the periods as they first
    // appear and the gaps come out in that order.
    QStringList periods;
    QHash<QString, QList<int>> numbers;
    for (const Json& row : rows) {
        const QString status = json::text(row, "status");
        if (status == u"POSTED" && lacksAttachments(row)) report.missingAttachments.append(pairOf(row));
        if (status == u"DRAFT") report.drafts.append(pairOf(row));
        if (status == u"AUDITED") report.audited.append(pairOf(row));

        const Json& number = json::member(row, "voucher_no");
        const QRegularExpressionMatch match = kNumber.match(number.is_null() ? QString() : json::text(number));
        // The status lists are filled before this point, so a voucher without a readable number is
        // still reported there and counted in the total.
        if (!match.hasMatch()) continue;
        const QString period = match.captured(1);
        if (!numbers.contains(period)) periods.append(period);
        numbers[period].append(match.captured(2).toInt());
    }
    for (const QString& period : periods) {
        QList<int> sorted = numbers.value(period);
        std::sort(sorted.begin(), sorted.end());
        // Sorted numbers 1, 2, 4 stop at k = 2: expected 3, actual 4. The loop ends there because
        // every later number would be out of step as well.
        for (int k = 0; k < sorted.size(); ++k) {
            if (sorted[k] == k + 1) continue;
            report.gaps.append(QStringLiteral("%1 期缺号（期望 %2，实际 %3）").arg(period).arg(k + 1).arg(sorted[k]));
            break;
        }
    }
    return report;
}

QCoro::Task<std::variant<QList<Json>, AcctResult>> acctLoadYearVouchers(QString phone, qint64 ledgerId, int year) {
    QList<Json> rows;
    for (int page = 1;; ++page) {
        const AcctResult result = co_await AcctService::vouchers(
            phone, ledgerId, {.year = year, .page = page, .limit = kAcctIntegrityPageSize});
        if (!result.success()) co_return result;
        const Json& list = result.list();
        for (const Json& row : list) {
            if (row.is_object()) rows.append(row);
        }
        // With a total of 450, page 2 covers 400 and the walk goes on, while page 3 covers 600 and
        // ends it. An absent total reads as 0 and ends the walk after the first page.
        const qint64 total = json::integer(result.data(), "total").value_or(0);
        // A page that brings nothing ends the walk, whatever "total" says.
        if (list.empty() || (page * qint64(kAcctIntegrityPageSize)) >= total) break;
    }
    co_return rows;
}

QCoro::Task<std::variant<AcctIntegrityReport, QString>> acctRunIntegrityCheck(QString phone, qint64 ledgerId,
                                                                              int year) {
    const std::variant<QList<Json>, AcctResult> loaded =
        co_await acctLoadYearVouchers(std::move(phone), ledgerId, year);
    if (const AcctResult* failed = std::get_if<AcctResult>(&loaded)) co_return failed->message();
    co_return acctCheckIntegrity(year, std::get<QList<Json>>(loaded));
}
