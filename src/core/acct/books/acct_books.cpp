/*
 * Maps the service's register rows and totals to display values, and drives the reads and writes
 * of one ledger's registers. A read starts in select() or load(), takes the reply's list and
 * totals into the Wire struct, and from there builds the rows and the totals text, so both views
 * come from one reply. save() posts an entry body and then runs the same read, which is how an
 * accepted row becomes visible. The coroutines hold a life guard across each wait and test it
 * before touching members again. A generation counter decides which of several overlapping reads
 * may change the state.
 */
#include "core/acct/books/acct_books.h"

#include "base/life_guard.h"
#include "core/acct/acct_book_rows.h"
#include "core/acct/acct_profile.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_book_change_log_wire.h"
#include "core/acct/books/acct_books_wire.h"
#include "core/acct/subjects/acct_opening_check.h"

#include <QRegularExpression>

// The position in this list is what select() takes, and the name at that position is sent as
// "book", so editing a label or the order changes requests as well as the display.
QStringList acctBooksRegisters(const QString& bookType) {
    if (bookType == u"BASIC")
        return {acct_registers::kVoucherPasteBook, acct_registers::kPurchaseSalesBook,
                acct_registers::kTaxDeviceRecord};
    return {QStringLiteral("经营收入账"), QStringLiteral("经营费用账"), QStringLiteral("商品（材料）购进账"),
            QStringLiteral("库存商品（材料）盘点表"), QStringLiteral("利润表")};
}

QString acctBooksPath(bool basic) {
    return basic ? QStringLiteral("/mosstally/api/acct/simple-ledger")
                 : QStringLiteral("/mosstally/api/acct/simple-books");
}

