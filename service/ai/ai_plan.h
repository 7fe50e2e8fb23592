#pragma once

#include "base/money.h"
#include "service/ai/ai_form.h"
#include "service/ai/ai_question.h"
#include "service/ai/ai_waiting.h"
#include "service/record/record_api.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One turn of the assistant's conversation as a decision: a pure function of the message's form
// (ai_form.h), the items that wait for an answer and the records the assistant booked for the caller,
// that returns what to do — book these, change that record, delete that record, ask this, or
// nothing — with the reply that says so. The route only carries a plan out: it saves, changes and
// deletes what the plan names, stores what waits, and answers a question about the records from the
// ledger. Nothing here reads the message's text again or touches the database.
//
// The rules, each in one place:
// - A message that points back at a record — a pointing word (那笔, 那个, 刚才), or the words of a
//   record booked in this conversation with a new figure and no word of another spend (又, 再,
//   另外) — never adds a record without asking "是把「奶茶」那笔改成 ¥16.00，还是另记一笔？".
// - An answer fills only what its question asked; a figure the answer says is no money (不是12306,
//   12306是网站, 84是牌子) is never booked, and a denied figure among two leaves the other.
// - Whatever the turn cannot place is asked, never written.

// The category words of one ledger: its kind and the caller's own category names.
struct AiLedgerWords {
    bool isBusiness = false;
    QStringList ownExpense;
    QStringList ownIncome;
};

// A record the assistant wrote for the caller within the last day that still exists, as a turn sees
// it: the record as stored, and what the turn needs to know of it besides.
struct AiWrittenRecord : records::StoredRecord {
    // The caller may write its ledger.
    bool canWrite = true;
    // A reply this conversation holds booked it (the client sent that reply back among its messages).
    bool inConversation = false;
};

// What a turn decides over besides the message.
struct AiTurnInput {
    QDate today;
    // This turn's time as kept with what waits ("yyyy-MM-dd HH:mm:ss").
    QString now;
    qint64 ledgerId = 0;
    bool canWrite = true;
    // A batch reading books nothing: its records come back to be confirmed, and it changes nothing.
    bool batch = false;
    // The category words of this ledger and of every ledger that holds a written record.
    QHash<qint64, AiLedgerWords> ledgers;
    // The categories a question suggests ("比如：餐饮、交通…"), of the direction `AiPlan::suggests`
    // asked for; empty when not known yet.
    QStringList suggestions;
    // The items of this ledger that wait for answers, the one asked about first, and those that
    // waited past their bound.
    QList<AiOpenDraft> waiting;
    QList<AiOpenDraft> expired;
    // The records the assistant wrote for the caller within the last day that still exist, newest
    // first: every one when the message corrects, deletes or points back (a pointing word, a sum
    // pointed at) or what waits asks about a record; else those of the replies this conversation
    // holds, which are all a plain booking is compared with.
    QList<AiWrittenRecord> written;
};

struct AiPlan {
    // A record to save: its draft complete (amount, category, direction, day, time, words).
    struct Booking {
        AiOpenDraft draft;
        // Its place in the message (1, 2 …), 0 for an item that waited.
        int position = 0;
        // For a batch: the category the other kind of ledger would give it.
        QString otherCategory;
    };
    QList<Booking> book;
    // The record to write with these values in place of its own.
    std::optional<AiWrittenRecord> change;
    // The record to delete.
    std::optional<AiWrittenRecord> remove;
    // A question about the records, answered from the ledger before `reply`.
    std::optional<AiQuestion> question;
    QString reply;
    // The records booked go into a table block too.
    bool table = false;
    // What waits after the turn, as it is kept; none drops what was kept.
    QList<AiOpenDraft> waiting;
    // The message could not be read (a batch says so in its own words).
    bool unreadable = false;
    // The reply suggests categories of this direction (true for spending): a turn planned without
    // them is planned again with them.
    std::optional<bool> suggests;
};

AiPlan aiPlanTurn(const AiMessageForm& form, const AiTurnInput& input);
