// The books: general ledger, detail ledger, journal and trial balance of one year and one of its
// months (or the whole year), computed from the vouchers in the books and the year's openings.

#include "service/acct/engine/acct_ledger_math.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/acct_year_openings.h"
#include "service/acct/store/book_store.h"
#include "service/acct/store/chart_store.h"
#include "service/server/database.h"
#include "service/server/json_text.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/spare_threads.h"
#include "service/server/validate.h"

#include <span>
#include <string_view>
#include <vector>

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
// and its descendants; an empty journal subject is malformed. Everything is read in one state of
// the books: a voucher's lines with the status they had, the months before with the same vouchers.
BookInputs readBook(ServiceContext& ctx, const Request& request, Need need,
                    const std::optional<QString>& journal = std::nullopt) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> year =
        validate::queryInteger(request, QStringLiteral("year"), kFirstBookYear, kLastBookYear);
    if (!year) validate::malformed();
    const std::optional<qint64> month = validate::queryInteger(request, QStringLiteral("month"), 1, 12);
    if (journal && journal->isEmpty()) validate::malformed();
    const BooksState books = BooksState::seedingChart(ctx.db, ledgerId);
    const store::ProfileRow& profile = books.profile();

    BookInputs in;
    in.period.year = int(*year);
    if (month) in.period.month = int(*month);
    in.period.start = {profile.startYear, profile.startMonth};
    if (profile.bookType == BookType::basic || beforeStart(in.period)) return in;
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

// About what one row of a detail ledger or journal takes as text, its names and summary short.
constexpr qsizetype kDetailRowBytes = 320;

// One row of a detail ledger or journal as visited, kept until it is written.
struct KeptRow {
    const PostedLine* line;
    QString subjectName;
    Money balance;
    QString balanceDirection;
};

// The rows as the members of an array, one object each.
void writeRows(JsonText& out, std::span<const KeptRow> rows) {
    // Lines come day by day: a day's text is made once for all its lines.
    QDate day;
    std::string dayText;
    for (const KeptRow& row : rows) {
        const PostedLine& line = *row.line;
        if (dayText.empty() || line.date != day) {
            day = line.date;
            dayText = day.toString(Qt::ISODate).toStdString();
        }
        out.beginObject();
        out.member("subject_code", line.subjectCode);
        out.member("subject_name", row.subjectName);
        out.member("date", std::string_view(dayText));
        out.member("summary", line.summary);
        out.member("debit", line.debit);
        out.member("credit", line.credit);
        out.member("balance", row.balance);
        out.member("balance_direction", row.balanceDirection);
        out.member("voucher_no", line.voucherNo);
        out.member("voucher_id", line.voucherId);
        out.member("posted_at", line.postedAt);
        out.member("voucher_source", line.source);
        out.member("voucher_status", voucherStatusText(line.status));
        if (line.reversalOf) out.member("reversal_of", *line.reversalOf);
        out.endObject();
    }
}

// From this many rows on, a reply's rows are written in kRowParts runs at once and joined.
constexpr std::size_t kRowsWrittenInParts = 2000;
constexpr int kRowParts = 8;

// The rows of a detail ledger or journal written straight as the reply's text ({"list": [...]}),
// not built as a tree first: a month's detail holds thousands of lines, and the tree cost more
// than the books' own work. `lines`: the lines read for it, a bound on its rows. The running
// balances are found in order first; a long list's text is then written a run of rows at a time
// on spare threads, each run's text following the one before.
Reply detailReply(std::size_t lines, const std::function<void(const DetailVisit&)>& visitRows) {
    std::vector<KeptRow> rows;
    rows.reserve(lines);
    visitRows([&](const DetailRowView& row) {
        rows.push_back({&row.line, row.subjectName, row.balance, row.balanceDirection});
    });
    if (rows.size() >= kRowsWrittenInParts) {
        std::vector<QByteArray> texts(kRowParts);
        const auto runOf = [&](int part) {
            const std::size_t from = rows.size() * std::size_t(part) / kRowParts;
            const std::size_t to = rows.size() * std::size_t(part + 1) / kRowParts;
            return std::span<const KeptRow>(rows).subspan(from, to - from);
        };
        const bool written = SpareThreads::shared().run(kRowParts, [&](int part) {
            const std::span<const KeptRow> run = runOf(part);
            JsonText text;
            text.reserve(qsizetype(run.size()) * kDetailRowBytes);
            writeRows(text, run);
            texts[std::size_t(part)] = text.take();
        });
        if (written) {
            static constexpr std::string_view kHead = "{\"list\":[";
            static constexpr std::string_view kTail = "]}";
            qsizetype size = qsizetype(kHead.size() + kTail.size()) + kRowParts;
            for (const QByteArray& text : texts) size += text.size();
            QByteArray body;
            body.reserve(size);
            body.append(kHead.data(), qsizetype(kHead.size()));
            // Every run holds rows: the runs' texts are the array's members, one run after the other.
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (i > 0) body.append(',');
                body.append(texts[i]);
            }
            body.append(kTail.data(), qsizetype(kTail.size()));
            return Reply::okText(std::move(body));
        }
    }
    JsonText out;
    out.reserve(qsizetype(rows.size()) * kDetailRowBytes);
    out.beginObject();
    out.key("list");
    out.beginArray();
    writeRows(out, rows);
    out.endArray();
    out.endObject();
    return Reply::okText(out.take());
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
    return detailReply(in.lines.size(), [&](const DetailVisit& visit) {
        visitDetailLedger(in.chart, in.openings, in.lines, in.period, visit);
    });
}

Reply journalBook(ServiceContext& ctx, Request& request) {
    const QString code = request.query(QStringLiteral("subject_code")).trimmed();
    const BookInputs in = readBook(ctx, request, Need::entries, code);
    return detailReply(in.lines.size(), [&](const DetailVisit& visit) {
        visitJournal(in.chart, in.openings, in.lines, in.period, code, visit);
    });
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