// Takes yyyy-MM-dd or yyyyMMdd, each with an optional HH:mm or HH:mm:ss after a space or a T. The
// time is checked but not returned. Half-dashed forms such as yyyy-MMdd do not match.
std::optional<QDate> acctParseBookEntryDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})(?:-([0-9]{2})-([0-9]{2})|([0-9]{2})([0-9]{2}))(?:[ "
                       "T]([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // Groups 2 and 3 hold month and day of the dashed form, 4 and 5 those of the compact one; the
    // groups of the alternative that did not match are empty.
    const bool dashed = match.capturedLength(2) > 0;
    const QDate day(match.captured(1).toInt(), match.captured(dashed ? 2 : 4).toInt(),
                    match.captured(dashed ? 3 : 5).toInt());
    // The pattern checks digits only, so month 13 or 29 February in a common year is refused here.
    if (!day.isValid()) return std::nullopt;
    // Absent seconds are an empty capture, which toInt() reads as 0: "10:30" is tested as
    // 10:30:00, while "24:00" is refused.
    if (match.capturedLength(6) > 0 &&
        !QTime(match.captured(6).toInt(), match.captured(7).toInt(), match.captured(8).toInt()).isValid())
        return std::nullopt;
    return day;
}

namespace {

// Two decimals, a negative figure with the minus sign "−" that the bar's " − 手工登记" and the rows'
// summaries write ("经营收入 0.00 − 经营费用 145.50"), never the hyphen beside it.
QString acctBooksFigure(Money amount) {
    const QString text = formatFixed(amount, 2);
    return text.startsWith(u'-') ? QStringLiteral("−") + text.mid(1) : text;
}

}  // namespace

QString acctBooksTotalsText(const Json& totals) {
    if (!totals.is_object() || totals.empty()) return QString();
    const auto value = [&totals](const char* key) {
        const std::optional<Money> amount = Money::fromJson(json::member(totals, key));
        return amount ? acctBooksFigure(*amount) : QStringLiteral("—");
    };
    const std::optional<Money> income = Money::fromJson(json::member(totals, "income"));
    const std::optional<Money> expense = Money::fromJson(json::member(totals, "expense"));
    // Both figures must read for this wording; with only one of them the text falls through to the
    // voucher and manual form. Income 0.00 and expense 145.50 give a difference of −145.50.
    if (income && expense) {
        // Rows of both directions: adding them would mix income with expense.
        const std::optional<Money> difference = income->trySubtract(*expense);
        return QStringLiteral("本账册合计：收入 ") + acctBooksFigure(*income) + QStringLiteral("　支出 ") +
               acctBooksFigure(*expense) + QStringLiteral("\n收支差额 ") +
               (difference ? acctBooksFigure(*difference) : QStringLiteral("—"));
    }
    // A negative part (the profit register's, where hand rows lost money) is taken away, as a
    // bookkeeper writes it: "− 手工登记 145.50", never "+ 手工登记 -145.50".
    const std::optional<Money> manual = Money::fromJson(json::member(totals, "manual"));
    // The sign sits in the label, so the figure after the minus is the absolute value. A manual
    // part that does not read takes the plus branch and shows a dash.
    const QString manualPart = manual && manual->isNegative()
                                   ? QStringLiteral(" − 手工登记 ") + acctBooksFigure(manual->abs())
                                   : QStringLiteral(" + 手工登记 ") + value("manual");
    return QStringLiteral("本账册合计：") + value("all") + QStringLiteral("　（凭证汇总 ") +
           value("voucher") + manualPart + QStringLiteral("）");
}

QString acctBooksOriginBadge(const Json& row) {
    const QString origin = acctBookRowOrigin(row);
    if (origin == u"voucher") return QStringLiteral("凭证汇总");
    if (origin == u"report") return QStringLiteral("报表汇总");
    if (origin == u"record") return QStringLiteral("流水登记");
    if (origin == u"import") return QStringLiteral("发票导入");
    // An origin outside the four above gets no badge, the same as a hand-made row.
    return QString();
}

std::optional<qint64> acctBooksAttachmentId(const Json& row) {
    bool ok = false;
    const qint64 id = json::text(json::member(row, "attachment_id")).trimmed().toLongLong(&ok);
    // Empty text and text that is no whole number both end here; 0 or a negative number would be
    // returned as it is.
    if (!ok) return std::nullopt;
    return id;
}

QString acctBooksRowTitle(const Json& row) {
    return json::text(json::member(row, "date")) + QStringLiteral("　") +
           json::text(json::member(row, "summary"));
}

QString acctBooksRowAmount(const Json& row) {
    return json::text(json::member(row, "amount"));
}

// These texts are trimmed, whereas the title and amount shown in the row keep the reply's spacing.
AcctBookRowTexts acctBooksRowTexts(const Json& row) {
    return {json::text(json::member(row, "date")).trimmed(),
            json::text(json::member(row, "summary")).trimmed(),
            json::text(json::member(row, "amount")).trimmed(),
            acctBasicNormalizeDirection(json::member(row, "direction"))};
}

// The whole list comes along because the correction line of one row is worked out against the
// others.
AcctBookRow acctBookRowOf(const Json& row, const Json& rows, bool basic, const QString& book) {
    AcctBookRow out;
    out.id = acctBookRowId(row);
    out.title = acctBooksRowTitle(row);
    if (basic) out.lines << acctBookRowSourceText(row);
    out.lines << acctBookRowSubtitle(row, book) << acctBookCorrectionText(row, rows);
    // An empty QString equals a null one, so this drops every blank line whichever helper returned
    // it.
    out.lines.removeAll(QString());
    out.badge = basic ? QString() : acctBooksOriginBadge(row);
    out.attachmentId = acctBooksAttachmentId(row);
    out.changeCount = acctBookRowChangeCount(row);
    out.correctable = acctBookRowCorrectable(row);
    out.amount = acctBooksRowAmount(row);
    out.start = acctBooksRowTexts(row);
    return out;
}

// The date is tested first, so an entry with both fields wrong reports the date. Compact dates and
// dates with a time pass too, since the test is acctParseBookEntryDate itself.
std::optional<QString> acctBookEntryError(const QString& date, const QString& amount) {
    if (!acctParseBookEntryDate(date)) return QStringLiteral("日期格式应为 yyyy-MM-dd");
    if (!acctParseTypedAmount(amount)) return QStringLiteral("请填写金额（元）");
    return std::nullopt;
}

Json acctBookEntryBody(const QString& phone, qint64 ledgerId, const QString& book, bool basic,
                       const AcctBookEntry& entry, std::optional<qint64> correctOf) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["book"] = json::str(book);
    // A new row carries neither key; a correction names its action and the id of the row it
    // corrects.
    if (correctOf) {
        body["action"] = "correct";
        body["correct_of"] = *correctOf;
    }
    // The date goes out as typed apart from outer spaces; it is not rewritten to the dashed form.
    body["date"] = json::str(entry.date.trimmed());
    body["summary"] = json::str(entry.summary.trimmed());
    body["amount"] = entry.amount.toJson();
    // Direction is sent for the plain registers only, even if the entry holds one for a simple
    // book.
    if (basic) body["direction"] = json::str(entry.direction);
    if (entry.attachmentId) body["attachment_id"] = *entry.attachmentId;
    return body;
}

