#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/ai/ai_booking.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct AiReading;

// The conversation's state: the half-read items that wait for an answer, as the assistant keeps
// them between messages and names them in its replies. Pure.

// Past it an amount is named without its figure (the record checks refuse it).
inline const Money kAiLargestAmount = Money::fromYuan(1'000'000'000'000);

// A day as records keep it: "2026-12-14".
QString aiDayText(QDate day);

// One half-read record, as ai_open_questions keeps it.
struct AiOpenDraft {
    std::optional<Money> amount;
    QString unclearAmount;  // 20多块, 50美元: an amount whose sum in yuan the caller is asked for
    bool foreignAmount = false;
    AiDirection direction = AiDirection::expense;
    std::optional<QString> category;
    QString date;
    QString time;
    // Words of a time that name no one day (上周, 月中): the day the caller is asked for.
    QString unclearDay;
    // Figures one of which may be the amount (553 和 12306): the caller is asked which; only a figure
    // the caller names or confirms becomes the amount.
    QList<AiAmountCandidate> candidates;
    // Read beside words of a correction or a delete: it waits until the caller says it is a record
    // of its own.
    bool confirm = false;
    // A new figure said of a record booked just before (奶茶 16 after 奶茶 18): it waits until the
    // caller says whether it changes that record (its id) or is a record of its own; the record's
    // words name it in the question.
    qint64 replaces = 0;
    QString replacesWords;
    QString description;
    QString since;         // when it began to wait, or was last answered in part
    int later = 0;         // messages of its ledger since then that left it waiting
    bool touched = false;  // read or answered by this turn (not kept)

    Json toJson() const;
    // A stored item; `storedAt` stands for a missing "since".
    static AiOpenDraft fromJson(const Json& j, const QString& storedAt);
    // "¥299.00（衣服）", as a reply names the amount; an amount past any record's bound is named
    // without its figure.
    QString amountWords() const;
    // How a reply names it while it waits: "¥300.00（衣服）", "「50美元」（机票）", "「午饭」",
    // "「553 或 12306」（买了张火车票）".
    QString waitingWords() const;
    // The figures asked about as they were typed ("553", "12306").
    QStringList candidateWords() const;
    // The item a message's reading asks about, touched by this turn.
    static AiOpenDraft of(const AiBookingDraft& draft);
};

// Words set among Chinese text: a blank before and after a figure ("还有 ¥35.00 待确认"), none
// beside a closing bracket ("还有 ¥300.00（衣服）待确认", "还有「午饭」待确认").
QString aiSpaced(const QString& words);

// The items as a reply lists them: "¥300.00（衣服）、「午饭」".
QString aiWaitingList(const QList<AiOpenDraft>& drafts);

// A cancel of what waits, as the message says it (ai_reading.h): its word begins or ends the message
// (算了, 书那笔不要了, 都不记了); inside other words (取消了自动续费，又扣了30) it is none.
struct AiCancelWords {
    // The sure sums it names (300那笔算了); `otherAmounts` when it names another kind of sum.
    QList<Money> amounts;
    bool otherAmounts = false;
    // The words besides the cancel word and the sums, less pointing words and fillers at their ends:
    // the name of what it lets go; empty for all (算了, 都不要了, 这些都不要了).
    QString words;
    // Only pointing words stand besides it (那笔不要了, 这个算了): the one just asked about.
    bool pointed = false;
};
std::optional<AiCancelWords> aiReadCancel(const AiReading& reading);

// What a cancel lets go of the items that wait.
struct AiCancel {
    // The items it names by amount or by words; none named cancels them all.
    QList<qsizetype> named;
    // Words of an item that does not wait (待确认的账里没有「…」): nothing is cancelled.
    std::optional<QString> unknown;
    // It points at the item just asked about rather than naming one.
    bool pointed = false;
};

// The cancel `said` makes of `waiting` (the message's text is where an item's whole words are looked
// for); none when it names a sum no item has, or says more than a name. A name of one character is a
// name (烟不要了).
std::optional<AiCancel> aiCancelOf(const AiCancelWords& said, const QList<AiOpenDraft>& waiting,
                                   const QString& text);
