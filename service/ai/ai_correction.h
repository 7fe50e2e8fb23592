#pragma once

#include "base/money.h"
#include "service/ai/ai_amounts.h"

#include <QString>
#include <optional>

// Reading a message that corrects a record the assistant wrote or an item that waits: 改成40,
// 刚才那笔改成交通, 午饭那笔改成40, 不对，是54, 记错了，应该是62, 是54不是45, 不是45是54, 打车那笔应该是35.
// Pure: which record it changes is the caller's to find.
struct AiCorrection {
    // The sum it sets, as read (a rough one or one in another currency is refused by the caller),
    // with its words; negative when a minus sign stands before it (改成-5).
    std::optional<AiAmountMatch> to;
    QString toWords;
    bool negative = false;
    // The sum it names as the wrong one (不是45, 45那笔): the record or item with that sum.
    std::optional<Money> from;
    // Words that name the record or item (午饭那笔改成40: 午饭); empty for the last one.
    QString named;
    // The words after the change when it sets no sum (改成交通): a category's.
    QString category;
    // Only 应该是 said, with no word of a mistake (打车那笔应该是35): a correction only where it
    // names a record or an item that waits.
    bool hedged = false;
};

// The correction a message asks for; none when it is no correction. A word of a mistake (不对, 错了,
// 记错了 …) or 应该是 counts only at the head of the message or after words that name a record
// (那笔, 这笔 …): 买错了一件衣服 200 and 午饭30，味道不对 are no corrections. 改成 and 改为 always are.
std::optional<AiCorrection> aiReadCorrection(const QString& text);
