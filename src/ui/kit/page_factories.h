#pragma once

#include "base/json_util.h"
#include "core/ledger/record_entry.h"
#include "core/ledger/record_edit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppDialog;
class LoginManager;
class QWidget;

// What the home screen hands its records tab, at the start and again on every rebuild.
struct RecordTabInputs {
    // The home screen's record list; the tab hands changes back, never changes it.
    QList<RecordEntry> entries;
    // Raised when the tab is entered again and after a ledger quick switch: a change reloads.
    int refreshTick = 0;
    // Raised on a second tap of the tab within 400 ms: a change shows today.
    int jumpToTodayTick = 0;
    StatsFilter expenseFilter = StatsFilter::posted;
    StatsFilter incomeFilter = StatsFilter::posted;

    bool operator==(const RecordTabInputs&) const = default;
};

// What the records tab reports to the home screen.
struct RecordTabCallbacks {
    std::function<void(QList<RecordEntry>)> entriesChanged;
    std::function<void(StatsFilter)> expenseFilterChanged;
    std::function<void(StatsFilter)> incomeFilterChanged;
    // The park's result dialog of a save was shown.
    std::function<void()> gamificationShown;
};

// The records tab as the home screen holds it: the page, and how it takes new inputs.
struct HostedRecordTab {
    QWidget* page = nullptr;
    std::function<void(RecordTabInputs)> setInputs;
};

// Another tab of the home screen: the page, and how it takes its refresh counter again (a changed
// counter reloads the tab).
struct HostedTab {
    QWidget* page = nullptr;
    std::function<void(int refreshTick)> setRefreshTick;
};

// The pages that one area opens in another. A page reaches another area's page only through
// these; the shell installs the real ones (installStandardPageFactories), tests may put their own
// in. Each gives a new page owned by the caller.
struct PageFactories {
    // Empties every factory, as in a fresh process before the shell installed its own.
    static void resetForTesting();

