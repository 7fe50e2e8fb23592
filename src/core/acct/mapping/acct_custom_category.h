#pragma once

#include "core/acct/mapping/acct_clarify.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Adding a custom category and letting the AI settle its subjects, for the records tab: the
// requests and their replies read once into typed outcomes.

// What adding a custom category came to.
struct AcctCustomCategoryAdd {
    // The service took the category.
    bool accepted = false;
    // The new category's service id, when given.
    std::optional<qint64> id;
    // A refusal's code and trimmed message (the codes of CategoryAddReply when there is none).
    qint64 code = -2;
    QString message;
    // Of an accepted add: the service dealt with the mapping, what to tell the user ("" for
    // nothing), whether the AI decided, and the questions the AI asks before it decides.
    bool handled = false;
    QString hint;
    bool isAi = false;
    QList<AcctClarifyQuestion> questions;
};

// Posts the new category to the ledger of that name (`sharedLedgerId` for a shared one) and reads
// the reply. Never throws.
QCoro::Task<AcctCustomCategoryAdd> acctAddCustomCategory(QString phone, QString name, bool isExpense,
                                                         std::optional<qint64> sharedLedgerId,
                                                         QString ledgerName);

// What the AI made of a category after one more round of answers.
struct AcctClarifyRound {
    enum class Kind {
        decided,       // the mapping was written
        needMoreInfo,  // it asks `questions` first
        refused,       // the service refused with `code` and `message`
    };
    Kind kind = Kind::refused;
    // Of a decided round: what to tell the user ("" for the plain notice) and whether the AI decided.
    QString hint;
    bool isAi = false;
    QList<AcctClarifyQuestion> questions;
    qint64 code = 0;
    QString message;
};

// Asks for the category's subjects again with every answer given so far, writing what is decided.
// Transport failures throw, as the accounting service's requests do.
QCoro::Task<AcctClarifyRound> acctSuggestCategoryMapping(QString phone, qint64 ledgerId, QString name,
                                                         bool isExpense, QList<AcctClarifyAnswer> answers);
