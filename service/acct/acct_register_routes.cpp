/*
 * Registers the POST route that enters a ledger record in one of the plain registers. The handler
 * reads the fields, checks the book type, the values and the ownership of record and attachment,
 * and only then opens a transaction. Inside it the period checks come before the write, which
 * inserts a row or overwrites the one the record already has. The handler holds ctx by reference,
 * so it must outlive the routes.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/acct_routes.h"
#include "service/acct/acct_scope.h"
#include "service/attachment/attachments.h"
#include "service/core/database.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QStringList>

namespace {

// The three plain registers of third-tier books.
const QStringList kRegisters{QStringLiteral("收支凭证粘贴簿"), QStringLiteral("进货销货登记簿"),
                             QStringLiteral("税控装置记录")};
// The unique index acct_register_rows_record covers only rows whose source is this exact text, so
// changing it here alone would lose the guarantee of one row per record.
const QString kRecordSource = QStringLiteral("record");
// The largest amount one row takes, as for a record.
const Money kMaxAmount = Money::fromYuan(1'000'000'000'000);

}  // namespace

void registerAcctRegisterRoutes(Routes& routes, ServiceContext& ctx) {
    // A record entered in a plain register of third-tier books: {book, date, summary, amount,
    // direction ("INCOME" or "EXPENSE"), source "record", record_id, attachment_id?}. One row per
    // record, replaced by every later entry of it. data {id, created}.
    routes.post(QStringLiteral("/mosstally/api/acct/simple-ledger"), Access::owner, [&ctx](Request& request) {
        const qint64 userId = request.caller().userId;
        const qint64 ledgerId = accounting::requestLedger(ctx.db, request);
        const QString book = validate::string(request, "book").trimmed();
        const QDate day = accounting::dayField(request, "date");
        const QString summary = validate::string(request, "summary").trimmed();
        const Json& amountJson = validate::number(request, "amount");
        // Upper-cased before the comparison below, so "income" is taken as INCOME.
        const QString direction = validate::string(request, "direction").trimmed().toUpper();
        const QString source = validate::string(request, "source").trimmed();
        const std::optional<qint64> recordId = validate::optionalInteger(request, "record_id");
        const std::optional<qint64> attachmentId = validate::optionalInteger(request, "attachment_id");
        // record_id is read as optional but is required; the dereferences below rely on this check
        // ending the request.
        if (!recordId) validate::malformed();

        const accounting::Profile profile = accounting::requireEnabled(ctx.db, ledgerId);
        // Checked before the field values, so a ledger of another book type gets this message
        // rather than the general invalid-input code.
        if (profile.bookType != u"BASIC") {
            refuse(Reply::fail(codes::kInvalidInput, 200,
                               QStringLiteral("该账套不是第三档账册，不能登记到账册")));
        }
        const std::optional<Money> amount = Money::fromJson(amountJson);
        // Zero and negative amounts are refused, while exactly kMaxAmount passes. The test of
        // amount must stay ahead of the comparisons that dereference it.
        if (!kRegisters.contains(book) || source != kRecordSource || !amount || *amount <= Money() ||
            *amount > kMaxAmount || (direction != u"INCOME" && direction != u"EXPENSE")) {
            refuse(codes::kInvalidInput);
        }
        if (!accounting::ledgerHasRecord(ctx.db, ledgerId, *recordId)) refuse(codes::kNotFound);
        // The record is checked against the ledger, the attachment against the calling user.
        if (attachmentId && !attachments::owns(ctx.db, userId, *attachmentId))
            refuse(codes::kAttachmentNotFound);

        const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
        // An empty QVariant is bound as SQL NULL, so a later entry without attachment_id clears
        // the one stored before.
        const QVariant attachment = attachmentId ? QVariant(*attachmentId) : QVariant();
        Database::Transaction transaction(ctx.db);
        // Checks the month the row is going to. For a row moved from March to April this tests
        // April, and the update branch tests March before anything is written.
        accounting::requireOpenPeriod(ctx.db, ledgerId, day.year(), day.month());
        // The book is not part of the lookup, so entering the record again under another register
        // moves its row there instead of adding a second one.
        QSqlQuery q = ctx.db.run(QStringLiteral("SELECT id, year, month FROM acct_register_rows "
                                                "WHERE ledger_id = ? AND source = ? AND record_id = ?"),
                                 {ledgerId, kRecordSource, *recordId});
        qint64 rowId = 0;
        // next() also places the query on the found row, whose id, year and month the update
        // branch reads.
        const bool created = !q.next();
        if (created) {
            // Amounts are stored in millionths of a yuan, so 12.5 yuan is written as 12500000.
            const QSqlQuery inserted = ctx.db.run(
                QStringLiteral(
                    "INSERT INTO acct_register_rows (ledger_id, book, entry_date, year, month, summary, "
                    "amount_micros, direction, source, record_id, attachment_id, created_at, "
                    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {ledgerId, book, date, day.year(), day.month(), summary, amount->micros(), direction,
                 kRecordSource, *recordId, attachment, nowText(), nowText()});
            rowId = inserted.lastInsertId().toLongLong();
        } else {
            rowId = q.value(0).toLongLong();
            // Moving a row out of a closed month changes that month too.
            accounting::requireOpenPeriod(ctx.db, ledgerId, q.value(1).toInt(), q.value(2).toInt());
            // The row keeps its id, source, record_id and created_at; everything the caller can
            // change is overwritten.
            ctx.db.run(
                QStringLiteral("UPDATE acct_register_rows SET book = ?, entry_date = ?, year = ?, month = ?, "
                               "summary = ?, amount_micros = ?, direction = ?, attachment_id = ?, "
                               "updated_at = ? WHERE id = ?"),
                {book, date, day.year(), day.month(), summary, amount->micros(), direction, attachment,
                 nowText(), rowId});
        }
        transaction.commit();
        Json data = Json::object();
        data["id"] = rowId;
        data["created"] = created;
        return Reply::ok(std::move(data));
    });
}
