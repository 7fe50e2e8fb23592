// A voucher's life after it is saved: submit (approved at once), post, and reverse by a red voucher.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/engine/voucher.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/asset_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

struct Target {
    qint64 ledgerId = 0;
    store::ProfileRow profile;
    Voucher voucher;
};

// The voucher the body names, of a ledger of the caller with compliant books; read inside the
// caller's transaction.
Target requireTarget(ServiceContext& ctx, const Request& request) {
    Target target;
    target.ledgerId = requestLedger(ctx.db, request);
    const qint64 voucherId = validate::integer(request, "voucher_id");
    target.profile = requireEnabled(ctx.db, target.ledgerId);
    std::optional<Voucher> voucher = store::voucherOf(ctx.db, target.ledgerId, voucherId);
    if (!voucher) refuse(codes::kNotFound);
    target.voucher = std::move(*voucher);
    return target;
}

[[noreturn]] void refuseStatus(const Voucher& voucher, const QString& action) {
    refuse(Reply::fail(
        codes::kVoucherNotDraft, 200,
        QStringLiteral("该凭证状态为 %1，不能%2").arg(voucherStatusText(voucher.status), action)));
}

AuditDetail numberDetail(const QString& voucherNo) {
    return AuditDetail().add(QStringLiteral("voucher_no"), voucherNo);
}

// The day of a red voucher: today, or when today's month is closed the first day of the first open
// month after the original's.
QDate redVoucherDay(Database& db, qint64 ledgerId, QDate original) {
    const QDate today = Clock::instance().now().date();
    if (!store::isClosed(db, ledgerId, periodOf(today))) return today;
    QDate day = QDate(original.year(), original.month(), 1).addMonths(1);
    for (int step = 0; step < 1200 && store::isClosed(db, ledgerId, periodOf(day)); ++step)
        day = day.addMonths(1);
    return day;
}

Reply idReply(qint64 id) {
    Json data = Json::object();
    data["voucher_id"] = id;
    return Reply::ok(std::move(data));
}

}  // namespace

// DRAFT → AUDITED: no screen approves, so a submit approves at once. A voucher needs a bound
// original document unless it is red, carried forward, depreciation or a correction.
Reply submitVoucher(ServiceContext& ctx, Request& request) {
    Database::Transaction transaction(ctx.db);
    const Target target = requireTarget(ctx, request);
    const Voucher& voucher = target.voucher;
    if (voucher.status != VoucherStatus::draft) refuseStatus(voucher, QStringLiteral("提交审核"));
    requireOnOrAfterStart(target.profile, voucher.date);
    // A closed month's vouchers stay as the close found them.
    requireOpenPeriod(ctx.db, target.ledgerId, periodOf(voucher.date));
    const std::vector<Entry> entries = store::entriesOf(ctx.db, voucher.id);
    if (store::boundAttachments(ctx.db, voucher.id).isEmpty() &&
        !submitWithoutAttachmentAllowed(voucher, entries))
        refuseVoucherInput(
            QStringLiteral("本张凭证还没有原始凭证附件，请先「上传新附件」或「引用现有附件」后再提交审核"));
    store::setVoucherStatus(ctx.db, voucher.id, VoucherStatus::audited, voucher.postedAt);
    const QString id = QString::number(voucher.id);
    audit(ctx.db, request, target.ledgerId, QStringLiteral("VOUCHER_SUBMIT"), QStringLiteral("voucher"), id,
          numberDetail(voucher.voucherNo)
              .add(QStringLiteral("status_from"), QStringLiteral("DRAFT"))
              .add(QStringLiteral("subjects"), entrySubjectCodes(entries)));
    audit(ctx.db, request, target.ledgerId, QStringLiteral("VOUCHER_AUDIT_PASS"), QStringLiteral("voucher"),
          id,
          numberDetail(voucher.voucherNo)
              .add(QStringLiteral("opinion"), QStringLiteral("自动审核"))
              .add(QStringLiteral("subjects"), entrySubjectCodes(entries)));
    transaction.commit();
    return idReply(voucher.id);
}

