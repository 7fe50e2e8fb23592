// Compliant books of business ledgers: profiles, charts of subjects, opening balances, category
// maps, vouchers, the plain registers of third-tier books and the audit log. Rules live in engine/, SQL in store/, handlers in
// routes/; this file is the table of paths.

#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/acct/routes/acct_close_cleanup.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_snapshot_recheck.h"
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

namespace handlers = accounting::routes;

constexpr AcctRoute kRoutes[] = {
    {false, "/mosstally/api/acct/profile", &handlers::getProfile},
    {true, "/mosstally/api/acct/profile/save", &handlers::saveProfile},
    {false, "/mosstally/api/acct/setup/advice", &handlers::setupAdvice},
    {false, "/mosstally/api/acct/ledger/status", &handlers::ledgerStatuses},
    {false, "/mosstally/api/acct/opening", &handlers::getOpening},
    {true, "/mosstally/api/acct/opening/save", &handlers::saveOpening},
    {false, "/mosstally/api/acct/audit-logs", &handlers::auditLogs},
    {false, "/mosstally/api/acct/audit-logs/subjects", &handlers::auditLogSubjects},
    {false, "/mosstally/api/acct/subjects", &handlers::listSubjects},
    {false, "/mosstally/api/acct/category-map", &handlers::getCategoryMap},
    {true, "/mosstally/api/acct/category-map/save", &handlers::saveCategoryMap},
    {true, "/mosstally/api/acct/category-map/ai-suggest", &handlers::suggestCategoryMap},
    {false, "/mosstally/api/acct/category-book-map", &handlers::getCategoryBookMap},
    {true, "/mosstally/api/acct/category-book-map/save", &handlers::saveCategoryBookMap},
    {false, "/mosstally/api/acct/vouchers", &handlers::listVouchers},
    {false, "/mosstally/api/acct/voucher/by-source", &handlers::voucherBySource},
    {false, "/mosstally/api/acct/voucher", &handlers::getVoucher},
    {false, "/mosstally/api/acct/period", &handlers::getPeriods},
    {true, "/mosstally/api/acct/voucher/save", &handlers::saveVoucher},
    {true, "/mosstally/api/acct/voucher/delete", &handlers::deleteVoucher},
    {true, "/mosstally/api/acct/voucher/submit", &handlers::submitVoucher},
    {true, "/mosstally/api/acct/voucher/post", &handlers::postVoucher},
    {true, "/mosstally/api/acct/voucher/reverse", &handlers::reverseVoucher},
    {true, "/mosstally/api/acct/voucher/attachment/bind", &handlers::bindVoucherAttachments},
    {true, "/mosstally/api/acct/simple-ledger", &handlers::saveRegisterRow},
    {false, "/mosstally/api/acct/simple-ledger", &handlers::listBasicRegister},
    {false, "/mosstally/api/acct/simple-books", &handlers::listSimpleBook},
    {true, "/mosstally/api/acct/simple-books", &handlers::saveSimpleBookRow},
    {false, "/mosstally/api/acct/subject/pairing", &handlers::getSubjectPairings},
    {true, "/mosstally/api/acct/subject/save", &handlers::saveSubject},
    {true, "/mosstally/api/acct/subject/delete", &handlers::deleteSubject},
    {true, "/mosstally/api/acct/subject/pairing/save", &handlers::saveSubjectPairing},
    {false, "/mosstally/api/acct/bank-reconciliation", &handlers::getBankReconciliation},
    {true, "/mosstally/api/acct/bank-reconciliation", &handlers::saveBankReconciliation},
    {false, "/mosstally/api/acct/archive/records", &handlers::archiveRecords},
    {true, "/mosstally/api/acct/archive/destroy", &handlers::archiveDestroy},
    {true, "/mosstally/api/acct/archive/handover", &handlers::archiveHandover},
    {false, "/mosstally/api/acct/archive/handovers", &handlers::archiveHandovers},
    {true, "/mosstally/api/acct/archive/handover/receipt", &handlers::regenerateHandoverReceipt},
    {true, "/mosstally/api/acct/year-end/carry-forward", &handlers::carryForward},
    {true, "/mosstally/api/acct/period/close", &handlers::closePeriod},
    {false, "/mosstally/api/acct/backup", &handlers::listBackups},
    {true, "/mosstally/api/acct/backup", &handlers::createBackup},
    {true, "/mosstally/api/acct/restore", &handlers::restoreBackup},
    {false, "/mosstally/api/acct/reminders", &handlers::getReminders},
    {true, "/mosstally/api/acct/reminders", &handlers::markReminderDone},
    {false, "/mosstally/api/acct/report", &handlers::getReport},
    {false, "/mosstally/api/acct/report/inputs", &handlers::getReportInputs},
    {true, "/mosstally/api/acct/report/inputs", &handlers::saveReportInputs},
    {true, "/mosstally/api/acct/report/export", &handlers::exportReport},
    {false, "/mosstally/api/acct/tax/summary", &handlers::taxSummary},
    {true, "/mosstally/api/acct/archive/export", &handlers::exportArchive},
    {false, "/mosstally/api/acct/invoices", &handlers::listInvoices},
    {true, "/mosstally/api/acct/invoices", &handlers::createInvoice},
    {false, "/mosstally/api/acct/tax-payments", &handlers::listTaxPayments},
    {true, "/mosstally/api/acct/tax-payments", &handlers::createTaxPayment},
    {true, "/mosstally/api/acct/document/void", &handlers::voidDocument},
    {true, "/mosstally/api/acct/document/attachment", &handlers::bindDocumentAttachment},
    {false, "/mosstally/api/acct/fixed-assets", &handlers::listFixedAssets},
    {true, "/mosstally/api/acct/fixed-assets", &handlers::saveFixedAsset},
    {false, "/mosstally/api/acct/fixed-asset/depreciation", &handlers::fixedAssetDepreciation},
    {false, "/mosstally/api/acct/tax/adjust", &handlers::getTaxAdjustment},
    {true, "/mosstally/api/acct/tax/adjust", &handlers::saveTaxAdjustment},
    {false, "/mosstally/api/acct/book/general", &handlers::generalLedgerBook},
    {false, "/mosstally/api/acct/book/detail", &handlers::detailLedgerBook},
    {false, "/mosstally/api/acct/book/journal", &handlers::journalBook},
    {false, "/mosstally/api/acct/book/trial-balance", &handlers::trialBalanceBook},
};

}  // namespace

