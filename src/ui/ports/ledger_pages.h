#pragma once

#include "core/record/record_edit.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

// The pages of the ledger area (ledgers, records, bill import, thresholds) that other areas open;
// filled by the shell, emptied between tests. Each gives a new page owned by the caller.
struct LedgerPages {
    // The ledger settings of `phone` (the ledger list with its operations).
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> ledgerSettings;
    // The sharing screen of the own ledger with that service id (at least 1) and name.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        ledgerShare;
    // "导入数据": a bill file imported into one of the user's ledgers.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> billImport;
    // "支出阈值设置": the monthly expense thresholds of `phone`, for the session's current ledger.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> expenseThreshold;
    // "记账": the records tab of the home screen, which owns the page. The page is made inside
    // `parent`, where it will stay: a tree of widgets put into a parent afterwards is styled anew.
    static inline std::function<HostedRecordTab(const QString& phone, LoginManager& loginManager,
                                                RecordTabInputs inputs, RecordTabCallbacks callbacks,
                                                QWidget* parent)>
        recordTab;
    // Not a page: the record edit dialog of the ledgers screens over `context`, offering `categoryNames`
    // and `ledgerNames` for `entry`, and its attachments when `offerAttachments`; nothing when it
    // was cancelled.
    static inline std::function<QCoro::Task<std::optional<RecordEditResult>>(
        QWidget* context, QStringList categoryNames, RecordEntry entry, QStringList ledgerNames,
        bool offerAttachments)>
        recordEditDialog;
};
