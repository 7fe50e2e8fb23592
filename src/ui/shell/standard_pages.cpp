/*
 * Fills the slots through which screens open one another, so that a caller needs only the slot's
 * signature and not the header of the page behind it. The slots are static and shared by the whole
 * program: filling them again replaces what they held. MainWindow's constructor does this after it
 * has put its first page on the stack, so a first page must not use a slot while it is being
 * constructed; the splash gate begins its check from the event loop, when they are filled. Nothing
 * here keeps a page: a call makes a new one or passes on to a function that shows a dialog.
 */
#include "ui/shell/standard_pages.h"

#include "core/foundation/session/login_manager.h"
#include "ui/account/account_deletion_page.h"
#include "ui/account/change_password_page.h"
#include "ui/account/change_phone_page.h"
#include "ui/account/information_list_pages.h"
#include "ui/account/login_page.h"
#include "ui/account/personal_info_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/acct/acct_ai_badge.h"
#include "ui/acct/archives/acct_audit_log_page.h"
#include "ui/acct/archives/acct_backup_page.h"
#include "ui/acct/archives/acct_reminders_page.h"
#include "ui/acct/assets/acct_fixed_assets_page.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/acct/books/acct_books_page.h"
#include "ui/acct/close/acct_bank_reconciliation_page.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/acct/home/acct_home_page.h"
#include "ui/acct/mapping/acct_category_book_map_page.h"
#include "ui/acct/mapping/acct_category_map_page.h"
#include "ui/acct/registers/acct_invoice_tax_page.h"
#include "ui/acct/reports/acct_report_page.h"
#include "ui/acct/reports/acct_tax_adjust_page.h"
#include "ui/acct/reports/acct_tax_deductibility_guide_dialog.h"
#include "ui/acct/reports/acct_tax_export_page.h"
#include "ui/acct/setup/acct_ledger_picker_page.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/acct/subjects/acct_subject_page.h"
#include "ui/acct/vouchers/acct_clarify_dialog.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/acct/vouchers/acct_voucher_list_page.h"
#include "ui/ai/ai_chat_page.h"
#include "ui/ai/ai_chat_share_card.h"
#include "ui/attachment/acct_attachment_picker.h"
#include "ui/attachment/ai_naming_option_dialog.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/attachment/attachment_page.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/home/home_page.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/bill_import_page.h"
#include "ui/ledger/expense_threshold_page.h"
#include "ui/ledger/ledger_settings_page.h"
#include "ui/ledger/ledger_share_page.h"
#include "ui/ledger/record_edit_dialog.h"
#include "ui/ledger/record_page.h"
#include "ui/message/message_page.h"
#include "ui/park/game_settlement_dialog.h"
#include "ui/park/ledger_park_page.h"
#include "ui/park/ranking_pages.h"
#include "ui/ports/page_ports.h"
#include "ui/profile/profile_page.h"
#include "ui/recognition/auto_bookkeeping_setup_page.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/recognition/tts_config_page.h"
#include "ui/shell/stats_loader.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The accounting picker and home, and the screens the home opens.
void installAcctPages() {
    // The factories in this function capture nothing, so they can be called at any time and as
    // often as needed. The page factories pass no parent: the widget returned is the caller's to
    // place in a parent or to delete.
    AcctPages::acctLedgerPicker = [](const QString& phone) -> QWidget* { return new AcctLedgerPickerPage(phone); };
    AcctPages::acctHome = [](const QString& phone, qint64 ledgerId, const QString& ledgerName) -> QWidget* {
        return new AcctHomePage(phone, ledgerId, ledgerName);
    };
    AcctPages::acctBooks = [](const QString& phone, qint64 ledgerId, const QString& bookType) -> QWidget* {
        return new AcctBooksPage(phone, ledgerId, bookType);
    };
    AcctPages::acctCategoryBookMap = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctCategoryBookMapPage(phone, ledgerId);
    };
    // Year and month go on as they come, empty ones included: this factory puts no current date in
    // their place, so the page is where a missing period has to be dealt with.
    AcctPages::acctVoucherList = [](const QString& phone, qint64 ledgerId, std::optional<int> year,
                                    std::optional<int> month) -> QWidget* {
        return new AcctVoucherListPage(phone, ledgerId, year, month);
    };
    AcctPages::acctCategoryMap = [](const QString& phone, qint64 ledgerId, const QString& ledgerName) -> QWidget* {
        return new AcctCategoryMapPage(phone, ledgerId, ledgerName);
    };
    AcctPages::acctBookQuery = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctBookQueryPage(phone, ledgerId);
    };
    AcctPages::acctReport = [](const QString& phone, qint64 ledgerId, const QString& bookType) -> QWidget* {
        return new AcctReportPage(phone, ledgerId, bookType);
    };
    // With no return type written, the lambda returns just what the dialog function returns, so a
    // change of that function's result has to suit the slot as well. The same holds for the other
    // dialog slots written this way.
    AcctPages::acctTaxDeductibilityGuideDialog = [](QWidget* context) {
        return showAcctTaxDeductibilityGuideDialog(context);
    };
    AcctPages::acctTaxExport = [](const QString& phone, qint64 ledgerId, bool archiveOnly) -> QWidget* {
        return new AcctTaxExportPage(phone, ledgerId, archiveOnly);
    };
    AcctPages::acctAuditLog = [](const QString& phone, qint64 ledgerId, const QString& bookType) -> QWidget* {
        return new AcctAuditLogPage(phone, ledgerId, bookType);
    };
    AcctPages::acctTaxAdjust = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctTaxAdjustPage(phone, ledgerId);
    };
    AcctPages::acctFixedAssets = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctFixedAssetsPage(phone, ledgerId);
    };
    AcctPages::acctBankReconciliation = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctBankReconciliationPage(phone, ledgerId);
    };
    // ledgerId and carryForwardOffered are neighbours that convert into each other silently, so
    // swapping them would still compile. Keep the order the page's constructor expects.
    AcctPages::acctYearEnd = [](const QString& phone, qint64 ledgerId, bool carryForwardOffered) -> QWidget* {
        return new AcctYearEndPage(phone, ledgerId, carryForwardOffered);
    };
    AcctPages::acctInvoiceTax = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctInvoiceTaxPage(phone, ledgerId);
    };
    AcctPages::acctReminders = [](const QString& phone, qint64 ledgerId, const QString& bookType) -> QWidget* {
        return new AcctRemindersPage(phone, ledgerId, bookType);
    };
    AcctPages::acctBackup = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctBackupPage(phone, ledgerId);
    };
}

}  // namespace

