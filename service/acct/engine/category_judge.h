#pragma once

#include "service/acct/engine/chart.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The rule-based judge that maps a new record category to the debit and credit subjects of a
// ledger's chart: a keyword table over the category's name and the user's answers. No model.
namespace accounting {

struct JudgeAnswer {
    QString question;
    QString answer;
};

struct JudgeQuestion {
    QString key;
    QString question;
    QStringList options;
    QString reason;
};

struct JudgeDecision {
    // "seed" (a keyword rule placed it) or "default" (the direction's default).
    QString source;
    QString debitCode;
    QString creditCode;
    // One of the four kinds.
    QString taxDeductibility;
    QString reason;
    QStringList basis;
};

struct JudgeOutcome {
    // Questions pending; empty when decided.
    std::vector<JudgeQuestion> questions;
    std::optional<JudgeDecision> decision;
};

// Decides, or asks one question per round while the name is unplaced or placed two ways; after
// two rounds of answers it always decides. Never for third-tier books (nothing is decided).
JudgeOutcome judgeCategory(BookType type, const QString& category, bool isExpense,
                           const std::vector<JudgeAnswer>& answers);

// The plain register a category of third-tier books goes to by default: purchases and sales
// (进货, 采购, 销售, 批发, 零售, 货款) "进货销货登记簿", everything else "收支凭证粘贴簿".
QString defaultCategoryBook(const QString& category);

// The registers a category may be mapped to ("" is none).
bool isCategoryBook(const QString& book);

}  // namespace accounting
