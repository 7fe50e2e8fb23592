// The books: general ledger, detail ledger, journal and trial balance of one year and one of its
// months (or the whole year), computed from the vouchers in the books and the year's openings.

#include "service/acct/engine/acct_ledger_math.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/acct_year_openings.h"
#include "service/acct/store/book_store.h"
#include "service/acct/store/chart_store.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

namespace accounting::routes {

namespace {

// What every book reads: the period asked for, with the chart, the year's openings and its lines.
struct BookInputs {
    BookPeriod period;
    Chart chart;
    std::vector<OpeningRow> openings;
    std::vector<PostedLine> lines;
};

// The lines a book needs: the totals of general ledger and trial balance read amounts only; the
// detail ledger and journals read the period's lines whole and the months before as amounts.
enum class Need { totals, entries };

// Checks the caller and the ledger, then "year" (required) and "month" (optional, 1–12); 2003 for
// malformed values, 3816 for a ledger without enabled books. Third-tier books keep no vouchers:
// their books are empty, as are periods before the books' start. A journal reads only `journal`
// and its descendants; an empty journal subject is malformed.
BookInputs readBook(ServiceContext& ctx, const Request& request, Need need,
                    const std::optional<QString>& journal = std::nullopt) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> year =
        validate::queryInteger(request, QStringLiteral("year"), kFirstBookYear, kLastBookYear);
    if (!year) validate::malformed();
    const std::optional<qint64> month = validate::queryInteger(request, QStringLiteral("month"), 1, 12);
    if (journal && journal->isEmpty()) validate::malformed();
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);

    BookInputs in;
    in.period.year = int(*year);
    if (month) in.period.month = int(*month);
    in.period.start = {profile.startYear, profile.startMonth};
    if (profile.bookType == BookType::basic || beforeStart(in.period)) return in;
    store::ensureChart(ctx.db, ledgerId, profile.bookType);
    in.chart = store::chartOf(ctx.db, ledgerId);
    in.openings = openingsFor(ctx.db, ledgerId, profile, in.chart, in.period.year).rows;
    store::BookRead read{in.period.month, need == Need::entries, {}};
    if (journal) read.codes = subjectAndDescendants(in.chart, *journal);
    in.lines = store::linesForBook(ctx.db, ledgerId, in.period.year, read);
    return in;
}

Reply listReply(Json list) {
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// One line of a detail ledger or journal, its day's text given. Its members are appended in order,
// with room made for them first: a month's detail holds thousands of lines.
Json detailJson(const DetailRow& row, const std::string& dateText) {
    const PostedLine& line = row.line;
    Json item = Json::object();
    Json::object_t& members = item.get_ref<Json::object_t&>();
    members.reserve(14);
    const auto add = [&members](const char* key, Json value) { members.emplace_back(key, std::move(value)); };
    add("subject_code", json::str(line.subjectCode));
    add("subject_name", json::str(row.subjectName));
    add("date", dateText);
    add("summary", json::str(line.summary));
    add("debit", line.debit.toJson());
    add("credit", line.credit.toJson());
    add("balance", row.balance.toJson());
    add("balance_direction", json::str(row.balanceDirection));
    add("voucher_no", json::str(line.voucherNo));
    add("voucher_id", line.voucherId);
    add("posted_at", json::str(line.postedAt));
    add("voucher_source", json::str(line.source));
    add("voucher_status", json::str(voucherStatusText(line.status)));
    if (line.reversalOf) add("reversal_of", *line.reversalOf);
    return item;
}

Reply detailReply(const std::vector<DetailRow>& rows) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(rows.size());
    // Lines come day by day: a day's text is written once for all its lines.
    QDate day;
    std::string dayText;
    for (const DetailRow& row : rows) {
        if (dayText.empty() || row.line.date != day) {
            day = row.line.date;
            dayText = day.toString(Qt::ISODate).toStdString();
        }
        list.push_back(detailJson(row, dayText));
    }
    return listReply(std::move(list));
}

}  // namespace

Reply generalLedgerBook(ServiceContext& ctx, Request& request) {
    const BookInputs in = readBook(ctx, request, Need::totals);
    Json list = Json::array();
    for (const GeneralRow& row : generalLedger(in.chart, in.openings, in.lines, in.period)) {
        Json item = Json::object();
        item["subject_code"] = json::str(row.subjectCode);
        item["subject_name"] = json::str(row.subjectName);
        item["debit"] = row.debit.toJson();
        item["credit"] = row.credit.toJson();
        item["balance"] = row.balance.toJson();
        item["balance_direction"] = json::str(row.balanceDirection);
        list.push_back(std::move(item));
    }
    return listReply(std::move(list));
}

Reply detailLedgerBook(ServiceContext& ctx, Request& request) {
    const BookInputs in = readBook(ctx, request, Need::entries);
    return detailReply(detailLedger(in.chart, in.openings, in.lines, in.period));
}

Reply journalBook(ServiceContext& ctx, Request& request) {
    const QString code = request.query(QStringLiteral("subject_code")).trimmed();
    const BookInputs in = readBook(ctx, request, Need::entries, code);
    return detailReply(journal(in.chart, in.openings, in.lines, in.period, code));
}

Reply trialBalanceBook(ServiceContext& ctx, Request& request) {
    const BookInputs in = readBook(ctx, request, Need::totals);
    Json list = Json::array();
    for (const TrialRow& row : trialBalance(in.chart, in.openings, in.lines, in.period)) {
        Json item = Json::object();
        item["subject_code"] = json::str(row.subjectCode);
        item["subject_name"] = json::str(row.subjectName);
        item["opening_balance"] = row.openingBalance.toJson();
        item["opening_direction"] = json::str(row.openingDirection);
        item["debit_amount"] = row.debitAmount.toJson();
        item["credit_amount"] = row.creditAmount.toJson();
        item["debit_balance"] = row.debitBalance.toJson();
        item["credit_balance"] = row.creditBalance.toJson();
        list.push_back(std::move(item));
    }
    return listReply(std::move(list));
}

}  // namespace accounting::routes
