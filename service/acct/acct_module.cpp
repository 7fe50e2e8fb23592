// Compliant books of business ledgers: profiles, charts of subjects, opening balances, category
// maps, vouchers, the plain registers of third-tier books and the audit log. Rules live in engine/, SQL in
// store/, handlers in routes/; this file is the table of paths.

#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/acct/routes/acct_close_cleanup.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_snapshot_recheck.h"
#include "service/acct/store/document_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/attachment/attachment_api.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"

namespace {

namespace handlers = accounting::routes;

// Each row ties a method and a path to a handler. One path may stand twice with different methods:
// GET on simple-books lists the rows and POST on the same path saves one. All rows ask for
// Access::owner, so a handler meant for somebody else needs its own value there. The {id} in the
// download path stands for the part that varies between requests. The table is constexpr, so a
// route that depends on a runtime setting can't go in it; the test download is registered by hand
// in registerAcctModule for that reason.
constexpr RouteRow<> kRoutes[] = {
    getRoute("/mosstally/api/acct/profile", Access::owner, &handlers::getProfile),
    postRoute("/mosstally/api/acct/profile/save", Access::owner, &handlers::saveProfile),
    getRoute("/mosstally/api/acct/setup/advice", Access::owner, &handlers::setupAdvice),
    getRoute("/mosstally/api/acct/ledger/status", Access::owner, &handlers::ledgerStatuses),
    getRoute("/mosstally/api/acct/opening", Access::owner, &handlers::getOpening),
    postRoute("/mosstally/api/acct/opening/save", Access::owner, &handlers::saveOpening),
    getRoute("/mosstally/api/acct/audit-logs", Access::owner, &handlers::auditLogs),
    getRoute("/mosstally/api/acct/audit-logs/subjects", Access::owner, &handlers::auditLogSubjects),
    getRoute("/mosstally/api/acct/subjects", Access::owner, &handlers::listSubjects),
    getRoute("/mosstally/api/acct/category-map", Access::owner, &handlers::getCategoryMap),
    postRoute("/mosstally/api/acct/category-map/save", Access::owner, &handlers::saveCategoryMap),
    postRoute("/mosstally/api/acct/category-map/ai-suggest", Access::owner, &handlers::suggestCategoryMap),
    getRoute("/mosstally/api/acct/category-book-map", Access::owner, &handlers::getCategoryBookMap),
    postRoute("/mosstally/api/acct/category-book-map/save", Access::owner, &handlers::saveCategoryBookMap),
    getRoute("/mosstally/api/acct/vouchers", Access::owner, &handlers::listVouchers),
    getRoute("/mosstally/api/acct/voucher/by-source", Access::owner, &handlers::voucherBySource),
    getRoute("/mosstally/api/acct/voucher", Access::owner, &handlers::getVoucher),
    getRoute("/mosstally/api/acct/period", Access::owner, &handlers::getPeriods),
    postRoute("/mosstally/api/acct/voucher/save", Access::owner, &handlers::saveVoucher),
    postRoute("/mosstally/api/acct/voucher/delete", Access::owner, &handlers::deleteVoucher),
    postRoute("/mosstally/api/acct/voucher/submit", Access::owner, &handlers::submitVoucher),
    postRoute("/mosstally/api/acct/voucher/post", Access::owner, &handlers::postVoucher),
    postRoute("/mosstally/api/acct/voucher/reverse", Access::owner, &handlers::reverseVoucher),
    postRoute("/mosstally/api/acct/voucher/attachment/bind", Access::owner,
              &handlers::bindVoucherAttachments),
    postRoute("/mosstally/api/acct/simple-ledger", Access::owner, &handlers::saveRegisterRow),
    getRoute("/mosstally/api/acct/simple-ledger", Access::owner, &handlers::listBasicRegister),
    getRoute("/mosstally/api/acct/simple-books", Access::owner, &handlers::listSimpleBook),
    postRoute("/mosstally/api/acct/simple-books", Access::owner, &handlers::saveSimpleBookRow),
    getRoute("/mosstally/api/acct/subject/pairing", Access::owner, &handlers::getSubjectPairings),
    postRoute("/mosstally/api/acct/subject/save", Access::owner, &handlers::saveSubject),
    postRoute("/mosstally/api/acct/subject/delete", Access::owner, &handlers::deleteSubject),
    postRoute("/mosstally/api/acct/subject/pairing/save", Access::owner, &handlers::saveSubjectPairing),
    getRoute("/mosstally/api/acct/bank-reconciliation", Access::owner, &handlers::getBankReconciliation),
    postRoute("/mosstally/api/acct/bank-reconciliation", Access::owner, &handlers::saveBankReconciliation),
    getRoute("/mosstally/api/acct/archive/records", Access::owner, &handlers::archiveRecords),
    postRoute("/mosstally/api/acct/archive/destroy", Access::owner, &handlers::archiveDestroy),
    postRoute("/mosstally/api/acct/archive/handover", Access::owner, &handlers::archiveHandover),
    getRoute("/mosstally/api/acct/archive/handovers", Access::owner, &handlers::archiveHandovers),
    postRoute("/mosstally/api/acct/archive/handover/receipt", Access::owner,
              &handlers::regenerateHandoverReceipt),
    postRoute("/mosstally/api/acct/year-end/carry-forward", Access::owner, &handlers::carryForward),
    postRoute("/mosstally/api/acct/period/close", Access::owner, &handlers::closePeriod),
    getRoute("/mosstally/api/acct/backup", Access::owner, &handlers::listBackups),
    postRoute("/mosstally/api/acct/backup", Access::owner, &handlers::createBackup),
    postRoute("/mosstally/api/acct/restore", Access::owner, &handlers::restoreBackup),
    getRoute("/mosstally/api/acct/reminders", Access::owner, &handlers::getReminders),
    postRoute("/mosstally/api/acct/reminders", Access::owner, &handlers::markReminderDone),
    getRoute("/mosstally/api/acct/report", Access::owner, &handlers::getReport),
    getRoute("/mosstally/api/acct/report/inputs", Access::owner, &handlers::getReportInputs),
    postRoute("/mosstally/api/acct/report/inputs", Access::owner, &handlers::saveReportInputs),
    postRoute("/mosstally/api/acct/report/export", Access::owner, &handlers::exportReport),
    getRoute("/mosstally/api/acct/tax/summary", Access::owner, &handlers::taxSummary),
    postRoute("/mosstally/api/acct/archive/export", Access::owner, &handlers::exportArchive),
    getRoute("/mosstally/api/acct/invoices", Access::owner, &handlers::listInvoices),
    postRoute("/mosstally/api/acct/invoices", Access::owner, &handlers::createInvoice),
    getRoute("/mosstally/api/acct/tax-payments", Access::owner, &handlers::listTaxPayments),
    postRoute("/mosstally/api/acct/tax-payments", Access::owner, &handlers::createTaxPayment),
    postRoute("/mosstally/api/acct/document/void", Access::owner, &handlers::voidDocument),
    postRoute("/mosstally/api/acct/document/attachment", Access::owner, &handlers::bindDocumentAttachment),
    getRoute("/mosstally/api/acct/fixed-assets", Access::owner, &handlers::listFixedAssets),
    postRoute("/mosstally/api/acct/fixed-assets", Access::owner, &handlers::saveFixedAsset),
    getRoute("/mosstally/api/acct/fixed-asset/depreciation", Access::owner,
             &handlers::fixedAssetDepreciation),
    getRoute("/mosstally/api/acct/tax/adjust", Access::owner, &handlers::getTaxAdjustment),
    postRoute("/mosstally/api/acct/tax/adjust", Access::owner, &handlers::saveTaxAdjustment),
    getRoute("/mosstally/api/acct/book/general", Access::owner, &handlers::generalLedgerBook),
    getRoute("/mosstally/api/acct/book/detail", Access::owner, &handlers::detailLedgerBook),
    getRoute("/mosstally/api/acct/book/journal", Access::owner, &handlers::journalBook),
    getRoute("/mosstally/api/acct/book/trial-balance", Access::owner, &handlers::trialBalanceBook),
    getRoute("/mosstally/api/acct/download/{id}", Access::owner, &handlers::downloadFile),
};

}  // namespace

