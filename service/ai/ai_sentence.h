#pragma once

#include "base/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

// Reading the parts of a bookkeeping sentence: amounts (figures and Chinese numerals), the day and
// the time of day, against a given today. Pure functions; spans are UTF-16 positions in the text.
// Each reader looks at the first kAiMaxReadChars characters only, so a pasted page costs a bounded
// time.

inline constexpr qsizetype kAiMaxReadChars = 8000;

struct AiSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const AiSpan&) const = default;
};

// The value of a Chinese numeral such as 三十五, 一百二, 两千三 (2300) or 一万二千; nothing when the
// text is not one.
std::optional<qint64> aiChineseNumber(const QString& text);

struct AiDayMatch {
    QDate date;
    AiSpan span;
};
// The day words of the text in order, none overlapping another: 今天, 昨天, 前天, 大前天, 明天, 后天,
// 大后天 (今晚 / 昨晚 / 今早 … name their day too), 周五 / 星期五 / 礼拜五 (the latest such day not
// after today), 上周五 / 这周三 / 下周一 (weeks start on Monday), 3月5日 / 3月5号 (this year; last
// year when that lies after today in another month), 15号 (this month, or last month when after
// today), 上个月15号, 2024-03-05, 2024/3/5 and 2024年3月5日. Words that name no valid day are left
// out. A day after today is kept as it is: the caller decides what a day ahead means.
QList<AiDayMatch> aiFindDays(const QString& text, QDate today);
// The first of them; nothing when the text names no valid day.
std::optional<AiDayMatch> aiFindDay(const QString& text, QDate today);

struct AiTimeMatch {
    QTime time;
    AiSpan span;
    // A period word alone (晚上): the time is the period's default.
    bool periodOnly = false;
};
// The times of day of the text in order: 19:30; N点, N点半, N点一刻, N点M(分), with or without a
// period word before it (早上, 上午, 中午, 下午, 傍晚, 晚上, 夜里, 半夜, 凌晨, 今晚 …); a period
// word alone. 下午 / 傍晚 / 晚上 add 12 to hours 1 to 11; 中午 1 to 5 are afternoon hours; 12点
// at night (晚上, 夜里, 半夜, 凌晨) is 00:00, 中午12点 12:00; 凌晨 and 半夜 N点 stay N. Without an
// hour 早上 is 08:00, 中午 12:00, 下午 15:00, 傍晚 18:00, 晚上 19:00, 深夜 / 夜里 23:00, 凌晨 /
// 半夜 00:00.
QList<AiTimeMatch> aiFindTimes(const QString& text);
// The first time that names an hour, else the first period word; nothing when there is none.
std::optional<AiTimeMatch> aiFindTime(const QString& text);

struct AiAmountMatch {
    Money amount;
    AiSpan span;
    bool operator==(const AiAmountMatch&) const = default;
};
// The amounts of the text in order: 35, 35.5, ¥35, 35元, 35块5, 5毛, 1.2万, 2,000; 三十五,
// 一百二十块五, 两千三, 五毛. Figures followed by a counting word (2杯) are no amounts; a Chinese
// numeral counts only with a money unit after it or standing alone. A figure too large for Money
// reads as the largest Money. Spans of days and times should be masked first (aiMasked).
QList<AiAmountMatch> aiFindAmounts(const QString& text);

// The text with the given spans replaced by blanks, positions kept.
QString aiMasked(QString text, const QList<AiSpan>& spans);

// True when the text speaks of money coming in (工资, 收入, 收到, 进账, 奖金, 报销, 退款, 利息, 分红,
// 返现, 卖了).
bool aiIsIncomeText(const QString& text);
