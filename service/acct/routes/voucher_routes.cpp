// Vouchers: the list, one voucher, the periods, the draft of a record, deletion and attachments.

#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/engine/voucher.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/asset_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/attachment/attachment_api.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QSet>

#include <limits>
#include <vector>

namespace accounting::routes {

namespace {

constexpr qint64 kVoucherRoutesMaxPage = 1'000'000;
constexpr qint64 kVoucherRoutesMaxLimit = 500;
constexpr qint64 kVoucherRoutesMaxId = std::numeric_limits<qint64>::max();
constexpr size_t kMaxBoundAttachments = 100;
constexpr qsizetype kMaxSummaryLength = 200;

using validate::queryInteger;

// A string member of an entry; refuses with 2003 (HTTP 400) when it is missing or not a string.
QString entryString(const Json& entry, const char* key) {
    const Json& value = json::member(entry, key);
    if (!value.is_string()) validate::malformed();
    return json::text(value);
}

// The entries of a record's draft in their form: an array of objects with "summary",
// "subject_code", "debit" and "credit". Every entry's form is checked before any amount. The books
// keep whole cents: each amount is rounded half away from zero, so the two lines of a record's
// amount round alike.
std::vector<Entry> readRecordEntries(const Request& request) {
    const Json& entries = validate::objectArray(request, "entries");
    std::vector<Entry> out;
    for (const Json& entry : entries) {
        out.push_back(
            {entryString(entry, "summary"), entryString(entry, "subject_code").trimmed(), Money(), Money()});
    }
    size_t index = 0;
    for (const Json& entry : entries) {
        // A side is a JSON number from zero up to the bound.
        out[index].debit = validate::money(entry, "debit", Money(), kMaxEntryAmount).roundedToCents();
        out[index].credit = validate::money(entry, "credit", Money(), kMaxEntryAmount).roundedToCents();
        ++index;
    }
    return out;
}

Json recordIdJson(const Voucher& voucher) {
    return voucher.sourceRecordId ? Json(*voucher.sourceRecordId) : Json();
}

QString dayText(QDate day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// A voucher's audit detail: its number, how many entries and their subjects, so a search by
// subject finds it.
AuditDetail voucherDetail(const QString& voucherNo, const std::vector<Entry>& entries) {
    return AuditDetail()
        .add(QStringLiteral("voucher_no"), voucherNo)
        .add(QStringLiteral("entries"), qint64(entries.size()))
        .add(QStringLiteral("subjects"), entrySubjectCodes(entries));
}

// The entries of the manual form. The form (objects with string "summary" and "subject_code" and
// number "debit" and "credit") is refused as malformed; the values are left to the entry rules, so a
// negative or sub-cent amount is refused naming its row.
std::vector<Entry> readManualEntries(const Request& request) {
    const Json& entries = validate::objectArray(request, "entries");
    std::vector<Entry> out;
    int row = 0;
    for (const Json& entry : entries) {
        ++row;
        Entry line{entryString(entry, "summary").trimmed(), entryString(entry, "subject_code").trimmed(),
                   Money(), Money()};
        for (const auto& [key, side] : {std::pair{"debit", &line.debit}, std::pair{"credit", &line.credit}}) {
            const Json& value = json::member(entry, key);
            if (!value.is_number()) validate::malformed();
            const std::optional<Money> amount = Money::fromJson(value);
            if (!amount) refuseVoucherInput(QStringLiteral("第 %1 行金额超出允许范围").arg(row));
            *side = *amount;
        }
        if (line.summary.size() > kMaxSummaryLength)
            refuseVoucherInput(QStringLiteral("第 %1 行摘要不能超过 %2 字").arg(row).arg(kMaxSummaryLength));
        out.push_back(std::move(line));
    }
    return out;
}

// The voucher of the ledger; refuses with 4001 when the ledger has no voucher of that id.
Voucher requireVoucher(Database& db, qint64 ledgerId, qint64 voucherId) {
    std::optional<Voucher> voucher = store::voucherOf(db, ledgerId, voucherId);
    if (!voucher) refuse(codes::kNotFound);
    return std::move(*voucher);
}

// A query parameter the route cannot do without: malformed when missing or outside [low, high].
qint64 requiredQueryInteger(const Request& request, const QString& key, qint64 low, qint64 high) {
    const std::optional<qint64> value = queryInteger(request, key, low, high);
    if (!value) validate::malformed();
    return *value;
}

}  // namespace

// One page of the ledger's vouchers by date and number, optionally of one year, month and status;
// "total" counts every voucher that passes the filters.
Reply listVouchers(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    store::VoucherFilter filter;
    if (const auto year = queryInteger(request, QStringLiteral("year"), 1, 9999)) filter.year = int(*year);
    if (const auto month = queryInteger(request, QStringLiteral("month"), 1, 12)) filter.month = int(*month);
    filter.status = request.query(QStringLiteral("status")).trimmed().toUpper();
    const qint64 page = *queryInteger(request, QStringLiteral("page"), 1, kVoucherRoutesMaxPage, 1);
    const qint64 limit = *queryInteger(request, QStringLiteral("limit"), 1, kVoucherRoutesMaxLimit, 20);
    requireEnabled(ctx.db, ledgerId);

    const qint64 total = store::countVouchers(ctx.db, ledgerId, filter);
    const std::vector<Voucher> vouchers = store::pageOfVouchers(ctx.db, ledgerId, filter, page, limit);
    // The page's amounts and attachment counts in one query each, not two per row.
    QList<qint64> ids;
    for (const Voucher& voucher : vouchers) ids.append(voucher.id);
    const QHash<qint64, Money> debits = store::debitTotalsOf(ctx.db, ids);
    const QHash<qint64, qint64> attachments = store::attachmentCountsOf(ctx.db, ids);
    Json list = Json::array();
    for (const Voucher& voucher : vouchers) {
        Json row = Json::object();
        row["id"] = voucher.id;
        row["voucher_no"] = json::str(voucher.voucherNo);
        row["voucher_date"] = json::str(dayText(voucher.date));
        row["status"] = json::str(voucherStatusText(voucher.status));
        row["source_record_id"] = recordIdJson(voucher);
        row["summary"] = json::str(voucher.summary);
        row["source"] = json::str(voucher.source);
        if (voucher.reversalOf) row["reversal_of"] = *voucher.reversalOf;
        row["amount"] = debits.value(voucher.id).toJson();
        row["attachments_count"] = attachments.value(voucher.id);
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    data["total"] = total;
    return Reply::ok(std::move(data));
}

// The voucher drafted from a record of the ledger: {voucher_id, status}, or {} when none.
Reply voucherBySource(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 recordId =
        requiredQueryInteger(request, QStringLiteral("record_id"), 1, kVoucherRoutesMaxId);
    requireEnabled(ctx.db, ledgerId);
    Json data = Json::object();
    if (const std::optional<Voucher> voucher = store::voucherOfRecord(ctx.db, ledgerId, recordId)) {
        data["voucher_id"] = voucher->id;
        data["status"] = json::str(voucherStatusText(voucher->status));
    }
    return Reply::ok(std::move(data));
}

// One voucher of the ledger with its entries (debit and credit as numbers), its life (reversal_of
// on a red voucher only, posted_at, remark) and the attachments bound to it ({attachment_id, id,
// name, source, mime, bound_at, url}); 4001 when the ledger has no voucher of that id.
Reply getVoucher(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 voucherId =
        requiredQueryInteger(request, QStringLiteral("voucher_id"), 1, kVoucherRoutesMaxId);
    requireEnabled(ctx.db, ledgerId);
    const Voucher voucher = requireVoucher(ctx.db, ledgerId, voucherId);
    Json data = Json::object();
    data["id"] = voucher.id;
    data["voucher_no"] = json::str(voucher.voucherNo);
    data["voucher_date"] = json::str(dayText(voucher.date));
    data["status"] = json::str(voucherStatusText(voucher.status));
    data["source"] = json::str(voucher.source);
    data["source_record_id"] = recordIdJson(voucher);
    data["summary"] = json::str(voucher.summary);
    if (voucher.reversalOf) data["reversal_of"] = *voucher.reversalOf;
    data["remark"] = json::str(voucher.remark);
    data["posted_at"] = json::str(voucher.postedAt);

    Json entries = Json::array();
    for (const Entry& line : store::entriesOf(ctx.db, voucher.id)) {
        Json entry = Json::object();
        entry["summary"] = json::str(line.summary);
        entry["subject_code"] = json::str(line.subjectCode);
        entry["debit"] = line.debit.toJson();
        entry["credit"] = line.credit.toJson();
        entries.push_back(std::move(entry));
    }
    data["entries"] = std::move(entries);

    const std::vector<store::BoundAttachment> bindings = store::bindingsOf(ctx.db, voucher.id);
    QList<qint64> ids;
    for (const store::BoundAttachment& binding : bindings) ids.append(binding.attachmentId);
    Json bound = Json::array();
    for (const attachments::NamedAttachment& file : attachments::namesOf(ctx.db, ids)) {
        const auto binding =
            std::find_if(bindings.begin(), bindings.end(),
                         [&](const store::BoundAttachment& b) { return b.attachmentId == file.id; });
        Json row = Json::object();
        row["attachment_id"] = file.id;
        row["id"] = file.id;
        row["name"] = json::str(file.name);
        row["source"] = binding->source == kRecordSource ? "record" : "voucher";
        row["mime"] = json::str(file.mime);
        row["bound_at"] = json::str(binding->boundAt);
        row["url"] = json::str(file.url);
        bound.push_back(std::move(row));
    }
    data["attachments"] = std::move(bound);
    return Reply::ok(std::move(data));
}

// The twelve months of a year of the ledger: list [{month, status}], "CLOSED" or "OPEN".
Reply getPeriods(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 year = requiredQueryInteger(request, QStringLiteral("year"), 1, 9999);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    const QSet<int> closed = store::closedMonths(ctx.db, ledgerId, int(year));
    Json list = Json::array();
    for (int month = 1; month <= 12; ++month) {
        Json row = Json::object();
        row["year"] = year;
        row["month"] = month;
        row["status"] = closed.contains(month) ? "CLOSED" : "OPEN";
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    // The books' earliest open month up to the year's December ("yyyy-MM"; "" when all are
    // closed): months close in order, so no later month closes before it.
    const std::optional<Period> firstOpen = store::earliestOpenBefore(
        ctx.db, ledgerId, {profile.startYear, profile.startMonth}, {int(year) + 1, 1});
    data["first_open"] = firstOpen ? json::str(QStringLiteral("%1-%2")
                                                   .arg(firstOpen->year, 4, 10, QLatin1Char('0'))
                                                   .arg(firstOpen->month, 2, 10, QLatin1Char('0')))
                                   : Json("");
    return Reply::ok(std::move(data));
}

// The draft of a record ("source" "record", "source_record_id" a record of the ledger): made on
// the first save, replaced (date, entries, summary) on every later one while it is a draft.
// data {voucher_id, created}.
static Reply saveRecordVoucher(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const QString source = validate::string(request, "source").trimmed();
    const qint64 recordId = validate::integer(request, "source_record_id");
    const QDate day = validate::day(request, "voucher_date");
    const std::vector<Entry> entries = readRecordEntries(request);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    if (source != kRecordSource) refuse(codes::kInvalidInput);
    if (!ledgerHasRecord(ctx.db, ledgerId, recordId)) refuse(codes::kNotFound);
    // A record dated before the books start stays the user's record; it makes no draft.
    requireOnOrAfterStart(profile, day);
    store::ensureChart(ctx.db, ledgerId, profile.bookType);
    if (const auto issue = checkBalanced(entries, store::chartOf(ctx.db, ledgerId))) refuseUnbalanced(*issue);

    Database::Transaction transaction(ctx.db);
    requireOpenPeriod(ctx.db, ledgerId, periodOf(day));
    requireYearOpen(ctx.db, ledgerId, day.year());
    std::optional<Voucher> stored = store::voucherOfRecord(ctx.db, ledgerId, recordId);
    const bool created = !stored;
    Voucher voucher;
    if (created) {
        voucher.source = kRecordSource;
        voucher.sourceRecordId = recordId;
        voucher.status = VoucherStatus::draft;
    } else {
        voucher = std::move(*stored);
        if (!isReplaceableFromRecord(voucher.status)) refuseNotDraft(DraftOnly::replaceFromRecord);
        // Moving a draft out of a closed month changes that month too.
        requireOpenPeriod(ctx.db, ledgerId, periodOf(voucher.date));
    }
    if (created || !keepsNumber(periodOf(voucher.date), day))
        voucher.voucherNo =
            nextVoucherNumber(periodOf(day), store::numbersOfMonth(ctx.db, ledgerId, periodOf(day)));
    voucher.date = day;
    voucher.summary = entries.front().summary;
    if (created) {
        voucher.id = store::insertVoucher(ctx.db, ledgerId, voucher);
    } else {
        store::updateVoucherHead(ctx.db, voucher);
    }
    store::replaceEntries(ctx.db, ledgerId, voucher.id, entries);
    audit(ctx.db, request, ledgerId,
          created ? QStringLiteral("VOUCHER_CREATE") : QStringLiteral("VOUCHER_UPDATE"),
          QStringLiteral("voucher"), QString::number(voucher.id), voucherDetail(voucher.voucherNo, entries));
    transaction.commit();
    Json data = Json::object();
    data["voucher_id"] = voucher.id;
    data["created"] = created;
    return Reply::ok(std::move(data));
}

// A voucher entered by hand ("source" absent or "manual"): a new draft numbered in its month when
// "voucher_id" is null, else the ledger's draft or audited voucher replaced (an audited one returns
// to draft: its approval covered the old content). data {voucher_id, created}.
static Reply saveManualVoucher(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> voucherId = validate::optionalInteger(request, "voucher_id");
    const QDate day = validate::day(request, "voucher_date");
    const qint64 year = validate::integer(request, "year");
    const std::optional<qint64> month = validate::optionalInteger(request, "month");
    const std::vector<Entry> entries = readManualEntries(request);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    if (year != day.year() || (month && *month != day.month()))
        refuseVoucherInput(QStringLiteral("凭证日期 %1 与所选年月不一致").arg(dayText(day)));
    requireOnOrAfterStart(profile, day);
    store::ensureChart(ctx.db, ledgerId, profile.bookType);
    if (const auto issue = checkManualEntries(entries, store::chartOf(ctx.db, ledgerId)))
        refuseManualEntries(*issue, store::chartOf(ctx.db, ledgerId));

    Database::Transaction transaction(ctx.db);
    const bool created = !voucherId;
    Voucher voucher;
    QString statusFrom;
    if (created) {
        voucher.source = kManualSource;
        voucher.status = VoucherStatus::draft;
    } else {
        voucher = requireVoucher(ctx.db, ledgerId, *voucherId);
        if (voucher.status != VoucherStatus::draft && voucher.status != VoucherStatus::audited)
            refuseNotEditable(voucher.status);
        requireOpenPeriod(ctx.db, ledgerId, periodOf(voucher.date));
        statusFrom = voucherStatusText(voucher.status);
        voucher.status = VoucherStatus::draft;
    }
    requireOpenPeriod(ctx.db, ledgerId, periodOf(day));
    requireYearOpen(ctx.db, ledgerId, day.year());
    if (created || !keepsNumber(periodOf(voucher.date), day))
        voucher.voucherNo =
            nextVoucherNumber(periodOf(day), store::numbersOfMonth(ctx.db, ledgerId, periodOf(day)));
    voucher.date = day;
    voucher.summary = entries.front().summary;
    if (created) {
        voucher.id = store::insertVoucher(ctx.db, ledgerId, voucher);
    } else {
        store::updateVoucherHead(ctx.db, voucher);
    }
    store::replaceEntries(ctx.db, ledgerId, voucher.id, entries);
    AuditDetail detail = voucherDetail(voucher.voucherNo, entries);
    detail.add(QStringLiteral("voucher_date"), dayText(day));
    if (!created) detail.add(QStringLiteral("status_from"), statusFrom);
    audit(ctx.db, request, ledgerId,
          created ? QStringLiteral("VOUCHER_CREATE") : QStringLiteral("VOUCHER_UPDATE"),
          QStringLiteral("voucher"), QString::number(voucher.id), detail);
    transaction.commit();
    Json data = Json::object();
    data["voucher_id"] = voucher.id;
    data["created"] = created;
    return Reply::ok(std::move(data));
}

// One path, two forms: a record's draft ("source" "record") or a voucher entered by hand.
Reply saveVoucher(ServiceContext& ctx, Request& request) {
    const std::optional<QString> source = validate::optionalString(request, "source");
    if (source && source->trimmed() == kRecordSource) return saveRecordVoucher(ctx, request);
    if (source && source->trimmed() != kManualSource) refuse(codes::kInvalidInput);
    return saveManualVoucher(ctx, request);
}

// Deletes a draft with its entries; its attachments are let go. Any other status is refused.
Reply deleteVoucher(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 voucherId = validate::integer(request, "voucher_id");
    const QString reasonText = validate::optionalString(request, "reason").value_or(QString());
    requireEnabled(ctx.db, ledgerId);

    Database::Transaction transaction(ctx.db);
    const Voucher voucher = requireVoucher(ctx.db, ledgerId, voucherId);
    if (!isDeletable(voucher.status)) refuseNotDraft(DraftOnly::remove);
    // A record's draft goes with its record; any other draft is deleted by hand and says why.
    QString reason = reasonText.trimmed();
    if (voucher.source != kRecordSource) {
        const std::optional<QString> normalised = deleteReason(reasonText);
        if (!normalised)
            refuseVoucherInput(reasonText.trimmed().isEmpty() ? QStringLiteral("请填写删除原因")
                                                              : QStringLiteral("删除原因不能超过 50 字"));
        reason = *normalised;
    }
    requireOpenPeriod(ctx.db, ledgerId, periodOf(voucher.date));
    for (const qint64 attachmentId : store::boundAttachments(ctx.db, voucherId))
        attachments::addVoucherReferences(ctx.db, attachmentId, -1);
    AuditDetail detail = voucherDetail(voucher.voucherNo, store::entriesOf(ctx.db, voucherId));
    if (!reason.isEmpty()) detail.add(QStringLiteral("reason"), reason);
    // A depreciation or disposal draft takes its months or its disposal with it.
    store::undoAssetVoucher(ctx.db, ledgerId, voucherId);
    store::deleteVoucher(ctx.db, voucherId);
    audit(ctx.db, request, ledgerId, QStringLiteral("VOUCHER_DELETE"), QStringLiteral("voucher"),
          QString::number(voucherId), detail);
    transaction.commit();
    return Reply::ok();
}

// "attachment_ids": JSON integers and integer texts ("12") above 0; nothing else.
static QList<qint64> attachmentIdsOf(const Request& request) {
    const Json& ids = json::member(request.body(), "attachment_ids");
    if (!ids.is_array()) validate::malformed();
    QList<qint64> attachmentIds;
    for (const Json& id : ids) {
        std::optional<qint64> value;
        if (id.is_number_integer()) {
            value = id.get<qint64>();
        } else if (id.is_string()) {
            bool ok = false;
            const qint64 parsed = json::toQ(id.get<std::string>()).trimmed().toLongLong(&ok);
            if (ok) value = parsed;
        }
        if (!value || *value < 1) validate::malformed();
        attachmentIds.append(*value);
    }
    return attachmentIds;
}

// Binds attachments of the caller's library to a voucher of the ledger, or lets them go. Each id
// is judged alone: one that cannot change goes into "failed" with its reason and the others still
// do. A reversed voucher refuses the whole request. data {bound: how many changed, failed}.
Reply bindVoucherAttachments(ServiceContext& ctx, Request& request) {
    const qint64 userId = request.caller().userId;
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 voucherId = validate::integer(request, "voucher_id");
    const QString actionText = validate::string(request, "action").trimmed();
    const QList<qint64> attachmentIds = attachmentIdsOf(request);
    requireEnabled(ctx.db, ledgerId);
    const bool knownAction = actionText == u"bind" || actionText == u"unbind";
    if (!knownAction || attachmentIds.size() > qsizetype(kMaxBoundAttachments)) refuse(codes::kInvalidInput);
    const AttachmentChange change = actionText == u"bind" ? AttachmentChange::bind : AttachmentChange::unbind;

    Database::Transaction transaction(ctx.db);
    const Voucher voucher = requireVoucher(ctx.db, ledgerId, voucherId);
    if (attachmentChangesRefused(voucher))
        refuse(Reply::fail(codes::kVoucherNotDraft, 200, QStringLiteral("已红冲凭证不能再补件或解绑")));
    const QString subjects = entrySubjectCodes(store::entriesOf(ctx.db, voucherId));
    qint64 changed = 0;
    Json failed = Json::array();
    QSet<qint64> seen;
    for (const qint64 attachmentId : std::as_const(attachmentIds)) {
        // The same id twice is judged once.
        if (seen.contains(attachmentId)) continue;
        seen.insert(attachmentId);
        const AttachmentChangeInput input{attachments::owns(ctx.db, userId, attachmentId),
                                          store::boundAtOf(ctx.db, voucherId, attachmentId)};
        if (const std::optional<QString> reason = attachmentChangeRefusal(change, voucher, input)) {
            Json entry = Json::object();
            entry["id"] = attachmentId;
            entry["reason"] = json::str(*reason);
            failed.push_back(std::move(entry));
            continue;
        }
        const bool done = change == AttachmentChange::bind
                              ? store::bindAttachmentAt(ctx.db, voucherId, attachmentId,
                                                        attachmentBindTime(voucher, nowText()))
                              : store::unbindAttachment(ctx.db, voucherId, attachmentId);
        if (!done) continue;
        attachments::addVoucherReferences(ctx.db, attachmentId, change == AttachmentChange::bind ? 1 : -1);
        const std::vector<attachments::NamedAttachment> named = attachments::namesOf(ctx.db, {attachmentId});
        audit(ctx.db, request, ledgerId,
              change == AttachmentChange::bind ? QStringLiteral("VOUCHER_ATTACHMENT_BIND")
                                               : QStringLiteral("VOUCHER_ATTACHMENT_UNBIND"),
              QStringLiteral("voucher"), QString::number(voucherId),
              AuditDetail()
                  .add(QStringLiteral("voucher_no"), voucher.voucherNo)
                  .add(QStringLiteral("attachment"),
                       named.empty() ? QString::number(attachmentId) : named.front().name)
                  .add(QStringLiteral("subjects"), subjects));
        ++changed;
    }
    transaction.commit();
    Json data = Json::object();
    data["bound"] = changed;
    data["failed"] = std::move(failed);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
