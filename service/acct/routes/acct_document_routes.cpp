// The invoice register and the register of tax-payment certificates: lists with filters, new
// entries, voiding and binding an attachment afterwards.

#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/document_rules.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/document_store.h"
#include "service/attachment/attachment_api.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

using store::DocumentKind;

// The client's word for the blank option of a partner or a tax type. It is compared after trimming
// and becomes an empty text in the filter.
const QString kBlank = QStringLiteral("__blank__");
// How the client sends the blank option of a period or a void date.
const QString kUnfilled = QStringLiteral("（未填写）");

// For refusals with a sentence of their own under the general invalid-input code. It does not
// return, so the code after a call may rely on the condition having failed.
[[noreturn]] void refuseWith(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

// "invoice" or "tax_payment"; 2003 for anything else.
DocumentKind kindOf(const QString& text) {
    if (text == u"invoice") return DocumentKind::invoice;
    if (text == u"tax_payment") return DocumentKind::taxPayment;
    refuse(codes::kInvalidInput);
}

// The counterpart of kindOf: it gives back the words a request uses for the kind, and the audit
// records carry the same ones.
QString kindText(DocumentKind kind) {
    return kind == DocumentKind::invoice ? QStringLiteral("invoice") : QStringLiteral("tax_payment");
}

// A query text that is present and not blank; the value untrimmed apart from the ends.
std::optional<QString> queryText(const Request& request, const char* key) {
    const QString value = request.query(QString::fromLatin1(key)).trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

// Keeps three cases apart for the store: no value means no filter, an empty text asks for entries
// where the field is blank, and any other text is the value looked for.
std::optional<QString> blankable(std::optional<QString> value, const QString& blankWord) {
    if (value && *value == blankWord) return QString();
    return value;
}

// The shape depends on the kind: tax, direction and partner for an invoice, tax type and period
// for a certificate. The members about voiding are sent for entries in force as well.
Json acctDocumentRoutesListRowJson(const store::DocumentRow& row, DocumentKind kind) {
    Json out = Json::object();
    out["id"] = row.id;
    out["date"] = json::str(row.date.toString(Qt::ISODate));
    out["no"] = json::str(row.no);
    out["amount"] = row.amount.toJson();
    if (kind == DocumentKind::invoice) {
        out["tax"] = row.tax.toJson();
        out["direction"] = json::str(row.direction);
        out["partner"] = json::str(row.partner);
    } else {
        out["tax_type"] = json::str(row.taxType);
        out["period"] = json::str(row.period);
    }
    // Left out altogether when nothing is attached, rather than sent as null, so a client has to
    // test for its presence.
    if (row.attachmentId) out["attachment_id"] = *row.attachmentId;
    out["voided"] = row.voided;
    out["void_reason"] = json::str(row.voidReason);
    out["voided_at"] = json::str(row.voidedAt);
    return out;
}

// The ledger of a register request: the caller's (or shared with write for a POST), with books on.
qint64 registerLedger(ServiceContext& ctx, const Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireEnabled(ctx.db, ledgerId);
    return ledgerId;
}

// Reads the filters that belong to the kind and passes over the others: a month sent with a
// tax-payment list, for instance, has no effect, since certificates are filtered by their period
// text.
Reply listDocuments(ServiceContext& ctx, const Request& request, DocumentKind kind) {
    const qint64 ledgerId = registerLedger(ctx, request);
    store::DocumentFilter filter;
    if (const auto year = validate::queryInteger(request, QStringLiteral("year"), 1, 9999))
        filter.year = int(*year);
    if (kind == DocumentKind::invoice) {
        if (const auto month = validate::queryInteger(request, QStringLiteral("month"), 1, 12))
            filter.month = int(*month);
        filter.direction = queryText(request, "direction");
        // Direction has no blank option: the two words are the whole choice, and anything else is
        // refused instead of giving an empty list.
        if (filter.direction && *filter.direction != u"开票" && *filter.direction != u"收票")
            refuse(codes::kInvalidInput);
        filter.partner = blankable(queryText(request, "partner"), kBlank);
        filter.voidDate = blankable(queryText(request, "void_date"), kUnfilled);
    } else {
        filter.taxType = blankable(queryText(request, "tax_type"), kBlank);
        filter.period = blankable(queryText(request, "period"), kUnfilled);
    }
    // Left out, the filter stays unset and voided entries are listed beside the others. The words
    // are matched exactly, so "1" or "True" is refused.
    if (const std::optional<QString> voided = queryText(request, "voided")) {
        if (*voided != u"true" && *voided != u"false") refuse(codes::kInvalidInput);
        filter.voided = *voided == u"true";
    }
    Json list = Json::array();
    for (const store::DocumentRow& row : store::documentRows(ctx.db, ledgerId, kind, filter))
        list.push_back(acctDocumentRoutesListRowJson(row, kind));
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// An amount member as sent, rounded half away from zero to whole cents; nothing when it is beyond
// what an amount holds.
std::optional<Money> centsOf(const Json& value) {
    // 0.125 becomes 0.13 and -0.125 becomes -0.13.
    const std::optional<Money> money = Money::fromJson(value);
    if (!money) return std::nullopt;
    return money->roundedToCents();
}

// Collects the whole entry first, lets the rules of its kind judge it, and only then opens a
// transaction for the row, the attachment's reference and the audit record.
Reply createDocument(ServiceContext& ctx, Request& request, DocumentKind kind) {
    const qint64 userId = request.caller().userId;
    const qint64 ledgerId = registerLedger(ctx, request);
    const bool invoice = kind == DocumentKind::invoice;
    DocumentEntryInput input;
    input.date = validate::string(request, "date").trimmed();
    // An invoice has to send its number; a certificate may leave it out and then gets an empty
    // one.
    input.no = invoice ? validate::string(request, "no").trimmed()
                       : validate::optionalString(request, "no").value_or(QString()).trimmed();
    // An amount too large to hold is not refused here: it goes on as an empty optional, for the
    // entry check to report.
    input.amount = centsOf(validate::number(request, "amount"));
    if (invoice) {
        // A tax of null counts as not sent, and the input keeps its initial value.
        if (request.body().contains("tax") && !request.body()["tax"].is_null()) {
            const std::optional<Money> tax = centsOf(validate::number(request, "tax"));
            // input.tax is a plain amount and can't carry "out of range" on to the entry check the
            // way input.amount does, so this case has to be refused on the spot.
            if (!tax) refuseWith(QStringLiteral("税额不能大于含税金额"));
            input.tax = *tax;
        }
        input.direction = validate::optionalString(request, "direction").value_or(QString()).trimmed();
        input.partner = validate::optionalString(request, "partner").value_or(QString()).trimmed();
    } else {
        input.taxType = validate::string(request, "tax_type").trimmed();
        input.period = validate::optionalString(request, "period").value_or(QString()).trimmed();
    }
    const QString source =
        validate::optionalString(request, "source").value_or(QStringLiteral("manual")).trimmed();
    if (source != u"manual" && source != u"import") refuse(codes::kInvalidInput);
    const std::optional<qint64> attachmentId = validate::optionalInteger(request, "attachment_id");

    const QDate today = Clock::instance().now().date();
    // This check must come before the row is filled: below, the amount is dereferenced without a
    // test and the date text is parsed without looking at the result.
    if (const std::optional<QString> problem =
            invoice ? invoiceEntryProblem(input, today) : taxPaymentEntryProblem(input, today))
        refuseWith(*problem);
    // Ownership goes by the calling user, not by the ledger: someone writing in a shared ledger
    // attaches a file of their own.
    if (attachmentId && !attachments::owns(ctx.db, userId, *attachmentId)) refuse(codes::kAttachmentNotFound);

    store::DocumentRow row;
    row.date = QDate::fromString(input.date, Qt::ISODate);
    row.no = input.no;
    row.amount = *input.amount;
    row.tax = input.tax;
    // An invoice sent without a direction is registered as 开票. The default is set after the check,
    // which therefore sees the direction still empty. Certificates have none.
    row.direction =
        invoice ? (input.direction.isEmpty() ? QStringLiteral("开票") : input.direction) : QString();
    row.partner = input.partner;
    row.taxType = input.taxType;
    row.period = input.period;
    row.attachmentId = attachmentId;
    row.source = source;
    // A closed month and a number already registered are taken: the registers are auxiliary books
    // and the client has asked the user first.
    Database::Transaction transaction(ctx.db);
    // The id exists from here on; the audit record and the reply both need it.
    row.id = store::insertDocument(ctx.db, ledgerId, kind, row);
    // Counted in the same transaction as the row, so the attachment's count can't drift from the
    // entries that point to it.
    if (attachmentId) attachments::addVoucherReferences(ctx.db, *attachmentId, 1);
    AuditDetail detail;
    detail.add(QStringLiteral("no"), row.no).add(QStringLiteral("amount"), row.amount.toFixed(2));
    audit(ctx.db, request, ledgerId,
          invoice ? QStringLiteral("INVOICE_CREATE") : QStringLiteral("TAX_PAYMENT_CREATE"), kindText(kind),
          QString::number(row.id), detail);
    transaction.commit();
    Json data = Json::object();
    data["id"] = row.id;
    return Reply::ok(std::move(data));
}

// The entry a void or attach request names: the kind, then the id within the ledger (4001).
struct NamedEntry {
    // The row is a copy taken when it was read. Callers decide from its voided mark and
    // attachment, so they fetch it inside the transaction that then changes the entry.
    qint64 ledgerId;
    DocumentKind kind;
    store::DocumentRow row;
};

// The id is looked up together with ledger and kind, so an id that belongs to another ledger gives
// the same "not found" as one that does not exist.
NamedEntry namedEntry(ServiceContext& ctx, const Request& request) {
    const qint64 ledgerId = registerLedger(ctx, request);
    const DocumentKind kind = kindOf(validate::string(request, "kind").trimmed());
    const qint64 id = validate::integer(request, "id");
    const std::optional<store::DocumentRow> row = store::documentRow(ctx.db, ledgerId, kind, id);
    if (!row) refuse(codes::kNotFound);
    return {ledgerId, kind, *row};
}

}  // namespace

Reply listInvoices(ServiceContext& ctx, Request& request) {
    return listDocuments(ctx, request, DocumentKind::invoice);
}

Reply listTaxPayments(ServiceContext& ctx, Request& request) {
    return listDocuments(ctx, request, DocumentKind::taxPayment);
}

Reply createInvoice(ServiceContext& ctx, Request& request) {
    return createDocument(ctx, request, DocumentKind::invoice);
}

Reply createTaxPayment(ServiceContext& ctx, Request& request) {
    return createDocument(ctx, request, DocumentKind::taxPayment);
}

// The transaction opens before the entry is read, so the test for an earlier voiding and the write
// belong together. That test comes before the one on the reason: voiding an entry twice with a bad
// reason reports that it is already voided.
Reply voidDocument(ServiceContext& ctx, Request& request) {
    const QString reason = validate::string(request, "void_reason").trimmed();
    Database::Transaction transaction(ctx.db);
    const NamedEntry entry = namedEntry(ctx, request);
    if (entry.row.voided) refuseWith(QStringLiteral("该记录已标记为已废弃"));
    if (const std::optional<QString> problem = documentVoidReasonProblem(reason)) refuseWith(*problem);
    // The entry is marked and keeps its row. An attachment's reference count is not lowered here.
    store::voidDocument(ctx.db, entry.kind, entry.row.id, reason, nowText());
    AuditDetail detail;
    detail.add(QStringLiteral("kind"), kindText(entry.kind))
        .add(QStringLiteral("no"), entry.row.no)
        .add(QStringLiteral("reason"), reason);
    audit(ctx.db, request, entry.ledgerId, QStringLiteral("DOCUMENT_VOID"), kindText(entry.kind),
          QString::number(entry.row.id), detail);
    transaction.commit();
    return Reply::ok();
}

// Fills an empty place and never replaces: a voided entry or one that already has an attachment is
// refused. Each success therefore adds exactly one reference, and no earlier attachment needs its
// count taken back.
Reply bindDocumentAttachment(ServiceContext& ctx, Request& request) {
    const qint64 userId = request.caller().userId;
    const qint64 attachmentId = validate::integer(request, "attachment_id");
    Database::Transaction transaction(ctx.db);
    const NamedEntry entry = namedEntry(ctx, request);
    if (entry.row.voided) refuseWith(QStringLiteral("该记录已标记为已废弃，不能再补挂附件"));
    if (entry.row.attachmentId) refuseWith(QStringLiteral("该记录已挂原始凭证"));
    if (!attachments::owns(ctx.db, userId, attachmentId)) refuse(codes::kAttachmentNotFound);
    store::bindDocumentAttachment(ctx.db, entry.kind, entry.row.id, attachmentId);
    // Must go with the binding above in one transaction, as it does when an entry is created with
    // its attachment.
    attachments::addVoucherReferences(ctx.db, attachmentId, 1);
    AuditDetail detail;
    detail.add(QStringLiteral("kind"), kindText(entry.kind))
        .add(QStringLiteral("no"), entry.row.no)
        .add(QStringLiteral("attachment_id"), attachmentId);
    audit(ctx.db, request, entry.ledgerId, QStringLiteral("DOCUMENT_ATTACHMENT_BIND"), kindText(entry.kind),
          QString::number(entry.row.id), detail);
    transaction.commit();
    return Reply::ok();
}

}  // namespace accounting::routes
