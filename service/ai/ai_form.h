#pragma once

#include "service/ai/ai_booking.h"
#include "service/ai/ai_correction.h"
#include "service/ai/ai_question.h"

#include <QList>
#include <QString>
#include <optional>

// The one reading of a whole message: which of the assistant's few closed forms it is. A message
// is a booking (items with their amounts, days and words around them; an answer to what waits is
// read from it too), a correction or a delete as a whole (ai_correction.h), or a question about the
// records; a message with words of a correction or a delete and other words left is none of them,
// and the assistant asks which is meant and changes nothing. Pure.

enum class AiFormKind {
    empty,       // nothing but blanks and marks
    booking,     // items, or words an answer may hold; `question` may be set beside them
    correction,  // `correction`
    deletion,    // `deletion`
    question,    // `question`, with no amount named
    unsure,      // `changeWords` said beside other words (`drafts` the items those name)
};

struct AiMessageForm {
    AiFormKind kind = AiFormKind::empty;
    std::optional<AiCorrection> correction;
    std::optional<AiDeletion> deletion;
    std::optional<AiQuestion> question;
    QList<AiBookingDraft> drafts;
    // The words of a change or a delete the message holds (改成, 删) when it is unsure.
    QString changeWords;
};

AiMessageForm aiReadMessageForm(const QString& text, const AiBookingContext& context);

// A yes (是, 对, 嗯, 记吧, 另记一笔) or a no (不是, 不用, 别记) said alone, as an answer to a question
// the assistant asked; none for other words.
std::optional<bool> aiReadYesOrNo(const QString& text);