    // The signed-in home screen of `phone`.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> home;
    // The ledger settings of `phone` (the ledger list with its operations).
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> ledgerSettings;
    // The sharing screen of the own ledger with that service id (at least 1) and name.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        ledgerShare;
    // "现有附件", the attachment library: picking for a record being entered (`draftActionLabel`),
    // referencing to the saved record `recordId`, or managing with `multiSelect`. Its result is an
    // ExistingAttachmentSelection (core/attachment/attachment_record.h) or nothing.
    static inline std::function<QWidget*(const QString& phone, std::optional<qint64> recordId,
                                         const QString& draftActionLabel, bool multiSelect)>
        existingAttachments;
    // "附件管理": the attachments of the saved record `recordId` of `phone`. Its result is a bool:
    // true when the record's attachments were changed there.
    static inline std::function<QWidget*(const QString& phone, qint64 recordId)> attachmentPage;
    // "导入数据": a bill file imported into one of the user's ledgers.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> billImport;
    // "支出阈值设置": the monthly expense thresholds of `phone`, for the session's current ledger.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> expenseThreshold;
    // "建账向导": the compliant-books set-up of the own business ledger with that id and name; the
    // caller waits until it is closed.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        acctSetup;
    // The voucher of the business ledger `ledgerId`: `voucher` holds its "id" (none: a new voucher),
    // `year` and `month` the period the caller works in. Returns nothing the caller uses.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, std::optional<Json> voucher,
                                         int year, std::optional<int> month)>
        acctVoucherEdit;

    // Not a page: the AI clarification dialog over `context` for the category `category`, round
    // `round` (from 1) of at most 2, with the questions ({"key", "question", "options", "reason"})
    // and the answers confirmed in earlier rounds ({"question", "answer"}). Resolves with this
    // round's answers, one {"question", "answer"} per question in order, or nothing when the user
    // declined; a click beside it does not close it.
    static inline std::function<QCoro::Task<std::optional<Json>>(QWidget* context, QString category,
                                                                 int round, Json questions, Json confirmed)>
        acctClarifyDialog;
    // Not a page: the overlay "AI 正在判定科目…" over `context`'s window, which the user cannot close.
    // The caller opens it (openDialog) and closes it itself.
    static inline std::function<AppDialog*(QWidget* context)> acctJudgingDialog;

    // The home screen's tabs besides the statistics, which it builds itself. The home screen owns
    // each page; a tab whose factory is empty stays blank.
    // "记账": the records tab.
    static inline std::function<HostedRecordTab(const QString& phone, LoginManager& loginManager,
                                                RecordTabInputs inputs, RecordTabCallbacks callbacks)>
        recordTab;
    // "消息": the system messages; `unreadDecreased` takes how many unread items became read or were
    // deleted there.
    static inline std::function<HostedTab(const QString& phone, LoginManager& loginManager, int refreshTick,
                                          std::function<void(int n)> unreadDecreased)>
        messageTab;
    // "AI": the assistant; `avatarTapped` runs on a tap on the user's avatar.
    static inline std::function<HostedTab(const QString& phone, LoginManager& loginManager, int refreshTick,
                                          std::function<void()> avatarTapped)>
        aiTab;
    // "乐园": the bookkeeping park.
    static inline std::function<HostedTab(const QString& phone, int refreshTick)> parkTab;
    // "个人中心": the personal centre, with the session's avatar address ("" when none).
    static inline std::function<HostedTab(const QString& phone, LoginManager& loginManager,
                                          const QString& avatarUrl, int refreshTick)>
        profileTab;
    // The leaderboards of `phone`, pushed over the home screen.
    static inline std::function<QWidget*(const QString& phone)> ranking;
    // Not a page: the record edit dialog of the ledgers screens over `context`, offering `categoryNames`
    // and `ledgerNames` for `entry`, and its attachments when `offerAttachments`; nothing when it
    // was cancelled.
    static inline std::function<QCoro::Task<std::optional<RecordEditResult>>(
        QWidget* context, QStringList categoryNames, RecordEntry entry, QStringList ledgerNames,
        bool offerAttachments)>
        recordEditDialog;
    // Not a page: the names of new attachments settled against the library before they are saved
    // (content-corrected, stored form, a clash confirmed by the user in the conflict dialog over
    // `context`). The final names in input order; nothing when the library could not be read or
    // the user cancelled (each told in a toast on `toastSurface`): nothing may be uploaded then.
    static inline std::function<QCoro::Task<std::optional<QStringList>>(
        QWidget* context, QWidget* toastSurface, QStringList names, QStringList paths)>
        attachmentNamesBeforeSave;

    // Not a page: the park's result dialog over `context` for a park result ("xp_gained",
    // "coins_gained", "level_up", "streak_days", "unlocked_achievements", "pet_events"), after the
    // celebration of unlocked achievements; resolves when it is closed, at once for an empty object.
    static inline std::function<QCoro::Task<>(QWidget* context, Json result)> gameSettlementDialog;
};

// Every page factory of PageFactories by name (the dialogs and helpers beside them are not pages),
// for the check that the running application opens each page that is filled in. A new page
// factory is listed here too. `visit(name, factory)` takes the factory by reference.
template <class Visit>
void forEachPageFactory(Visit&& visit) {
    visit("home", PageFactories::home);
    visit("ledgerSettings", PageFactories::ledgerSettings);
    visit("ledgerShare", PageFactories::ledgerShare);
    visit("existingAttachments", PageFactories::existingAttachments);
    visit("attachmentPage", PageFactories::attachmentPage);
    visit("billImport", PageFactories::billImport);
    visit("expenseThreshold", PageFactories::expenseThreshold);
    visit("acctSetup", PageFactories::acctSetup);
    visit("acctVoucherEdit", PageFactories::acctVoucherEdit);
    visit("recordTab", PageFactories::recordTab);
    visit("messageTab", PageFactories::messageTab);
    visit("aiTab", PageFactories::aiTab);
    visit("parkTab", PageFactories::parkTab);
    visit("profileTab", PageFactories::profileTab);
    visit("ranking", PageFactories::ranking);
}
