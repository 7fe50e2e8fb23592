// The plain registers of third-tier books.

#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/simple_book_math.h"
#include "service/acct/engine/voucher.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/book_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/register_store.h"
#include "service/attachment/attachment_api.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace accounting::routes {

namespace {

// The three plain registers of third-tier books.
const QStringList kRegisters{QStringLiteral("收支凭证粘贴簿"), QStringLiteral("进货销货登记簿"),
                             QStringLiteral("税控装置记录")};
// The five registers of the simple books.
const QStringList kSimpleRegisters{QStringLiteral("经营收入账"), QStringLiteral("经营费用账"),
                                   QStringLiteral("商品（材料）购进账"),
                                   QStringLiteral("库存商品（材料）盘点表"), QStringLiteral("利润表")};
// The largest amount one row takes, as for a record.
const Money kMaxAmount = Money::fromYuan(1'000'000'000'000);

// What an update changed, each field as "old->new"; the book first.
AuditDetail registerChange(const store::RegisterRow& from, const store::RegisterRow& to) {
    AuditDetail detail;
    if (from.book == to.book) {
        detail.add(QStringLiteral("book"), to.book);
    } else {
        detail.change(QStringLiteral("book"), from.book, to.book);
    }
    const QString fromDay = from.date.toString(Qt::ISODate);
    const QString toDay = to.date.toString(Qt::ISODate);
    if (fromDay != toDay) detail.change(QStringLiteral("date"), fromDay, toDay);
    if (from.summary != to.summary) detail.change(QStringLiteral("summary"), from.summary, to.summary);
    if (from.amount != to.amount)
        detail.change(QStringLiteral("amount"), from.amount.toFixed(2), to.amount.toFixed(2));
    if (from.direction != to.direction)
        detail.change(QStringLiteral("direction"), from.direction, to.direction);
    return detail;
}

// "yyyy-MM-dd" or "yyyyMMdd", optionally followed by a time after a blank or "T": the day.
std::optional<QDate> enteredDay(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})(?:-([0-9]{2})-([0-9]{2})|([0-9]{2})([0-9]{2}))(?:[ "
                       "T][0-9]{2}:[0-9]{2}(?::[0-9]{2}(?:\\.[0-9]+)?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const bool dashed = match.capturedLength(2) > 0;
    const QDate day(match.captured(1).toInt(), match.captured(dashed ? 2 : 4).toInt(),
                    match.captured(dashed ? 3 : 5).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

// With period_closed: the row's month is closed, so no correction of it is taken.
Json registerRoutesListRowJson(const store::RegisterListRow& row, bool withDirection, bool periodClosed) {
    const auto idOrNull = [](const std::optional<qint64>& id) { return id ? Json(*id) : Json(nullptr); };
    Json out = Json::object();
    out["id"] = row.id;
    out["date"] = json::str(row.date.toString(Qt::ISODate));
    out["summary"] = json::str(row.summary);
    out["amount"] = row.amount.toJson();
    out["attachment_id"] = idOrNull(row.attachmentId);
    if (withDirection) out["direction"] = json::str(row.direction);
    out["source"] = json::str(row.source);
    out["origin"] = json::str(row.source);
    out["record_id"] = idOrNull(row.recordId);
    out["correct_of"] = idOrNull(row.correctOf);
    out["corrected"] = !row.correctedAt.isEmpty();
    out["corrected_at"] = json::str(row.correctedAt);
    out["change_count"] = row.changeCount;
    out["period_closed"] = periodClosed;
    return out;
}

// The ledger of the request when its books are of `type`; 3816 otherwise.
qint64 ledgerOfBooks(ServiceContext& ctx, const Request& request, BookType type) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    if (requireEnabled(ctx.db, ledgerId).bookType != type) refuseNotEnabled();
    return ledgerId;
}

// A read-only row of a simple-book register made from a line of a voucher in the books.
Json voucherRowJson(const SimpleBookVoucherRow& row) {
    Json out = Json::object();
    out["id"] = nullptr;
    out["date"] = json::str(row.date.toString(Qt::ISODate));
    out["summary"] = json::str(row.summary);
    out["amount"] = row.amount.toJson();
    out["attachment_id"] = nullptr;
    out["source"] = "voucher";
    out["origin"] = "voucher";
    out["record_id"] = nullptr;
    out["correct_of"] = nullptr;
    out["corrected"] = false;
    out["corrected_at"] = "";
    out["change_count"] = 0;
    out["voucher_id"] = row.voucherId;
    out["voucher_no"] = json::str(row.voucherNo);
    return out;
}

// The 利润表 register's rows: each month's income less expenses, from the sums the reports read.
// Dated the month's last day.
Json monthProfitRowJson(const SimpleMonthProfit& month, const QDate& monthEnd) {
    Json out = Json::object();
    out["id"] = nullptr;
    out["date"] = json::str(monthEnd.toString(Qt::ISODate));
    out["summary"] = json::str(simpleMonthProfitSummary(month));
    out["amount"] = month.profit().toJson();
    out["attachment_id"] = nullptr;
    out["source"] = "report";
    out["origin"] = "report";
    out["record_id"] = nullptr;
    out["correct_of"] = nullptr;
    out["corrected"] = false;
    out["corrected_at"] = "";
    out["change_count"] = 0;
    return out;
}

Reply listRegister(ServiceContext& ctx, const Request& request, BookType type, const QStringList& books) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    // The register's rows, its totals and what the vouchers give it as one state of the books.
    const BooksState state = BooksState::seedingChart(ctx.db, ledgerId);
    if (state.profile().bookType != type) refuseNotEnabled();
    const QString book = request.query(QStringLiteral("book")).trimmed();
    if (!books.contains(book)) refuse(codes::kInvalidInput);
    struct Dated {
        QDate date;
        Json row;
    };
    std::vector<Dated> rows;
    for (const store::RegisterListRow& row : store::registerRows(ctx.db, ledgerId, book)) {
        const bool closed = store::isClosed(ctx.db, ledgerId, periodOf(row.date));
        rows.push_back({row.date, registerRoutesListRowJson(row, type == BookType::basic, closed)});
    }
    const store::RegisterTotals totals = store::registerTotals(ctx.db, ledgerId, book);
    // Rows derived from the vouchers in the books (simple books); the 利润表's months also from
    // the hand rows of the registers that feed it.
    Money fromVouchers;
    Money profitByHand;
    const std::optional<SimpleRegister> fed =
        type == BookType::simple ? simpleRegisterNamed(book) : std::nullopt;
    const bool profitBook = type == BookType::simple && book == kSimpleRegisters.last();
    if (fed || profitBook) {
        store::ensureChart(ctx.db, ledgerId, type);
        const std::vector<PostedLine> lines = store::linesInBooks(ctx.db, ledgerId, std::nullopt);
        const Chart chart = store::chartOf(ctx.db, ledgerId);
        const auto addDerived = [&rows, &fromVouchers](const QDate& date, Json row, Money amount) {
            rows.push_back({date, std::move(row)});
            fromVouchers += amount;
        };
        if (fed) {
            for (const SimpleBookVoucherRow& row : simpleBookVoucherRows(chart, lines, *fed))
                addDerived(row.date, voucherRowJson(row), row.amount);
        } else {
            const std::vector<SimpleBookHandRow> handRows = simpleBookHandRowsOf(ctx.db, ledgerId);
            for (const SimpleMonthProfit& month : simpleMonthProfits(chart, lines, handRows)) {
                const QDate monthEnd = QDate(month.year, month.month, 1).addMonths(1).addDays(-1);
                rows.push_back({monthEnd, monthProfitRowJson(month, monthEnd)});
            }
            // Each month's profit counts where its rows came from, as in the archive's sheet.
            const SimpleProfitSources profit = simpleProfitBySource(chart, lines, handRows);
            fromVouchers = profit.fromVouchers;
            profitByHand = profit.byHand;
        }
        // Newest first; on one day the stored rows before the derived rows.
        std::stable_sort(rows.begin(), rows.end(), [](const Dated& a, const Dated& b) { return a.date > b.date; });
    }
    Json list = Json::array();
    for (Dated& row : rows) list.push_back(std::move(row.row));
    Json data = Json::object();
    data["list"] = std::move(list);
    // Each figure is named for where its rows came from: third-tier books keep no vouchers, their
    // rows come from records or by hand.
    const Money manual = totals.manual + profitByHand;
    const Money all = totals.record + manual + fromVouchers;
    if (type == BookType::basic) {
        data["totals"] = Json{{"all", all.toJson()},
                              {"record", totals.record.toJson()},
                              {"manual", totals.manual.toJson()},
                              {"income", totals.income.toJson()},
                              {"expense", totals.expense.toJson()}};
    } else {
        data["totals"] =
            Json{{"all", all.toJson()}, {"voucher", fromVouchers.toJson()}, {"manual", manual.toJson()}};
    }
    return Reply::ok(std::move(data));
}

// A hand-made row, or with {action "correct", correct_of} a correction of a hand-made row of the
// same register that has none yet. data {id}.
Reply saveManualRow(ServiceContext& ctx, Request& request, BookType type, const QStringList& books) {
    const qint64 userId = request.caller().userId;
    const qint64 ledgerId = ledgerOfBooks(ctx, request, type);
    const QString book = validate::string(request, "book").trimmed();
    const std::optional<QString> action = validate::optionalString(request, "action");
    const bool correcting = action.has_value();
    const std::optional<qint64> correctOf =
        correcting ? std::optional(validate::integer(request, "correct_of")) : std::nullopt;
    const std::optional<QDate> day = enteredDay(validate::string(request, "date"));
    const QString summary = validate::optionalString(request, "summary").value_or(QString()).trimmed();
    const std::optional<Money> amount = Money::fromJson(validate::number(request, "amount"));
    const bool basic = type == BookType::basic;
    const QString direction = basic ? validate::string(request, "direction").trimmed().toUpper() : QString();
    const std::optional<qint64> attachmentId = validate::optionalInteger(request, "attachment_id");

    if (!books.contains(book) || (correcting && action->trimmed() != u"correct") || !day || !amount ||
        amount->abs() > kMaxAmount || (basic && direction != u"INCOME" && direction != u"EXPENSE")) {
        refuse(codes::kInvalidInput);
    }
    if (attachmentId && !attachments::owns(ctx.db, userId, *attachmentId)) refuse(codes::kAttachmentNotFound);
    // The registers are books: nothing dated before their start enters them.
    requireOnOrAfterStart(requireEnabled(ctx.db, ledgerId), *day);

    store::RegisterRow row{0, book, *day, summary, amount->roundedToCents(), direction, 0, attachmentId};
    Database::Transaction transaction(ctx.db);
    std::optional<store::RegisterListRow> corrected;
    if (correctOf) {
        corrected = store::registerRowById(ctx.db, ledgerId, book, *correctOf);
        if (!corrected || corrected->source != u"manual" || !corrected->correctedAt.isEmpty())
            refuse(
                Reply::fail(codes::kInvalidInput, 200, QStringLiteral("只能更正手工登记且尚未更正的记录")));
        // The corrected row leaves its month's totals, so that month must be open too.
        requireOpenPeriod(ctx.db, ledgerId, periodOf(corrected->date));
    }
    requireOpenPeriod(ctx.db, ledgerId, periodOf(row.date));
    row.id = store::insertManualRow(ctx.db, ledgerId, row, correctOf);
    AuditDetail created;
    created.add(QStringLiteral("book"), book)
        .add(QStringLiteral("date"), row.date.toString(Qt::ISODate))
        .add(QStringLiteral("amount"), row.amount.toFixed(2))
        .add(QStringLiteral("summary"), summary);
    if (basic) created.add(QStringLiteral("direction"), direction);
    audit(ctx.db, request, ledgerId, QStringLiteral("SIMPLE_BOOK_CREATE"), QStringLiteral("simple_book"),
          QString::number(row.id), created);
    if (corrected) {
        AuditDetail change;
        // The new row as a reader finds it in the register: its date and summary.
        const QString newRow = (row.date.toString(Qt::ISODate) + u' ' + summary).trimmed();
        change.add(QStringLiteral("book"), book)
            .add(QStringLiteral("new_id"), row.id)
            .add(QStringLiteral("new_row"), newRow);
        change.change(QStringLiteral("date"), corrected->date.toString(Qt::ISODate),
                      row.date.toString(Qt::ISODate));
        change.change(QStringLiteral("amount"), corrected->amount.toFixed(2), row.amount.toFixed(2));
        change.change(QStringLiteral("summary"), corrected->summary, summary);
        if (basic) change.change(QStringLiteral("direction"), corrected->direction, direction);
        audit(ctx.db, request, ledgerId, QStringLiteral("SIMPLE_BOOK_CORRECT"), QStringLiteral("simple_book"),
              QString::number(corrected->id), change);
    }
    transaction.commit();
    Json data = Json::object();
    data["id"] = row.id;
    return Reply::ok(std::move(data));
}

}  // namespace