// Reads nothing yet: the object reports loading until a first load() ends. The wire struct is
// created here so that wire() and changeLogTarget() can dereference it before any reply.
AcctBooksController::AcctBooksController(QString phone, qint64 ledgerId, QString bookType, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      basic_(bookType == u"BASIC"),
      registers_(acctBooksRegisters(bookType)),
      wire_(std::make_unique<Wire>()) {}

// Defined here because acct_books.h only declares Wire, and unique_ptr needs the complete type to
// delete it.
AcctBooksController::~AcctBooksController() = default;

QCoro::Task<> AcctBooksController::select(int index) {
    if (index < 0 || index >= registers_.size()) co_return;
    // Must be set before load(), which takes the register name from it. Choosing the current
    // register again simply reads it again.
    current_ = index;
    co_await load();
}

QCoro::Task<> AcctBooksController::load() {
    auto alive = lifeGuard(this);
    const QString book = currentBook();
    // Tells apart two reads of the same register, which the name alone cannot. If reads 4 and 5
    // overlap, reply 4 is dropped whichever arrives first.
    const quint64 generation = ++generation_;
    loading_ = true;
    // Listeners see the loading flag here while the rows and totals are still those of the
    // previous read.
    emit changed();
    const AcctResult result = co_await AcctService::rawGet(
        acctBooksPath(basic_), {{QStringLiteral("phone"), phone_},
                                {QStringLiteral("ledger_id"), QString::number(ledgerId_)},
                                {QStringLiteral("book"), book}});
    // A read for a register no longer selected, or overtaken by a later read, is dropped.
    if (!alive || book != currentBook() || generation != generation_) co_return;
    // A dropped read leaves the flag set, and the later read that overtook it clears it.
    loading_ = false;
    error_ = result.success() ? QString() : result.message();
    // A failed reply takes the same path: its message is kept, and the old rows give way to
    // whatever list it carries.
    Json rows = Json::array();
    for (const Json& row : result.list()) rows.push_back(row);
    // rows_ is built from this array in the same order, so one index means the same row in both.
    // changeLogTarget() relies on that; sorting only one of them would open the log of a different
    // row.
    wire_->rows = basic_ ? acctBookRowsNewestFirst(rows) : rows;
    const Json& totals = json::member(result.data(), "totals");
    // Totals that are no object become an empty one, which acctBooksTotalsText turns into an empty
    // text.
    wire_->totals = totals.is_object() ? totals : Json::object();
    rows_.clear();
    for (const Json& row : wire_->rows) rows_.append(acctBookRowOf(row, wire_->rows, basic_, book));
    totalsText_ = acctBooksTotalsText(wire_->totals);
    emit changed();
}

// The entry is taken by value so that it lives in the coroutine's own frame. The body is built
// from the register selected at the call, before the wait.
QCoro::Task<AcctBookOutcome> AcctBooksController::save(AcctBookEntry entry, std::optional<qint64> correctOf) {
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::rawPost(
        acctBooksPath(basic_), acctBookEntryBody(phone_, ledgerId_, currentBook(), basic_, entry, correctOf));
    // The outcome is returned only after this read has finished. It reads the register selected by
    // then, which may differ from the one saved to. If the controller is gone, the read is skipped
    // and the service's answer still returned.
    if (alive && result.success()) co_await load();
    co_return AcctBookOutcome{result.success(), result.code(), result.message(),
                              json::integer(result.data(), "id")};
}

QCoro::Task<std::optional<AcctBooksStart>> AcctBooksController::booksStart() {
    // A start once found is kept for the controller's life. A failed read or a profile without a
    // start stores nothing, so the next call asks again.
    if (basic_ || booksStart_) co_return booksStart_;
    auto alive = lifeGuard(this);
    const AcctResult result = co_await AcctService::profile(phone_, ledgerId_);
    if (!alive || !result.success()) co_return std::nullopt;
    booksStart_ = acctProfileBooksStart(result.data());
    co_return booksStart_;
}

AcctBookChangeLogTarget AcctBooksController::changeLogTarget(int index) const {
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= wire_->rows.size()) return {};
    return acctBookChangeLogTargetOf(wire_->rows[size_t(index)]);
}
