// Compliant books of business ledgers: profiles, charts of subjects, opening balances, category
// maps, vouchers, the plain registers of third-tier books and the audit log. Rules live in engine/, SQL in store/, handlers in
// routes/; this file is the table of paths.

#include "base/result_codes.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/store/document_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/attachment/attachment_api.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"

namespace {

using AcctHandler = Reply (*)(ServiceContext&, Request&);

struct AcctRoute {
    bool post;
    const char* path;
    AcctHandler handler;
};

using namespace accounting::routes;

constexpr AcctRoute kRoutes[] = {
    {false, "/mosstally/api/acct/profile", &getProfile},
    {true, "/mosstally/api/acct/profile/save", &saveProfile},
    {false, "/mosstally/api/acct/setup/advice", &setupAdvice},
    {false, "/mosstally/api/acct/ledger/status", &ledgerStatuses},
    {false, "/mosstally/api/acct/opening", &getOpening},
    {true, "/mosstally/api/acct/opening/save", &saveOpening},
    {false, "/mosstally/api/acct/audit-logs", &auditLogs},
    {false, "/mosstally/api/acct/subjects", &listSubjects},
    {false, "/mosstally/api/acct/category-map", &getCategoryMap},
    {true, "/mosstally/api/acct/category-map/save", &saveCategoryMap},
    {true, "/mosstally/api/acct/category-map/ai-suggest", &suggestCategoryMap},
    {false, "/mosstally/api/acct/category-book-map", &getCategoryBookMap},
    {true, "/mosstally/api/acct/category-book-map/save", &saveCategoryBookMap},
    {false, "/mosstally/api/acct/vouchers", &listVouchers},
    {false, "/mosstally/api/acct/voucher/by-source", &voucherBySource},
    {false, "/mosstally/api/acct/voucher", &getVoucher},
    {false, "/mosstally/api/acct/period", &getPeriods},
    {true, "/mosstally/api/acct/voucher/save", &saveVoucher},
    {true, "/mosstally/api/acct/voucher/delete", &deleteVoucher},
    {true, "/mosstally/api/acct/voucher/submit", &submitVoucher},
    {true, "/mosstally/api/acct/voucher/post", &postVoucher},
    {true, "/mosstally/api/acct/voucher/reverse", &reverseVoucher},
    {true, "/mosstally/api/acct/voucher/attachment/bind", &bindVoucherAttachments},
    {true, "/mosstally/api/acct/simple-ledger", &saveRegisterRow},
    {false, "/mosstally/api/acct/simple-ledger", &listBasicRegister},
    {false, "/mosstally/api/acct/simple-books", &listSimpleBook},
    {true, "/mosstally/api/acct/simple-books", &saveSimpleBookRow},
    {false, "/mosstally/api/acct/subject/pairing", &getSubjectPairings},
    {true, "/mosstally/api/acct/subject/save", &saveSubject},
    {true, "/mosstally/api/acct/subject/delete", &deleteSubject},
    {true, "/mosstally/api/acct/subject/pairing/save", &saveSubjectPairing},
    {false, "/mosstally/api/acct/report", &getReport},
    {false, "/mosstally/api/acct/report/inputs", &getReportInputs},
    {true, "/mosstally/api/acct/report/inputs", &saveReportInputs},
    {true, "/mosstally/api/acct/report/export", &exportReport},
    {false, "/mosstally/api/acct/tax/summary", &taxSummary},
    {true, "/mosstally/api/acct/archive/export", &exportArchive},
    {false, "/mosstally/api/acct/invoices", &listInvoices},
    {true, "/mosstally/api/acct/invoices", &createInvoice},
    {false, "/mosstally/api/acct/tax-payments", &listTaxPayments},
    {true, "/mosstally/api/acct/tax-payments", &createTaxPayment},
    {true, "/mosstally/api/acct/document/void", &voidDocument},
    {true, "/mosstally/api/acct/document/attachment", &bindDocumentAttachment},
    {false, "/mosstally/api/acct/fixed-assets", &listFixedAssets},
    {true, "/mosstally/api/acct/fixed-assets", &saveFixedAsset},
    {false, "/mosstally/api/acct/fixed-asset/depreciation", &fixedAssetDepreciation},
    {false, "/mosstally/api/acct/tax/adjust", &getTaxAdjustment},
    {true, "/mosstally/api/acct/tax/adjust", &saveTaxAdjustment},
    {false, "/mosstally/api/acct/book/general", &generalLedgerBook},
    {false, "/mosstally/api/acct/book/detail", &detailLedgerBook},
    {false, "/mosstally/api/acct/book/journal", &journalBook},
    {false, "/mosstally/api/acct/book/trial-balance", &trialBalanceBook},
};

}  // namespace

void registerAcctModule(Routes& routes, ServiceContext& ctx) {
    // A ledger whose books hold vouchers stays; otherwise its books go with it (their tables cascade).
    ctx.hooks.onBeforeLedgerDelete([](Database& db, qint64 ledgerId) {
        if (accounting::store::voucherCount(db, ledgerId) > 0) refuse(codes::kLedgerHasVouchers);
        // The register entries go with the ledger and let go of the attachments they held.
        for (const qint64 attachmentId : accounting::store::documentAttachments(db, ledgerId))
            attachments::addVoucherReferences(db, attachmentId, -1);
    });
    for (const AcctRoute& route : kRoutes) {
        const QString path = QString::fromLatin1(route.path);
        Handler handler = [&ctx, fn = route.handler](Request& request) { return fn(ctx, request); };
        if (route.post) {
            routes.post(path, Access::owner, std::move(handler));
        } else {
            routes.get(path, Access::owner, std::move(handler));
        }
    }
    routes.get(QStringLiteral("/mosstally/api/acct/download/{id}"), Access::owner,
               [&ctx](Request& request) { return downloadFile(ctx, request); });
    if (ctx.testDownloads)
        routes.post(QStringLiteral("/mosstally/api/acct/download/test-issue"), Access::owner,
                    [&ctx](Request& request) { return issueTestDownload(ctx, request); });
}
