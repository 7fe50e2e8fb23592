// The statutory reports of a month and the two figures of them the user enters per year.

#include "base/result_codes.h"
#include "service/acct/engine/year_end_rules.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/profile_store.h"
#include "service/acct/store/report_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

// Reports are answered from the snapshot of a closed month where there is one, and otherwise
// computed from the books as they stand. The two entered figures are read and saved for a whole
// year, and saving is refused once that year has its closing. Reading and saving both answer
// through inputsJson, so a client gets the same fields from either, including whether a carry
// forward is still due.
constexpr qint64 kReportRoutesFirstYear = 1900;
constexpr qint64 kReportRoutesLastYear = 9999;
const Money kMaxInput = Money::fromYuan(100'000'000);

// A missing value ends the request as malformed, so callers get a plain number and can narrow it
// to int.
qint64 requiredQuery(const Request& request, const QString& key, qint64 low, qint64 high) {
    const std::optional<qint64> value = validate::queryInteger(request, key, low, high);
    if (!value) validate::malformed();
    return *value;
}

// With carry_forward_needed: the year is not carried forward and some P&L leaf has a balance, so
// its December closes only after the carry forward.
Json inputsJson(Database& db, qint64 ledgerId, int year) {
    const store::ReportInputs inputs = store::reportInputsOf(db, ledgerId, year);
    Json data = Json::object();
    data["loss_compensation"] = inputs.lossCompensation.toJson();
    data["overdue_loss"] = inputs.overdueLoss.toJson();
    // A recorded year closing settles both flags: year_closing_done is true and
    // carry_forward_needed stays false without the chart being looked at.
    const bool done = store::yearClosingOf(db, ledgerId, year).has_value();
    data["year_closing_done"] = done;
    bool needed = false;
    const std::optional<store::ProfileRow> profile = store::profileOf(db, ledgerId);
    // Books of the basic type, and a ledger without a profile, never report a carry forward as
    // needed.
    if (!done && profile && profile->bookType != BookType::basic) {
        // Has to run before chartOf, whose chart the entries are worked out from. Callers
        // therefore need a state of the books in which the chart may be seeded.
        store::ensureChart(db, ledgerId, profile->bookType);
        needed = !carryForwardEntries(profile->bookType, store::chartOf(db, ledgerId),
                                      store::movementsOf(db, ledgerId, year))
                      .empty();
    }
    data["carry_forward_needed"] = needed;
    return data;
}

// An entered figure: a JSON number of whole cents from 0 to 100 million yuan.
Money inputAmount(const Request& request, const char* key) {
    const Money amount = validate::money(request, key, Money(), kMaxInput);
    // An amount with a fraction of a cent is refused rather than rounded: 12.345 differs from its
    // rounded value, while 12.3 equals it and passes.
    if (amount != amount.roundedToCents()) refuse(codes::kInvalidInput);
    return amount;
}

}  // namespace

// The type is checked twice: first that it exists at all, before the books are opened, then that
// the book type of this ledger allows it, which needs the profile.
Reply getReport(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const QString type = request.query(QStringLiteral("report_type")).trimmed();
    const int year =
        int(requiredQuery(request, QStringLiteral("year"), kReportRoutesFirstYear, kReportRoutesLastYear));
    const int month = int(requiredQuery(request, QStringLiteral("month"), 1, 12));
    if (!isReportType(type)) refuse(codes::kInvalidInput);
    // The report, its snapshot or its figures, as one state of the books.
    const BooksState books = BooksState::readOnly(ctx.db, ledgerId);
    const store::ProfileRow& profile = books.profile();
    if (!reportAllowed(profile.bookType, type))
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("该建账类型只编制应税所得表")));

    Json data = Json::object();
    data["report_type"] = json::str(type);
    data["year"] = year;
    data["month"] = month;
    // A closed month without a snapshot of this type is not an error; it falls through to
    // computing, and from_snapshot tells the client which way the rows came.
    if (store::isClosed(ctx.db, ledgerId, {year, month})) {
        if (std::optional<store::ReportSnapshot> snapshot =
                store::reportSnapshotOf(ctx.db, ledgerId, year, month, type)) {
            data["list"] = std::move(snapshot->rows);
            data["unclassified"] = std::move(snapshot->unclassified);
            data["from_snapshot"] = true;
            return Reply::ok(std::move(data));
        }
    }
    const std::optional<ReportRows> rows = computeReport(ctx.db, ledgerId, profile, type, year, month);
    data["list"] = reportRowsJson(rows->rows);
    data["unclassified"] = unclassifiedJson(rows->unclassified);
    data["from_snapshot"] = false;
    return Reply::ok(std::move(data));
}

Reply getReportInputs(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const int year =
        int(requiredQuery(request, QStringLiteral("year"), kReportRoutesFirstYear, kReportRoutesLastYear));
    // Not used by name, but it must live until inputsJson has finished: it holds the books in one
    // state, and is the seeding kind because inputsJson calls ensureChart.
    const BooksState books = BooksState::seedingChart(ctx.db, ledgerId);
    return Reply::ok(inputsJson(ctx.db, ledgerId, year));
}

Reply saveReportInputs(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 year = validate::integer(request, "year");
    const store::ReportInputs inputs{inputAmount(request, "loss_compensation"), inputAmount(request, "overdue_loss")};
    // Checked before the year is narrowed to int and made into a date. The start check below uses
    // 1 December, so books started in June 2023 accept 2023 but not 2022.
    if (year < kReportRoutesFirstYear || year > kReportRoutesLastYear) refuse(codes::kInvalidInput);
    // A year the books do not keep has no figures to enter.
    requireOnOrAfterStart(requireEnabled(ctx.db, ledgerId), QDate(int(year), 12, 1));

    Database::Transaction transaction(ctx.db);
    // Tested inside the transaction that saves, so that the lock check, the new figures and the
    // audit entry belong to one unit.
    if (store::yearClosingOf(ctx.db, ledgerId, int(year))) refuse(codes::kReportInputsLocked);
    store::saveReportInputs(ctx.db, ledgerId, int(year), inputs);
    AuditDetail detail;
    detail.add(QStringLiteral("year"), year)
        .add(QStringLiteral("loss_compensation"), inputs.lossCompensation.toFixed(2))
        .add(QStringLiteral("overdue_loss"), inputs.overdueLoss.toFixed(2));
    audit(ctx.db, request, ledgerId, QStringLiteral("REPORT_INPUTS_SAVE"), QStringLiteral("report_inputs"),
          QString::number(year), detail);
    transaction.commit();
    // The answer is read back after the commit, so it shows the stored figures and not the ones
    // sent.
    return Reply::ok(inputsJson(ctx.db, ledgerId, int(year)));
}

}  // namespace accounting::routes
