// The archive ledger: the records of a ledger's accounting archives and the request to destroy one
// whose keeping time has run out. Records are written by the close, the package export and the
// handover; nothing here deletes one.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/year_end_rules.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/archive_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

constexpr qint64 kAcctArchiveRoutesMaxId = std::numeric_limits<qint64>::max();
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// uses up two of the 200.
constexpr qsizetype kMaxDestroyText = 200;

// The shape of one list entry; status goes out as the stored text, untranslated.
Json recordJson(const store::ArchiveRecordRow& row) {
    Json out = Json::object();
    out["id"] = row.id;
    out["title"] = json::str(row.title);
    out["scope"] = json::str(row.scope);
    out["kind"] = json::str(row.kind);
    out["year"] = row.year;
    out["keep_until"] = json::str(row.keepUntil);
    out["created_at"] = json::str(row.createdAt);
    out["status"] = json::str(row.status);
    out["attachment_count"] = row.attachmentCount;
    out["missing_attachments"] = row.missingAttachments;
    return out;
}

// Turns the rule that blocked a destroy request into the message the user reads. It must not
// return: archiveDestroy calls it with its transaction open, and going on from there would mark
// the record as requested. `keepUntil` appears only in the notExpired message.
[[noreturn]] void refuseDestroy(DestroyProblem problem, const QString& keepUntil) {
    QString message;
    // There is no default case, so a DestroyProblem added later needs its own case here, or the
    // refusal goes out with an empty message.
    switch (problem) {
        case DestroyProblem::permanent:
            message = QStringLiteral("永久保管的会计档案不得销毁");
            break;
        case DestroyProblem::notExpired:
            message = QStringLiteral("保管期未满（保管至 %1），不得销毁").arg(keepUntil);
            break;
        case DestroyProblem::notKept:
            message = QStringLiteral("该档案已提交销毁申请或已销毁");
            break;
        case DestroyProblem::appraisalMissing:
            message = QStringLiteral("请先完成鉴定：填写鉴定意见、鉴定人与鉴定日期");
            break;
        case DestroyProblem::badAppraisalDate:
            message = QStringLiteral("鉴定日期格式不正确，请按 yyyy-MM-dd 填写");
            break;
    }
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

}  // namespace

// data {list}: the records of `year`, or of every year without it, oldest year first.
Reply archiveRecords(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    // The 1 to 9999 range also means the narrowing to int below loses nothing.
    const std::optional<qint64> year = validate::queryInteger(request, QStringLiteral("year"), 1, 9999);
    requireEnabled(ctx.db, ledgerId);
    Json list = Json::array();
    for (const store::ArchiveRecordRow& row :
         store::archiveRecordsOf(ctx.db, ledgerId, year ? std::optional<int>(int(*year)) : std::nullopt))
        list.push_back(recordJson(row));
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// A record of this ledger, kept past its keep-until day and appraised, becomes DESTROY_REQUESTED;
// what happens to the archive itself is the unit's.
Reply archiveDestroy(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 archiveId = validate::integer(request, "archive_id");
    DestroyRequest destroy;
    // A missing field is read as empty text. The reason is not part of DestroyRequest, so
    // destroyBlock never sees it and an empty one does not block the request.
    const QString reason = validate::optionalString(request, "reason").value_or(QString()).trimmed();
    destroy.appraisalConclusion =
        validate::optionalString(request, "appraisal_conclusion").value_or(QString());
    destroy.appraiser = validate::optionalString(request, "appraiser").value_or(QString());
    destroy.appraisalDate = validate::optionalString(request, "appraisal_date").value_or(QString());
    // An id out of range gets the same answer as a record that isn't found, before a transaction
    // is opened.
    if (archiveId < 1 || archiveId > kAcctArchiveRoutesMaxId) refuse(codes::kNotFound);
    // Lengths are taken after trimming: 200 characters with spaces around them pass, 201 are
    // refused.
    if (reason.size() > kMaxDestroyText || destroy.appraisalConclusion.trimmed().size() > kMaxDestroyText ||
        destroy.appraiser.trimmed().size() > kMaxDestroyText)
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("填写内容不能超过 200 字")));

    // Reading the record, checking it, marking it and writing the audit entry share this
    // transaction, committed only at the end. A refusal on the way leaves before the commit.
    Database::Transaction transaction(ctx.db);
    requireEnabled(ctx.db, ledgerId);
    const std::optional<store::ArchiveRecordRow> record = store::archiveRecordOf(ctx.db, ledgerId, archiveId);
    if (!record) refuse(codes::kNotFound);
    // The keep-until day and status come from the stored record, not the request, so the caller
    // can't influence these two checks.
    destroy.keepUntil = record->keepUntil;
    destroy.status = record->status;
    // The rules are given the service clock's current date, separate from the appraisal date the
    // caller sent.
    if (const std::optional<DestroyProblem> problem = destroyBlock(destroy, Clock::instance().now().date()))
        refuseDestroy(*problem, record->keepUntil);
    // The appraisal texts are trimmed here, since `destroy` still holds them as they were sent.
    store::markDestroyRequested(ctx.db, record->id,
                                {reason, destroy.appraisalConclusion.trimmed(), destroy.appraiser.trimmed(),
                                 destroy.appraisalDate.trimmed(), nowText()});
    // The audit detail leaves out the appraisal conclusion, which is passed only to the store
    // above.
    audit(ctx.db, request, ledgerId, QStringLiteral("ARCHIVE_DESTROY_REQUEST"), QStringLiteral("archive"),
          QString::number(record->id),
          AuditDetail()
              .add(QStringLiteral("title"), record->title)
              .add(QStringLiteral("reason"), reason)
              .add(QStringLiteral("appraiser"), destroy.appraiser.trimmed())
              .add(QStringLiteral("appraisal_date"), destroy.appraisalDate.trimmed()));
    transaction.commit();
    // The reply carries no record; a client that wants the new status has to read the list again.
    return Reply::ok(Json::object());
}

}  // namespace accounting::routes