Reply listBasicRegister(ServiceContext& ctx, Request& request) {
    return listRegister(ctx, request, BookType::basic, kRegisters);
}

Reply listSimpleBook(ServiceContext& ctx, Request& request) {
    return listRegister(ctx, request, BookType::simple, kSimpleRegisters);
}

Reply saveSimpleBookRow(ServiceContext& ctx, Request& request) {
    return saveManualRow(ctx, request, BookType::simple, kSimpleRegisters);
}

// A record entered in a plain register of third-tier books: {book, date, summary, amount,
// direction ("INCOME" or "EXPENSE"), source "record", record_id, attachment_id?}. One row per
// record, replaced by every later entry of it. data {id, created}.
Reply saveRegisterRow(ServiceContext& ctx, Request& request) {
    // Without a source the row is made by hand.
    if (!validate::optionalString(request, "source"))
        return saveManualRow(ctx, request, BookType::basic, kRegisters);
    const qint64 userId = request.caller().userId;
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const QString book = validate::string(request, "book").trimmed();
    const QDate day = validate::day(request, "date");
    const QString summary = validate::string(request, "summary").trimmed();
    const Json& amountJson = validate::number(request, "amount");
    const QString direction = validate::string(request, "direction").trimmed().toUpper();
    const QString source = validate::string(request, "source").trimmed();
    const qint64 recordId = validate::integer(request, "record_id");
    const std::optional<qint64> attachmentId = validate::optionalInteger(request, "attachment_id");

    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    if (profile.bookType != BookType::basic) refuseNotBasicBooks();
    const std::optional<Money> amount = Money::fromJson(amountJson);
    if (!kRegisters.contains(book) || source != kRecordSource || !amount || *amount <= Money() ||
        *amount > kMaxAmount || (direction != u"INCOME" && direction != u"EXPENSE")) {
        refuse(codes::kInvalidInput);
    }
    if (!ledgerHasRecord(ctx.db, ledgerId, recordId)) refuse(codes::kNotFound);
    // A record dated before the books start stays a record; the books leave it out.
    requireOnOrAfterStart(profile, day);
    if (attachmentId && !attachments::owns(ctx.db, userId, *attachmentId)) refuse(codes::kAttachmentNotFound);

    store::RegisterRow row{0, book, day, summary, *amount, direction, recordId, attachmentId};
    Database::Transaction transaction(ctx.db);
    requireOpenPeriod(ctx.db, ledgerId, periodOf(day));
    const std::optional<store::RegisterRow> stored = store::registerRowOfRecord(ctx.db, ledgerId, recordId);
    const bool created = !stored;
    if (created) {
        row.id = store::insertRegisterRow(ctx.db, ledgerId, row);
    } else {
        row.id = stored->id;
        // Moving a row out of a closed month changes that month too.
        requireOpenPeriod(ctx.db, ledgerId, periodOf(stored->date));
        store::updateRegisterRow(ctx.db, row);
        audit(ctx.db, request, ledgerId, QStringLiteral("SIMPLE_BOOK_UPDATE"), QStringLiteral("simple_book"),
              QString::number(row.id), registerChange(*stored, row));
    }
    transaction.commit();
    Json data = Json::object();
    data["id"] = row.id;
    data["created"] = created;
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
