#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class AppDialog;
class QWidget;

// The pages of the accounting area that other areas open; filled by the shell, emptied between
// tests. Each gives a new page owned by the caller.
struct AcctPages {
    // "建账向导": the compliant-books set-up of the own business ledger with that id and name; the
    // caller waits until it is closed.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        acctSetup;
    // The voucher of the business ledger `ledgerId`: `voucher` holds its "id" (none: a new voucher),
    // `year` and `month` the period the caller works in. Returns nothing the caller uses.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, std::optional<Json> voucher,
                                         int year, std::optional<int> month)>
        acctVoucherEdit;
    // 「合规时限提醒」 of the business ledger `ledgerId`; `bookType` ("FULL", "SIMPLE", "BASIC" or "")
    // "BASIC" changes its guide text.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& bookType)>
        acctReminders;
    // The year-end screen of the business ledger `ledgerId`; with `carryForwardOffered` it shows its
    // carry-forward tab beside the archive tab.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, bool carryForwardOffered)>
        acctYearEnd;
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
};
