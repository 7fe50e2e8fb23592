#pragma once

#include "base/json_util.h"
#include "core/acct/mapping/acct_clarify.h"
#include "core/acct/vouchers/acct_voucher_opening.h"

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
    // The voucher of the business ledger `ledgerId` (none, or one without an id: a new voucher),
    // `year` and `month` the period the caller works in. Returns nothing the caller uses.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId,
                                         std::optional<AcctVoucherOpening> voucher, int year,
                                         std::optional<int> month)>
        acctVoucherEdit;
    // Not a page: the AI clarification dialog over `context` for the category `category`, round
    // `round` (from 1) of at most 2, with the questions and the answers confirmed in earlier rounds.
    // Resolves with this round's answers, one per question in order, or nothing when the user
    // declined; a click beside it does not close it.
    static inline std::function<QCoro::Task<std::optional<QList<AcctClarifyAnswer>>>(
        QWidget* context, QString category, int round, QList<AcctClarifyQuestion> questions,
        QList<AcctClarifyAnswer> confirmed)>
        acctClarifyDialog;
    // Not a page: the overlay "AI 正在判定科目…" over `context`'s window, which the user cannot close.
    // The caller opens it (openDialog) and closes it itself.
    static inline std::function<AppDialog*(QWidget* context)> acctJudgingDialog;
    // Not a page: the small "AI 生成" badge at `fontSize` pixels that marks what the accounting AI
    // decided; empty: no badge.
    static inline std::function<QWidget*(int fontSize)> acctAiBadge;

    // "选择要启用合规记账的账本": the phone's business ledgers, each opening its accounting home (from
    // which its archive export is reached).
    static inline std::function<QWidget*(const QString& phone)> acctLedgerPicker;
    // "合规账簿 · " + name: the accounting home of the ledger.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        acctHome;

    // The screens the accounting home opens; none returns anything the caller uses.
    using LedgerPage = std::function<QWidget*(const QString& phone, qint64 ledgerId)>;
    // The book type ("FULL", "SIMPLE" or "BASIC") changes what the screen shows.
    using BookTypePage = std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& bookType)>;
    // The simple books (SIMPLE) or the plain registers (BASIC).
    static inline BookTypePage acctBooks;
    static inline LedgerPage acctCategoryBookMap;
    // "会计科目": the chart of subjects of the accounting ledger.
    static inline LedgerPage acctSubject;
    // The vouchers of a year and month; none: the current ones.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, std::optional<int> year,
                                         std::optional<int> month)>
        acctVoucherList;
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, const QString& ledgerName)>
        acctCategoryMap;
    // Not a page: the dialog "「能否税前扣除」怎么选" over `context`; resolves when it closes. Empty
    // until the tax guides fill it: the mapping page then shows a plain list of the five kinds.
    static inline std::function<QCoro::Task<>(QWidget* context)> acctTaxDeductibilityGuideDialog;
    static inline LedgerPage acctBookQuery;
    static inline BookTypePage acctReport;
    // The filing-basis export, or with `archiveOnly` the whole-year archive package alone.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, bool archiveOnly)> acctTaxExport;
    // The audit log of books of that type (its search hint names what the type keeps).
    static inline BookTypePage acctAuditLog;
    static inline LedgerPage acctTaxAdjust;
    static inline LedgerPage acctFixedAssets;
    static inline LedgerPage acctBankReconciliation;
    // Year end with the carry forward offered, or the archives alone.
    static inline std::function<QWidget*(const QString& phone, qint64 ledgerId, bool carryForwardOffered)>
        acctYearEnd;
    static inline LedgerPage acctInvoiceTax;
    static inline BookTypePage acctReminders;
    static inline LedgerPage acctBackup;
};