// AUDITED → POSTED in an open month; the posting time is the service's.
Reply postVoucher(ServiceContext& ctx, Request& request) {
    Database::Transaction transaction(ctx.db);
    const Target target = requireTarget(ctx, request);
    const Voucher& voucher = target.voucher;
    if (voucher.status != VoucherStatus::audited) refuseStatus(voucher, QStringLiteral("记账"));
    requireOnOrAfterStart(target.profile, voucher.date);
    requireOpenPeriod(ctx.db, target.ledgerId, periodOf(voucher.date));
    requireYearOpen(ctx.db, target.ledgerId, voucher.date.year());
    store::setVoucherStatus(ctx.db, voucher.id, VoucherStatus::posted, nowText());
    audit(ctx.db, request, target.ledgerId, QStringLiteral("VOUCHER_POST"), QStringLiteral("voucher"),
          QString::number(voucher.id),
          numberDetail(voucher.voucherNo)
              .add(QStringLiteral("status_from"), QStringLiteral("AUDITED"))
              .add(QStringLiteral("subjects"), entrySubjectCodes(store::entriesOf(ctx.db, voucher.id))));
    transaction.commit();
    return idReply(voucher.id);
}

// A posted ordinary voucher becomes REVERSED and a red voucher, posted at once, cancels it.
// data {voucher_id}: the red voucher.
Reply reverseVoucher(ServiceContext& ctx, Request& request) {
    const QString reasonText = validate::string(request, "reason");
    Database::Transaction transaction(ctx.db);
    const Target target = requireTarget(ctx, request);
    const Voucher& original = target.voucher;
    if (original.status != VoucherStatus::posted || original.reversalOf || original.source == kReverseSource)
        refuseVoucherInput(QStringLiteral("只有已记账的普通凭证可以红冲"));
    const std::optional<QString> reason = reversalReason(reasonText);
    if (!reason) refuseVoucherInput(QStringLiteral("请填写红冲原因"));
    // A voucher dated before the start is not in the books: a red voucher would take from them
    // what it never gave.
    requireOnOrAfterStart(target.profile, original.date);
    requireOpenPeriod(ctx.db, target.ledgerId, periodOf(original.date));

    Voucher red;
    red.date = redVoucherDay(ctx.db, target.ledgerId, original.date);
    requireYearOpen(ctx.db, target.ledgerId, red.date.year());
    red.voucherNo = nextVoucherNumber(periodOf(red.date),
                                      store::numbersOfMonth(ctx.db, target.ledgerId, periodOf(red.date)));
    red.status = VoucherStatus::posted;
    red.source = kReverseSource;
    red.reversalOf = original.id;
    red.postedAt = nowText();
    red.remark = QStringLiteral("红冲原因：") + *reason;
    const std::vector<Entry> entries = redEntries(original.voucherNo, store::entriesOf(ctx.db, original.id));
    red.summary = entries.empty() ? QString() : entries.front().summary;
    red.id = store::insertVoucher(ctx.db, target.ledgerId, red);
    store::replaceEntries(ctx.db, target.ledgerId, red.id, entries);
    store::setVoucherStatus(ctx.db, original.id, VoucherStatus::reversed, original.postedAt);
    // Reversing a depreciation or disposal undoes its months or its disposal, as deleting its draft does.
    store::undoAssetVoucher(ctx.db, target.ledgerId, original.id);

    audit(ctx.db, request, target.ledgerId, QStringLiteral("VOUCHER_REVERSE"), QStringLiteral("voucher"),
          QString::number(original.id),
          numberDetail(original.voucherNo)
              .add(QStringLiteral("reason"), *reason)
              .add(QStringLiteral("reversal_no"), red.voucherNo)
              .add(QStringLiteral("subjects"), entrySubjectCodes(entries)));
    audit(ctx.db, request, target.ledgerId, QStringLiteral("VOUCHER_REVERSE"), QStringLiteral("voucher"),
          QString::number(red.id),
          numberDetail(red.voucherNo)
              .add(QStringLiteral("reason"), *reason)
              .add(QStringLiteral("reversal_no"), red.voucherNo)
              .add(QStringLiteral("subjects"), entrySubjectCodes(entries)));
    transaction.commit();
    return idReply(red.id);
}

}  // namespace accounting::routes
