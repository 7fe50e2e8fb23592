#pragma once

#include "base/money.h"
#include "service/ai/ai_amounts.h"

#include <QString>
#include <optional>

struct AiReading;

// Reading a message that corrects or deletes a record the assistant wrote, or an item that waits.
// Each is read as a whole, from the message's one reading (ai_reading.h) and the shared words
// (ai_words.h): a correction is its grammar and nothing more — words that point at the record
// (刚才那笔, 午饭那笔, 奶茶那个, 45那笔, 金额), a change word (改成, 换成, 改为, 改一下; 是 or 应该是 after a
// word of a mistake or a pointing word; 其实是, 实际 after the words that name it) and the new sum right
// after it, or a category, with at most particles and courtesies after (吧, 就行, 谢谢); a delete is a
// delete word (删掉, 删除, 撤销 …) with the record as its object, or none. Pure: which record it
// changes is the caller's to find.

struct AiCorrection {
    // The sum it sets, as read (a rough one or one in another currency is refused by the caller),
    // with its words; negative when a minus sign stands before it (改成-5).
    std::optional<AiAmountMatch> to;
    QString toWords;
    bool negative = false;
    // The sum is what was booked too much (-1: 多记了10) or too little (1: 少记了10), not the new sum.
    int relative = 0;
    // The sum it names as the wrong one (不是45, 45那笔): the record or item with that sum.
    std::optional<Money> from;
    // Words that name the record or item (午饭那笔改成40: 午饭); empty for the last one.
    QString named;
    // The words after the change when it sets no sum (改成交通): a category's.
    QString category;
    // Only words of what it really was (应该是, 其实是, 实际), with no word of a mistake nor of pointing
    // (打车应该是35, 其实奶茶是16): a correction only where it names a record or an item that waits;
    // else the words are a booking of their own.
    bool hedged = false;
};

// The correction a message is; none when it is no correction, or more than one (午饭改成外卖了，又
// 花了20 is a change told and a new spend: aiSpeaksOfChange says so). A word of a mistake (不对,
// 错了, 记错了, 写错了 …) counts only at the head of the message or after words that point at a record;
// words of what it really was (应该是, 其实是, 实际) also after the words that name one (打车应该是35,
// 其实奶茶是16), never after a sum: 买错了一件衣服 200, 午饭30，味道不对 and 午饭30，其实是35 are no
// corrections.
std::optional<AiCorrection> aiReadCorrection(const AiReading& reading);

struct AiDeletion {
    // The record it names by its sum (删掉45那笔) or by its words (删掉午饭那笔, 把午饭删了); neither
    // for the last one (撤销, 删掉刚才那笔, 刚才那笔不要了).
    std::optional<Money> from;
    QString named;
    // The words are marked as a record's (那笔, 这笔, 的记录): not only words that may name one.
    bool marked = false;
    // A word points at the one just spoken of (刚才那笔, 这笔), not only at the last record (撤销).
    bool pointed = false;
};

// The delete a message is; none when it is no delete, or more than one (刚才删了视频会员的自动续费，
// 退回来20 tells of something deleted elsewhere and money coming in).
std::optional<AiDeletion> aiReadDeletion(const AiReading& reading);

// What a message that is neither a correction nor a delete as a whole says of one: "改成" or "删"
// (the words it used), else empty. A change word anywhere (改成, 改为 …), a delete word anywhere
// (删, 撤销 …), or a word of a mistake at the head of the message or after a pointing word.
QString aiSpeaksOfChange(const AiReading& reading);

// True when words aiSpeaksOfChange gives are a delete's (删了, 撤销, 作废 …), not a change's or a
// mistake's.
bool aiIsDeletionWords(const QString& words);
