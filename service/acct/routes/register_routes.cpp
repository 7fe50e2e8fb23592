// The plain registers of third-tier books.

#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/voucher.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/register_store.h"
#include "service/attachment/attachment_api.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QStringList>

namespace accounting::routes {

namespace {

// The three plain registers of third-tier books.
const QStringList kRegisters{QStringLiteral("收支凭证粘贴簿"), QStringLiteral("进货销货登记簿"),
                             QStringLiteral("税控装置记录")};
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
    if (from.direction != to.direction) detail.change(QStringLiteral("direction"), from.direction, to.direction);
    return detail;
}

}  // namespace

// A record entered in a plain register of third-tier books: {book, date, summary, amount,
// direction ("INCOME" or "EXPENSE"), source "record", record_id, attachment_id?}. One row per
// record, replaced by every later entry of it. data {id, created}.
Reply saveRegisterRow(ServiceContext& ctx, Request& request) {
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
