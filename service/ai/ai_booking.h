#pragma once

#include "base/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

struct AiReading;

// Reading the records a bookkeeping message asks for: one per amount ("早餐12，午饭28" is two),
// each with its direction, category, day, time and a description. Pure: the ledger's own category
// names and the service's today come in.
//
// A message splits after each amount, or at the first comma, full stop or line break after it when
// one comes before the next amount. Each part takes its own day word, else the nearest one before
// it, else the message's first; its own time words, else the message's time when the message names
// only one, else 00:00. The description is the part's words less the amount, the day and time words,
// joining words (还有, 另外, 又, 还 …, and 这个月 / 本月 at the head of any part) and punctuation
// (empty when nothing is left: the record then takes its category's name when it is saved).

enum class AiDirection { expense, income, unknown };

struct AiBookingContext {
    QDate today;
    bool isBusiness = false;
    QStringList ownExpenseNames;
    QStringList ownIncomeNames;
};

// The category the words name, among the caller's own categories of that direction and the
// presets of the ledger's kind; none when they name none.
std::optional<QString> aiChooseCategory(const QString& words, bool isExpense,
                                        const AiBookingContext& context);

// A figure that may be the amount of an item, as typed, with the item's words should it be: the
// other figures stay in them (12306买了张火车票 as the words of 553).
struct AiAmountCandidate {
    Money amount;
    QString words;
    QString description;
    bool operator==(const AiAmountCandidate&) const = default;
};

struct AiBookingDraft {
    std::optional<Money> amount;
    // Figures one of which may be the amount, none marked as money over the others (553 and 12306 of
    // 12306买了张火车票 553), or one that may be part of a name or a model (84 of 买了瓶84消毒液 with no
    // other figure): the draft then has no amount until the caller says which.
    QList<AiAmountCandidate> candidates;
    // The words of an amount whose sum in yuan is unknown (20多块, 50美元, 35。5); the draft then
    // has no amount.
    QString unclearAmount;
    bool foreignAmount = false;
    AiDirection direction = AiDirection::expense;
    std::optional<QString> category;
    QDate date;
    // The words of a day no calendar has (2月30号) that the record's day would be; the date is then
    // today's and means nothing.
    QString missingDay;
    // The words of a time that name no one day (上周, 月中, 前几天), or that no reader made a day of:
    // the day must be asked; the date is then today's and means nothing.
    QString unclearDay;
    // The unclear amount holds words the readers did not place (3k when k is not read, 两块豆腐3块
    // when 两块 is not): the part waits for its sum, whatever else it names.
    bool unplaced = false;
    // The amount points back at an item already named (那500是停车费, 500那笔记交通).
    bool refersBack = false;
    QTime time;  // 00:00 when the message names none
    QString description;
    // It names a sum of some kind: an amount, words of an unclear one, or figures one of which is.
    bool namesAmount() const { return amount || !unclearAmount.isEmpty() || !candidates.isEmpty(); }
    bool operator==(const AiBookingDraft&) const = default;
};

// The records of a message, in order; one amountless draft when the message names a category but
// no amount, or an amount that is not sure; none when it names neither. A day after today is read
// as it is (the caller refuses it).
//
// A figure is money where the message marks it so: a money word (¥, 元, 块 …), a verb of paying
// before it (花了, 付了, 交了 …), or the amount's place in an item (午饭 35, 35 午饭). A figure glued to
// the name after it with no words of the item before it (84消毒液, 8848手机) or after a word in
// letters (iPhone 15) is part of the name when the item has another figure, and the item's one
// candidate otherwise; two figures of one item with nothing to tell them apart (12306买了张火车票
// 553) are its candidates. One item, one amount: a figure that is not money stays in the words. A
// figure the message says is no money (不是12306, 12306是网站) is no item's amount.
//
// A part of nothing but a word of a mistake or of what was meant and a new sum (打车35，不对，是45;
// 午饭30，其实是35) gives the item before it that sum, and the sum said wrong is no item's; a word of a
// mistake alone after an item's sum (打车35，不对) leaves the item without it.
//
// Every figure, Chinese numeral, word of a rough sum and word of time of a part must be placed by a
// reader (an amount, a day or time, a count or a name, a month an item is for); what is left
// (ai_guard.h) leaves the part without a sure amount — its unclear amount names the words from the
// first of them to the last, amount included — or, for a time, without its day (unclearDay).
QList<AiBookingDraft> aiReadBookings(const AiReading& reading, const AiBookingContext& context);
// The same of a text read on its own.
QList<AiBookingDraft> aiReadBookings(const QString& text, const AiBookingContext& context);
