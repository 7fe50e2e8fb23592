#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class AppDialog;
class LoginManager;
class QWidget;

// The pages that one area opens in another. A page reaches another area's page only through
// these; the shell installs the real ones (installStandardPageFactories), tests may put their own
// in. Each gives a new page owned by the caller.
struct PageFactories {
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
    // "导入数据": a bill file imported into one of the user's ledgers.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> billImport;
    // "支出阈值设置": the monthly expense thresholds of `phone`, for the session's current ledger.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> expenseThreshold;
    // "建账向导": the compliant-books set-up of the own business ledger with that id and name; the
    // caller waits until it is closed.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        acctSetup;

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

    // Not a page: the park's result dialog over `context` for a park result ("xp_gained",
    // "coins_gained", "level_up", "streak_days", "unlocked_achievements", "pet_events"), after the
    // celebration of unlocked achievements; resolves when it is closed, at once for an empty object.
    static inline std::function<QCoro::Task<>(QWidget* context, Json result)> gameSettlementDialog;
};