void registerAcctModule(Routes& routes, ServiceContext& ctx) {
    // Months closed before the books' start by an older release leave the closed months first.
    try {
        accounting::routes::removeClosesBeforeStart(ctx.db);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("账套启用月份之前的结账月份移除失败"),
                        {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
    }
    // Months the schema queued for a second look are settled before the first request.
    try {
        if (const int changed = accounting::routes::recheckTaxableSnapshots(ctx.db); changed > 0)
            Logger::logInfo(QStringLiteral("已按账册重算结账月份的应税所得表"),
                            {.ctx = {{QStringLiteral("months"), changed}}, .logger = log_names::kService});
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("结账月份的应税所得表重算失败"),
                        {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
    }
    // A ledger whose books hold vouchers stays; otherwise its books go with it (their tables cascade).
    ctx.hooks.onBeforeLedgerDelete([](Database& db, qint64 ledgerId) {
        if (accounting::store::voucherCount(db, ledgerId) > 0) refuse(codes::kLedgerHasVouchers);
        // The register entries go with the ledger and let go of the attachments they held.
        for (const qint64 attachmentId : accounting::store::documentAttachments(db, ledgerId))
            attachments::addVoucherReferences(db, attachmentId, -1);
    });
    ctx.hooks.onRegisterEntriesHolding([](Database& db, const QList<qint64>& attachmentIds) {
        return accounting::store::entriesHoldingAttachments(db, attachmentIds);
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
               [&ctx](Request& request) { return accounting::routes::downloadFile(ctx, request); });
    if (ctx.testDownloads)
        routes.post(QStringLiteral("/mosstally/api/acct/download/test-issue"), Access::owner,
                    [&ctx](Request& request) { return accounting::routes::issueTestDownload(ctx, request); });
}
