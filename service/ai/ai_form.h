#pragma once

#include "service/ai/ai_booking.h"
#include "service/ai/ai_correction.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_question.h"
#include "service/ai/ai_waiting.h"

#include <QList>
#include <QString>
#include <optional>

struct AiReading;

// The one reading of a whole message: which of the assistant's few closed forms it is, over the
// marks its reading made once (ai_reading.h). A message is a booking (items with their amounts, days
// and words around them), a correction or a delete as a whole (ai_correction.h), or a question about
// the records; a message with words of a correction or a delete and other words left is none of
// them, and the assistant asks which is meant and changes nothing. Beside its form it holds what an
// answer to the assistant's own question may be made of (a yes or a no, a day, a time, a cancel of
// what waits, the figures it names and what it says each is), so the turn decides over the form alone
// and never reads the text again. Pure.

enum class AiFormKind {
    empty,       // nothing but blanks and marks
    tooLong,     // past the reading bound: nothing is read but how many sums it names
    booking,     // items, or words an answer may hold; `question` may be set beside them
    correction,  // `correction` (a hedged one with `drafts` for a booking of its words)
    deletion,    // `deletion`
    question,    // `question`, with no amount named
    unsure,      // `changeWords` said beside other words (`drafts` the items those name)
};

// A sum the message names and what it says of it.
struct AiSaidFigure {
    Money amount;
    QString words;  // as typed
    // Said not to be money: 不是12306, 12306不是金额, 84是牌子, 3.12是日期.
    bool notMoney = false;
    // Said to be money: 553是金额, 是553.
    bool money = false;
    // The words it is said to be (12306是订票的: 订票的), else empty.
    QString namedAs;
    // It is said to be a day (3.12是日期): the day its figures name, when they name one.
    std::optional<QDate> day;
};

struct AiMessageForm {
    AiFormKind kind = AiFormKind::empty;
    std::optional<AiCorrection> correction;
    std::optional<AiDeletion> deletion;
    std::optional<AiQuestion> question;
    QList<AiBookingDraft> drafts;
    // The words of a change or a delete the message holds (改成, 删) when it is unsure.
    QString changeWords;
    // The message as read (bounded, digits folded, trimmed) and its whole length.
    QString text;
    qsizetype length = 0;
    // How many sums it names (every figure and numeral read as one).
    qsizetype sums = 0;
    // The sure figures it names, in order, each with what it says of it.
    QList<AiSaidFigure> figures;
    // What an answer may hold: a yes (1) or a no (-1) said alone, the first day and time it names,
    // the cancel it says of what waits.
    int yesOrNo = 0;
    std::optional<AiDayMatch> day;
    std::optional<AiTimeMatch> time;
    std::optional<AiCancelWords> cancel;
    // A word of a spend besides one told (又, 再, 另外): no restatement of a record.
    bool anotherSpend = false;
    // A word that points back (那笔, 那个, 刚才) stands in it.
    bool pointed = false;
    // Said alone: 1 to change the record a figure was said of, 2 to book it as a record of its own.
    int changeOrAnother = 0;
};

AiMessageForm aiReadMessageForm(const AiReading& reading, qsizetype length, const AiBookingContext& context);
// The same of a text read on its own.
AiMessageForm aiReadMessageForm(const QString& text, const AiBookingContext& context);
