#pragma once

#include "service/ai/ai_sentence.h"

#include <QList>
#include <QString>

// The guard over a reading: after the readers have placed a clause's amounts, days, times and
// counts, every figure, Chinese numeral, word of a rough sum and word of time left in it is a word
// the assistant did not understand, and the clause must not be booked as read. Pure.

enum class AiLeftoverKind {
    number,  // 3k, 几, 零五: a figure or a numeral no reader placed
    rough,   // 大概, 左右, 差不多: a sum given roughly, away from its figure
    time,    // 天前, 去年, 月中: a time no reader made a day of
};

struct AiLeftover {
    AiLeftoverKind kind = AiLeftoverKind::number;
    AiSpan span;
};

// The words of `text` that are not wholly inside one of the `placed` spans, in order: figures and
// Chinese numerals (零 to 九, 两, 十, 百, 千, 万, 亿, 几) with the marks and units that join them (3k,
// 1.5, 几十块); the words of a rough sum (大概, 大约, 差不多, 将近, 估计, 左右, 出头, 开外, 至少, 最多 …);
// words of time (昨, 前天, 上周, 去年, 月底, 年初, 上旬, 周五, 天前, 年后, 前几天, 上次 …). Everyday words
// that hold a numeral (一共, 一起, 统一, 零食, 三明治, 百货 …) are none of them. One pass over the text:
// the caller sorts the words into its clauses.
QList<AiLeftover> aiLeftovers(const QString& text, const QList<AiSpan>& placed);
