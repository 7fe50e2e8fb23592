#pragma once

#include "base/money.h"
#include "service/ai/ai_sentence.h"

#include <optional>

// Reading the amounts of a bookkeeping sentence, in figures and in Chinese numerals. Pure. The text
// is read as aiBounded gives it (ai_reading.h reads a message so, once, with its days masked).

// The value of a Chinese numeral such as 三十五, 一百二, 两千三 (2300) or 一万二千, also mixed with
// figures (3千5, 1.5万, 2w); nothing when the text is not one number or its value is not whole.
std::optional<qint64> aiChineseNumber(const QString& text);

// How sure an amount is: a figure in yuan; a figure given roughly (20多块, 一百来块) or touching a
// number the readers cannot read (35。5, ３⁵), whose exact sum is unknown; a figure in another
// currency (30 dollars, 50美元, $12), whose sum in yuan is unknown.
enum class AiAmountKind { sure, rough, foreign };

struct AiAmountMatch {
    Money amount;  // the figure read; a sum in yuan only when the kind is sure
    AiSpan span;
    AiAmountKind kind = AiAmountKind::sure;
    // A money word marks it as money: ¥ or 人民币 before it, 元, 块, 毛 or another currency after it.
    bool marked = false;
    bool operator==(const AiAmountMatch&) const = default;
};
// The amounts of the text in order: 35, 35.5, ¥35, 35元, 35块5, 5毛5, 1.2万, 3千5, 2w, 8k, 2,000;
// 三十五, 一百二十块五, 两千三, 八百, 五毛. Figures followed by a counting word (2杯, 3千步, 一块蛋糕)
// or a percent sign, or following a letter (iPhone15), are no amounts; a Chinese numeral counts
// only with a money unit after it or standing alone. A figure too large for Money reads as the
// largest Money. Spans of days and times should be masked first (aiMasked).
QList<AiAmountMatch> aiFindAmounts(const QString& text);

// The amounts of the text, and the words of its numbers that are no amounts but counts, ordinals,
// percentages or names (2杯, 两块 of 两块豆腐 3块, 第一, 20%, iPhone15, 5G, 3路), in order. Rough sums
// take the words that make them rough: 大概两百, 约35, 五十左右, 两百出头, 几十块, 小一百, 百来块, 千把块.
// 十块零五毛 is 10.50.
struct AiNumbers {
    QList<AiAmountMatch> amounts;
    QList<AiSpan> counted;
};
AiNumbers aiReadNumbers(const QString& text);
