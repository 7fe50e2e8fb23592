#pragma once

#include "service/ai/ai_sentence.h"

#include <QDate>
#include <QTime>
#include <optional>

// Reading the day and the time of day of a bookkeeping sentence against a given today. Pure. The
// text is read as aiBounded gives it (ai_reading.h reads a message so, once).

struct AiDayMatch {
    QDate date;
    AiSpan span;
};
// The day words of the text in order, none overlapping another: 今天, 昨天, 前天, 大前天, 明天, 后天,
// 大后天 (今晚 / 昨晚 / 今早 … name their day too; 昨儿, 前儿, 今儿, 明儿 as people say them), 周五 / 星期五
// / 礼拜五 (the latest such day not after today), 上周五 / 这周三 / 下周一 (weeks start on Monday), 3月5日 /
// 3月5号 (this year; last year when that lies after today in another month), 15号 (this month, or last month
// when after today), 这个月 / 本月 / 这月 + 15号 (always this month), 上个月15号, 去年 / 今年 / 前年 +
// 3月5号, 2024-03-05, 2024/3/5, 2024.3.5 and 2024年3月5日; 周末 is a Saturday (上周末 last week's, 周末 alone
// the latest one not after today). Words that name no valid day are left out, except a day this month does
// not have (本月31号 in April), which reads as the first day of the next month: a day ahead. A day after
// today is kept as it is: the caller decides what a day ahead means. 3号线, 2号楼 and 5日元 name
// no day.
QList<AiDayMatch> aiFindDays(const QString& text, QDate today);
// The day words that name a month and day no calendar has (2月30号, 4月31号, 上月31号 after a month
// of 30 days, 31号 when that month has 30): their spans, in order.
QList<AiSpan> aiFindMissingDays(const QString& text, QDate today);
// Every day word of the text in order, of four kinds: a day (as aiFindDays gives it; also 大大前天,
// 上上周五, 三天前, 两周前, 一个月前, 月初 and 上个月底 — a month's first and last day —, a day of the
// lunar calendar with its month, the latest not after today — 腊月二十三, 正月初五, 农历八月十五,
// 大年初一 —, and a stretch that lies wholly ahead, as its first day: 下个月, 下下周); a day that does not
// exist (as aiFindMissingDays gives it); words of a stretch of days before today that name no one day,
// whose day must be asked (上周, 上个月, 5月份, 月中, 上旬, 年底, 前几天, 半个月前, 上次, 国庆 …; 这周 and
// 这个月 too, unless today is their only day; a lunar day without its month, 初三, and a month with a
// day in numerals but no 号, 三月二十三); and a month or week of today or before it that says what an
// item of money is for (五月房租, 上个月的电费, 这个月的工资), which names no day. 本月初三 is the 3rd of
// this month, 3月5 and 3/5 in figures the 5th of March; 中山路22号 is a house, no day.
struct AiDayWord {
    enum class Kind { day, missing, unclear, period };
    Kind kind = Kind::day;
    QDate date;  // a day's
    AiSpan span;
};
QList<AiDayWord> aiReadDayWords(const QString& text, QDate today);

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