// Works in a fixed order: two repairs of stored data, then the hooks, then the routes. With the
// repairs first, this module's handlers can't be reached through the routes while the data is
// still being changed. Each repair has its own try block, so a std::exception from one is logged
// as a warning and neither skips the other nor stops the registration. The test route's lambda
// holds ctx by reference, so ctx has to outlive the routes.
void registerAcctModule(Routes& routes, ServiceContext& ctx) {
    // What an older release let into the books that the rules forbid (months closed before the
    // start, reports of another book type's close) goes first, whichever release wrote it.
    try {
        // Comes before the recheck, so that the recheck works on what is left and spends nothing
        // on months about to be removed. If this throws, the recheck still runs.
        accounting::routes::removeForbiddenBooks(ctx.db);
    } catch (const std::exception& e) {
        // The warning carries the exception's own text, since nothing else records why the repair
        // failed. An exception not derived from std::exception isn't caught and leaves the
        // function before any hook or route is set.
        Logger::logWarn(QStringLiteral("账套启用月份之前的结账月份移除失败"),
                        {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
    }
    // Months the schema queued for a second look are settled before the first request.
    try {
        // The call returns how many months it changed, and the variable lives just for this if.
        // Zero stays silent, while 3 writes one line with months set to 3.
        if (const int changed = accounting::routes::recheckTaxableSnapshots(ctx.db); changed > 0)
            Logger::logInfo(QStringLiteral("已按账册重算结账月份的应税所得表"),
                            {.ctx = {{QStringLiteral("months"), changed}}, .logger = log_names::kService});
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("结账月份的应税所得表重算失败"),
                        {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
    }
    // A ledger whose books hold vouchers stays; otherwise its books go with it (their tables cascade).
    ctx.hooks.onBeforeLedgerDelete([](Database& db, qint64 ledgerId) {
        // The refusal has to come first: a single voucher is enough to stop the deletion, and no
        // attachment count may have been lowered by then. Without vouchers, one reference is given
        // back for each id the store returns. This has to happen while the rows still exist, since
        // after the cascade nothing would tell which attachments they held and the counts would
        // stay too high.
        if (accounting::store::voucherCount(db, ledgerId) > 0) refuse(codes::kLedgerHasVouchers);
        // The register entries go with the ledger and let go of the attachments they held.
        for (const qint64 attachmentId : accounting::store::documentAttachments(db, ledgerId))
            attachments::addVoucherReferences(db, attachmentId, -1);
    });
    // Lets code outside this module ask which register entries hold the given attachments without
    // reaching into its store. Like the hook above, the lambda captures nothing and works on the
    // Database it is handed, so it sees what the caller has already changed on that connection.
    ctx.hooks.onRegisterEntriesHolding([](Database& db, const QList<qint64>& attachmentIds) {
        return accounting::store::entriesHoldingAttachments(db, attachmentIds);
    });
    // A new row in kRoutes is enough to publish a handler; this call needs no change.
    addRouteTable(routes, ctx, kRoutes);
    // testDownloads is read here, at registration: with it off the route doesn't exist, and
    // turning it on afterwards adds nothing until the module is registered again.
    // issueTestDownload takes ctx as well as the request, hence the lambda around it.
    if (ctx.testDownloads)
        routes.post(QStringLiteral("/mosstally/api/acct/download/test-issue"), Access::owner,
                    [&ctx](Request& request) { return accounting::routes::issueTestDownload(ctx, request); });
}
