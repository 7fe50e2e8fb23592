#pragma once

#include "service/ai/ai_amounts.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_guard.h"
#include "service/ai/ai_sentence.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// One reading of a message, made once: the text as every reader sees it (its first kAiMaxReadChars
// characters, digits folded), its day words and times of day, and every number in it marked with
// what it is: an amount (sure, rough or in another currency, marked as money or not), or the words
// of a count, an ordinal or a name (2杯, 第一, iPhone15, A座1502); what no reader placed is left
// over for the guard. The readers of a booking, a correction, a delete, a cancel, a question and an
// answer all read from it and none reads the text again. Pure.
// What the message says of one of its sums besides its figure: that it is no money (不是12306,
// 12306不是金额, 84是牌子, 3.12是日期), that it is (553是金额, 是553), or what else it is (12306是订票的).
struct AiFigureMark {
    AiAmountMatch amount;
    bool notMoney = false;
    bool money = false;
    // The words after its 是, to the end of its clause, marks and particles aside.
    QString namedAs;
    bool namedDay = false;
};

struct AiReading {
    QString text;
    QDate today;
    QList<AiDayWord> days;
    QList<AiTimeMatch> times;
    // The text with its day words and times blanked, positions kept: where the numbers are read.
    QString masked;
    AiNumbers numbers;
    // Figures, numerals, rough words and time words no reader placed, in order.
    QList<AiLeftover> leftovers;
    // One mark per amount of `numbers`, in order.
    QList<AiFigureMark> figures;

    // The amounts that lie wholly in [from, to), in order.
    QList<AiAmountMatch> amountsIn(qsizetype from, qsizetype to) const;
    // The amounts the message does not say are no money, in order: the sums an item may have.
    QList<AiAmountMatch> moneyAmounts() const;
    // The first day word that names one day, and the first time (an hour before a period word).
    std::optional<AiDayMatch> firstDay() const;
    std::optional<AiTimeMatch> firstTime() const;
    // The day words that name one day, in order.
    QList<AiDayMatch> namedDays() const;
};

AiReading aiReadMessage(const QString& text, QDate today);
