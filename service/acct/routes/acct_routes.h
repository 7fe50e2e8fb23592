#pragma once

#include <QString>

struct Reply;
class Request;
struct ServiceContext;

// The accounting module's handlers, one named function per route under "/mosstally/api/acct/".
// Each reads the request, asks the engine, writes through the stores and answers; each first checks
// the caller's phone and ledger (requestLedger; "ledger/status" the phone alone); the reads of a
// set-up ("profile", "subjects", "opening", "setup/advice", "audit-logs") answer a registered ledger
// whether enabled or not, the others 3816 for a ledger without enabled books. acct_module.cpp holds the table of paths.
namespace accounting::routes {

// The path under which an issued download link is served (download_routes.cpp); a reply's link is
// this prefix and the link's id.
extern const QString kDownloadPrefix;
// How long a generated accounting file and its link live.
inline constexpr qint64 kDownloadLifetimeSecs = 30 * 60;

// profile_routes.cpp
Reply getProfile(ServiceContext& ctx, Request& request);
Reply saveProfile(ServiceContext& ctx, Request& request);
Reply setupAdvice(ServiceContext& ctx, Request& request);

// chart_routes.cpp
Reply listSubjects(ServiceContext& ctx, Request& request);

// status_routes.cpp: phone only, no ledger.
Reply ledgerStatuses(ServiceContext& ctx, Request& request);

// opening_routes.cpp
Reply getOpening(ServiceContext& ctx, Request& request);
Reply saveOpening(ServiceContext& ctx, Request& request);

// audit_routes.cpp
Reply auditLogs(ServiceContext& ctx, Request& request);
Reply auditLogSubjects(ServiceContext& ctx, Request& request);

// mapping_routes.cpp
Reply getCategoryMap(ServiceContext& ctx, Request& request);
Reply saveCategoryMap(ServiceContext& ctx, Request& request);
Reply suggestCategoryMap(ServiceContext& ctx, Request& request);
Reply getCategoryBookMap(ServiceContext& ctx, Request& request);
Reply saveCategoryBookMap(ServiceContext& ctx, Request& request);

// voucher_routes.cpp
Reply listVouchers(ServiceContext& ctx, Request& request);
Reply voucherBySource(ServiceContext& ctx, Request& request);
Reply getVoucher(ServiceContext& ctx, Request& request);
Reply getPeriods(ServiceContext& ctx, Request& request);
Reply saveVoucher(ServiceContext& ctx, Request& request);
Reply deleteVoucher(ServiceContext& ctx, Request& request);
// acct_voucher_lifecycle_routes.cpp
Reply submitVoucher(ServiceContext& ctx, Request& request);
Reply postVoucher(ServiceContext& ctx, Request& request);
Reply reverseVoucher(ServiceContext& ctx, Request& request);
Reply bindVoucherAttachments(ServiceContext& ctx, Request& request);

// subject_routes.cpp
Reply getSubjectPairings(ServiceContext& ctx, Request& request);
Reply saveSubject(ServiceContext& ctx, Request& request);
Reply deleteSubject(ServiceContext& ctx, Request& request);
Reply saveSubjectPairing(ServiceContext& ctx, Request& request);

// register_routes.cpp
Reply saveRegisterRow(ServiceContext& ctx, Request& request);
// GET simple-ledger: one plain register of third-tier books, {list, totals}, newest first.
Reply listBasicRegister(ServiceContext& ctx, Request& request);
// GET and POST simple-books: one register of the simple books, and a hand-made row or correction.
Reply listSimpleBook(ServiceContext& ctx, Request& request);
Reply saveSimpleBookRow(ServiceContext& ctx, Request& request);

// acct_book_routes.cpp: the books of a year ("year") or one of its months ("month"), data {list}.
Reply generalLedgerBook(ServiceContext& ctx, Request& request);
Reply detailLedgerBook(ServiceContext& ctx, Request& request);
// Also "subject_code": that subject with its descendants.
Reply journalBook(ServiceContext& ctx, Request& request);
Reply trialBalanceBook(ServiceContext& ctx, Request& request);
// acct_bank_routes.cpp: the month's bank reconciliation statement.
Reply getBankReconciliation(ServiceContext& ctx, Request& request);
Reply saveBankReconciliation(ServiceContext& ctx, Request& request);

// acct_archive_routes.cpp: the archive ledger and destruction requests.
Reply archiveRecords(ServiceContext& ctx, Request& request);
Reply archiveDestroy(ServiceContext& ctx, Request& request);

// acct_period_routes.cpp: the year-end carry forward and the month-end close.
Reply carryForward(ServiceContext& ctx, Request& request);
Reply closePeriod(ServiceContext& ctx, Request& request);

// acct_handover_routes.cpp: archive handovers and their receipts.
Reply archiveHandover(ServiceContext& ctx, Request& request);
Reply archiveHandovers(ServiceContext& ctx, Request& request);
Reply regenerateHandoverReceipt(ServiceContext& ctx, Request& request);

// acct_backup_routes.cpp: backups of the books and their restore.
Reply listBackups(ServiceContext& ctx, Request& request);
Reply createBackup(ServiceContext& ctx, Request& request);
Reply restoreBackup(ServiceContext& ctx, Request& request);

// acct_reminder_routes.cpp: the compliance reminders and their marking as done.
Reply getReminders(ServiceContext& ctx, Request& request);
Reply markReminderDone(ServiceContext& ctx, Request& request);

// report_routes.cpp: GET report (one statutory report of a month, the close's snapshot once the
// month is closed), GET and POST report/inputs (the year's two entered figures).
Reply getReport(ServiceContext& ctx, Request& request);
Reply getReportInputs(ServiceContext& ctx, Request& request);
Reply saveReportInputs(ServiceContext& ctx, Request& request);
// report_export_routes.cpp: POST report/export, the month's reports as one printable PDF behind a
// one-time link.
Reply exportReport(ServiceContext& ctx, Request& request);
// tax_summary_routes.cpp: GET tax/summary, the filing-basis figures of a year or month.
Reply taxSummary(ServiceContext& ctx, Request& request);
// archive_export_routes.cpp: POST archive/export, the package of a year (or month) as one-time
// links: PACKAGE, REPORT_PDF, LEDGER_XLSX, MANIFEST_TXT.
Reply exportArchive(ServiceContext& ctx, Request& request);
// acct_document_routes.cpp: the invoice and tax-payment registers. GET lists take "year" (absent:
// every year), for invoices "month", and the filters; POSTs create an entry, "document/void" voids
// one with a reason, "document/attachment" binds an attachment to one that has none.
Reply listInvoices(ServiceContext& ctx, Request& request);
Reply listTaxPayments(ServiceContext& ctx, Request& request);
Reply createInvoice(ServiceContext& ctx, Request& request);
Reply createTaxPayment(ServiceContext& ctx, Request& request);
Reply voidDocument(ServiceContext& ctx, Request& request);
Reply bindDocumentAttachment(ServiceContext& ctx, Request& request);

// acct_asset_routes.cpp: GET fixed-assets (the cards), POST fixed-assets (a new card, or by
// "action" a correction, a month's depreciation or a disposal), GET fixed-asset/depreciation.
Reply listFixedAssets(ServiceContext& ctx, Request& request);
Reply saveFixedAsset(ServiceContext& ctx, Request& request);
Reply fixedAssetDepreciation(ServiceContext& ctx, Request& request);

// acct_tax_routes.cpp: GET tax/adjust (a year's book profit, items and taxable income) and
// POST tax/adjust (the year's item amounts replaced).
Reply getTaxAdjustment(ServiceContext& ctx, Request& request);
Reply saveTaxAdjustment(ServiceContext& ctx, Request& request);

// download_routes.cpp: the bytes of a generated file behind a one-time link ("{id}" is its
// token); a valid access token of the file's owner is needed, no phone or ledger.
Reply downloadFile(ServiceContext& ctx, Request& request);
// Tests only (--test-downloads): a file made from the body's text, with its link.
Reply issueTestDownload(ServiceContext& ctx, Request& request);

}  // namespace accounting::routes
