/*
 * Gathers a ledger's books for one month and turns them into report rows, JSON and stored
 * snapshots. reportBooksOf does the reading, and computeReport passes its result to reportRows
 * with the direction totals that basic books need instead of a chart. Callers wanting several
 * reports of one month read the books once and use the overload that takes them, as
 * saveReportSnapshots does.
 */
#include "service/acct/routes/acct_report_books.h"

#include "service/acct/routes/acct_year_openings.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/register_store.h"
#include "service/acct/store/report_store.h"
#include "service/server/database.h"
#include "service/server/service_clock.h"

namespace accounting::routes {

// Asks the store only for the registers listed in kSimpleRegistersFed, then turns each row's book
// name back into its enum value; a row whose name has none is left out. No corrected row is
// dropped here: correctOf travels with each row.
std::vector<SimpleBookHandRow> simpleBookHandRowsOf(Database& db, qint64 ledgerId) {
    QStringList fed;
    for (const SimpleRegister book : kSimpleRegistersFed) fed.append(simpleRegisterName(book));
    std::vector<SimpleBookHandRow> out;
    for (const store::ManualRow& row : store::manualRows(db, ledgerId, fed)) {
        const std::optional<SimpleRegister> book = simpleRegisterNamed(row.book);
        if (book) out.push_back({row.id, *book, row.date, row.amount, row.correctOf});
    }
    return out;
}

ReportBooks reportBooksOf(Database& db, qint64 ledgerId, const store::ProfileRow& profile, int year,
                          int month) {
    ReportBooks books;
    books.type = profile.bookType;
    const store::ReportInputs inputs = store::reportInputsOf(db, ledgerId, year);
    books.lossCompensation = inputs.lossCompensation;
    books.overdueLoss = inputs.overdueLoss;
    // Basic books stop here with just their type and the two entered figures; the chart, openings
    // and movements stay empty, and computeReport reads direction totals for them.
    if (profile.bookType == BookType::basic) return books;
    books.chart = store::chartOf(db, ledgerId);
    // Needs the chart read on the line above, so these two must keep their order.
    books.openings = openingsFor(db, ledgerId, profile, books.chart, year).rows;
    store::YearMovements movements = store::movementsThrough(db, ledgerId, year, month);
    books.movements = std::move(movements.withCarryForward);
    books.incomeMovements = std::move(movements.withoutCarryForward);
    // A hand row of a simple register counts in the income figures as the register counts it.
    if (profile.bookType == BookType::simple) {
        const std::vector<SimpleBookHandRow> handRows = simpleBookHandRowsOf(db, ledgerId);
        // Hand rows go into the income movements only; books.movements keeps what movementsThrough
        // returned.
        addSimpleBookHandRows(books.incomeMovements, handRows, year, month);
    }
    return books;
}

std::optional<ReportRows> computeReport(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                        const QString& reportType, int year, int month) {
    // Checked before the books are read, so a report this book type does not make costs no
    // queries.
    if (!reportAllowed(profile.bookType, reportType)) return std::nullopt;
    return computeReport(db, ledgerId, reportBooksOf(db, ledgerId, profile, year, month), reportType, year, month);
}

std::optional<ReportRows> computeReport(Database& db, qint64 ledgerId, const ReportBooks& books,
                                        const QString& reportType, int year, int month) {
    // Checked here again because callers holding books already read come straight to this
    // overload.
    if (!reportAllowed(books.type, reportType)) return std::nullopt;
    // Stays at its default for full and simple books, whose figures come from the books
    // themselves.
    RegisterSums sums;
    if (books.type == BookType::basic) {
        const store::DirectionTotals totals = store::directionTotals(db, ledgerId, year, month);
        sums = {totals.income, totals.expense};
    }
    return reportRows(reportType, books, sums);
}

QStringList reportTypesOf(BookType type) {
    // Full books make three reports; simple and basic books make the taxable income report alone.
    if (type != BookType::full) return {kTaxableIncomeReport};
    return {kTaxableIncomeReport, kBalanceSheetReport, kRetainedReport};
}

Json reportRowsJson(const std::vector<ReportRow>& rows) {
    Json out = Json::array();
    for (const ReportRow& row : rows) {
        Json item = Json::object();
        item["item"] = json::str(row.item);
        item["title"] = json::str(row.title);
        // Rounding happens only as the value is written out, so the amounts in the rows keep their
        // full precision.
        item["amount"] = row.amount.roundedToCents().toJson();
        item["blank"] = row.blank;
        // The key is left out when there is no side, so readers must treat it as optional.
        if (!row.side.isEmpty()) item["side"] = json::str(row.side);
        out.push_back(std::move(item));
    }
    return out;
}

Json unclassifiedJson(const std::vector<UnclassifiedSubject>& subjects) {
    Json out = Json::array();
    for (const UnclassifiedSubject& subject : subjects) {
        Json item = Json::object();
        item["code"] = json::str(subject.code);
        item["name"] = json::str(subject.name);
        item["amount"] = subject.amount.roundedToCents().toJson();
        item["fallback_item"] = json::str(subject.fallbackItem);
        item["fallback_item_title"] = json::str(subject.fallbackItemTitle);
        out.push_back(std::move(item));
    }
    return out;
}

// Reads the clock and the books once, so the month's snapshots carry the same time and rest on the
// same figures. It opens no transaction of its own: keeping them all or none is up to the
// caller's.
void saveReportSnapshots(Database& db, qint64 ledgerId, const store::ProfileRow& profile, int year, int month) {
    const QString now = nowText();
    const ReportBooks books = reportBooksOf(db, ledgerId, profile, year, month);
    for (const QString& type : reportTypesOf(profile.bookType)) {
        const std::optional<ReportRows> rows = computeReport(db, ledgerId, books, type, year, month);
        if (!rows) continue;
        store::saveReportSnapshot(db, ledgerId, year, month, type,
                                  {reportRowsJson(rows->rows), unclassifiedJson(rows->unclassified), now});
    }
}

}  // namespace accounting::routes