// Tabs differ from plain pages: their slots return the widget together with a function that passes
// later inputs to it, so the host can refresh a tab without knowing its class. The return type has
// to be written out on those lambdas, since a braced pair gives the compiler nothing to deduce it
// from.
void installStandardPageFactories() {
    LedgerPages::recordTab = [](const QString& phone, LoginManager& loginManager, RecordTabInputs inputs,
                                RecordTabCallbacks callbacks, QWidget* parent) -> HostedRecordTab {
        // The slot's inputs and callbacks are repacked by position into the page's own structures.
        // A field added or moved on either side must be moved here too, and in the update function
        // below, or a value lands in the wrong member. The entries and the callbacks are moved
        // out, so neither parameter may be read after this.
        auto* page =
            new RecordPage(phone, loginManager,
                           {std::move(inputs.entries), inputs.refreshTick, inputs.jumpToTodayTick,
                            inputs.expenseFilter, inputs.incomeFilter},
                           {std::move(callbacks.entriesChanged), std::move(callbacks.expenseFilterChanged),
                            std::move(callbacks.incomeFilterChanged), std::move(callbacks.gamificationShown)},
                           parent);
        // The host may keep the update function longer than the page lives. A QPointer turns null
        // when the page is destroyed, and a late update then does nothing; a plain pointer
        // captured here would dangle. The other tabs built in this function do the same.
        QPointer<RecordPage> guard(page);
        return {page, [guard](RecordTabInputs next) {
                    if (guard)
                        guard->setInputs({std::move(next.entries), next.refreshTick, next.jumpToTodayTick,
                                          next.expenseFilter, next.incomeFilter});
                }};
    };
    StatsPages::statsTab = [](const QString& phone, LoginManager& loginManager, HomeStats& stats,
                              StatsTabHostCallbacks callbacks, QWidget* parent) -> HostedStatsTab {
        // The statistics tab comes from a library loaded at run time, so its factory is fetched
        // when the tab is asked for and not when the slots are filled. On the token renewal path
        // the splash gate has begun loading it beforehand; other paths come here without that head
        // start.
        const StatsTabFactory& build = loadedStatsTabFactory();
        // An empty factory gives an empty HostedStatsTab, so the host has to cope with a tab that
        // has no widget. The callbacks are moved only on the branch that builds.
        return build ? build(phone, loginManager, stats, std::move(callbacks), parent) : HostedStatsTab{};
    };
    MessagePages::messageTab = [](const QString& phone, LoginManager& loginManager, int refreshTick,
                                  std::function<void(int)> unreadDecreased) -> HostedTab {
        // The page takes the tick before the login manager, the other way round from the slot. No
        // parent is passed, unlike for the record and AI tabs, so the host has to place the widget
        // itself.
        auto* page = new MessagePage(phone, refreshTick, loginManager, std::move(unreadDecreased));
        QPointer<MessagePage> guard(page);
        return {page, [guard](int tick) {
                    if (guard) guard->setRefreshTick(tick);
                }};
    };
    AiPages::aiTab = [](const QString& phone, LoginManager& loginManager, int refreshTick,
                        std::function<void()> avatarTapped, QWidget* parent) -> HostedTab {
        auto* page = new AiChatPage(phone, refreshTick, loginManager, std::move(avatarTapped), parent);
        QPointer<AiChatPage> guard(page);
        // Only the tick travels after creation. The phone and the callback are fixed when the tab
        // is made, so a change of account needs a new tab.
        return {page, [guard](int tick) {
                    if (guard) guard->setRefreshTick(tick);
                }};
    };
    AiPages::shareCard = [](AiChatShareCardContent content) -> QWidget* {
        return new AiChatShareCard(std::move(content));
    };
    ParkPages::parkTab = [](const QString& phone, int refreshTick) -> HostedTab {
        auto* page = new LedgerParkPage(phone, refreshTick);
        QPointer<LedgerParkPage> guard(page);
        return {page, [guard](int tick) {
                    if (guard) guard->setRefreshTick(tick);
                }};
    };
    ProfilePages::profileTab = [](const QString& phone, LoginManager& loginManager, const QString& avatarUrl,
                                  int refreshTick) -> HostedTab {
        // The avatar address is handed over once, here; the update function below carries the tick
        // alone, so a new address does not reach the page by this road.
        auto* page = new ProfilePage(phone, loginManager, avatarUrl, refreshTick);
        QPointer<ProfilePage> guard(page);
        return {page, [guard](int tick) {
                    if (guard) guard->setRefreshTick(tick);
                }};
    };
    // A second way to the login page beside SplashGatePages::standard(), which passes the page
    // stack as parent. Here none is passed.
    AccountPages::login = [](LoginManager& loginManager, const QString& phone) -> QWidget* {
        return new LoginPage(loginManager, phone);
    };
    // Both text pages are opened with the same fixed arguments, so a caller of these slots has
    // nothing to choose.
    AccountPages::serviceAgreement = []() -> QWidget* { return new ServiceAgreementPage({}, false); };
    AccountPages::privacyPolicy = []() -> QWidget* { return new PrivacyPolicyPage({}, false); };
    ParkPages::ranking = [](const QString& phone) -> QWidget* { return new RankingPage(phone); };
    ParkPages::rankingAuthorization = [](const QString& phone) -> QWidget* {
        return new RankingAuthorizationPage(phone);
    };
    ProfilePages::personalInfo = [](const QString& phone) -> QWidget* { return new PersonalInfoPage(phone); };
    ProfilePages::changePassword = [](const QString& phone) -> QWidget* {
        return new ChangePasswordPage(phone);
    };
    ProfilePages::changePhone = [](const QString& oldPhone) -> QWidget* {
        return new ChangePhonePage(oldPhone);
    };
    ProfilePages::personalInfoCollectionList = []() -> QWidget* {
        return new PersonalInfoCollectionListPage();
    };
    ProfilePages::thirdPartySharingList = []() -> QWidget* { return new ThirdPartySharingListPage(); };
    ProfilePages::thirdPartyLicenses = []() -> QWidget* { return new ThirdPartyLicensesPage(); };
    ProfilePages::accountDeletion = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new AccountDeletionPage(phone, loginManager);
    };
    RecognitionPages::autoBookkeepingSetup = []() -> QWidget* { return new AutoBookkeepingSetupPage(); };
    // The function's address is stored directly, so its parameters must fit the slot's. Default
    // arguments do not work through a pointer: if the function gains a parameter with a default,
    // this needs a lambda.
    RecognitionPages::confirmTable = &showRecognizeConfirmDialog;
    HomePages::home = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new HomePage(phone, loginManager);
    };
    HomePages::homeAtProfile = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        auto* home = new HomePage(phone, loginManager);
        // The tab is chosen through the same handler as a tap, before the caller receives the
        // page. That handler therefore has to work on a home that has not yet been put on a page
        // stack.
        home->handleTabTap(HomePage::kProfileTab);
        return home;
    };
    LedgerPages::ledgerSettings = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new LedgerSettingsPage(phone, loginManager);
    };
    LedgerPages::ledgerShare = [](const QString& phone, qint64 ledgerId,
                                  const QString& ledgerName) -> QWidget* {
        return new LedgerSharePage(phone, ledgerId, ledgerName);
    };
    AttachmentPages::existingAttachments = [](const QString& phone, std::optional<qint64> recordId,
                                              const QString& draftActionLabel, bool multiSelect) -> QWidget* {
        return new ExistingAttachmentsPage(phone, recordId, draftActionLabel, multiSelect);
    };
    AttachmentPages::attachmentPage = [](const QString& phone, qint64 recordId) -> QWidget* {
        return new AttachmentPage(phone, recordId);
    };
    // Two widgets are passed because the context and the surface for toasts may differ; both are
    // plain pointers, so they must be alive when the call is made. The lists are taken by value
    // and moved on.
    AttachmentPages::attachmentNamesBeforeSave = [](QWidget* context, QWidget* toastSurface,
                                                    QStringList names, QStringList paths) {
        return resolveAttachmentNamesBeforeSave(context, toastSurface, std::move(names), std::move(paths));
    };
    AttachmentPages::pickAcctAttachment = [](QWidget* context, QWidget* messenger) {
        // Inside this lambda the bare name is the free function, not the slot of the same name.
        // Written with AttachmentPages:: in front it would call itself without end.
        return pickAcctAttachment(context, messenger);
    };
    AttachmentPages::aiNamingOption = [](QWidget* context, int files, int pictures) {
        return showAiNamingOptionDialog(context, files, pictures);
    };
    // The id and the two reference counts are all qint64, so a swapped pair would compile
    // unnoticed. The order is attachment, records, vouchers, both in the slot and in the call.
    AttachmentPages::renameAttachment = [](QWidget* context, QString currentName, qint64 attachmentId,
                                           qint64 recordRefCount, qint64 voucherRefCount) {
        return promptAndRenameAttachment(context, std::move(currentName), attachmentId, recordRefCount,
                                         voucherRefCount);
    };
    // Here the id comes before the widgets, unlike in the neighbouring attachment slots.
    AttachmentPages::previewAcctLibraryAttachment = [](qint64 attachmentId, QWidget* context, QWidget* messenger) {
        return previewAcctLibraryAttachment(attachmentId, context, messenger);
    };
    LedgerPages::billImport = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        return new BillImportPage(phone, loginManager);
    };
    LedgerPages::expenseThreshold = [](const QString& phone, LoginManager& loginManager) -> QWidget* {
        // The optional is tested before it is read, so a manager without a session is allowed
        // here.
        const std::optional<LoginSession>& session = loginManager.session();
        // A session whose current ledger is "A" opens the page for "A"; no session, or one with an
        // empty name, opens it for kDefaultLedger. The choice is made once, as the page is built,
        // and a later switch of ledger does not pass through here.
        const QString ledger = session && !session->currentLedger.isEmpty() ? session->currentLedger
                                                                            : LoginSession::kDefaultLedger;
        return new ExpenseThresholdPage(phone, ledger);
    };
    LedgerPages::recordEditDialog = [](QWidget* context, QStringList categoryNames, RecordEntry entry,
                                       QStringList ledgerNames, bool offerAttachments) {
        // Only offerAttachments is named in the options; the others keep the defaults of their
        // structure, so an option added there needs no change here.
        return showRecordEditDialog(context, std::move(categoryNames), std::move(entry),
                                    std::move(ledgerNames), {.offerAttachments = offerAttachments});
    };
    ParkPages::gameSettlementDialog = [](QWidget* context, GameSettlement result) {
        return showGameSettlementDialog(context, std::move(result));
    };
    RecognitionPages::ttsConfig = [](const QString& phone) -> QWidget* { return new TtsConfigPage(phone); };
    AcctPages::acctSetup = [](const QString& phone, qint64 ledgerId, const QString& ledgerName) -> QWidget* {
        return new AcctSetupPage(phone, ledgerId, ledgerName);
    };
    // The year is required here while the month may be empty, whereas the voucher list accepts
    // both as empty. An empty voucher is passed on as it is, and the page decides what to show for
    // it.
    AcctPages::acctVoucherEdit = [](const QString& phone, qint64 ledgerId,
                                    std::optional<AcctVoucherOpening> voucher, int year,
                                    std::optional<int> month) -> QWidget* {
        return new AcctVoucherEditPage(phone, ledgerId, std::move(voucher), year, month);
    };
    AcctPages::acctSubject = [](const QString& phone, qint64 ledgerId) -> QWidget* {
        return new AcctSubjectPage(phone, ledgerId);
    };
    AcctPages::acctClarifyDialog = showAcctClarifyDialog;
    // The dialog is handed back as an AppDialog pointer instead of being run to its end here,
    // which leaves the caller in charge of it.
    AcctPages::acctJudgingDialog = [](QWidget* context) -> AppDialog* {
        return new AcctJudgingDialog(context);
    };
    AcctPages::acctAiBadge = [](int fontSize) -> QWidget* { return acctAiBadge(fontSize); };
    // Fills the remaining accounting slots. They share none with those set above, so the order of
    // the two groups does not matter, but without this call the accounting home and the screens it
    // opens would have no factory.
    installAcctPages();
}
