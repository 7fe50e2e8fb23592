#pragma once

#include "base/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

// Reading the parts of a bookkeeping sentence: amounts (figures and Chinese numerals), the day and
// the time of day, against a given today. Pure functions; spans are UTF-16 positions in the text.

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
// The first day word of the text: 今天, 昨天, 前天, 大前天, 周五 / 星期五 / 礼拜五 (the latest such
// day not after today), 上周五 / 这周三 (weeks start on Monday), 3月5日 / 3月5号 (this year, or last
// year when that lies after today), 15号 (this month, or last month when after today), 上个月15号,
// 2024-03-05, 2024/3/5 and 2024年3月5日. Nothing when the text names no valid day.
std::optional<AiDayMatch> aiFindDay(const QString& text, QDate today);

struct AiTimeMatch {
    QTime time;
    AiSpan span;
};
// The first time of day: 19:30; 早上 / 上午 / 中午 / 下午 / 晚上 with or without N点(半 / M分);
// N点 alone. Without an hour 早上 is 08:00, 中午 12:00, 下午 15:00, 晚上 19:00; 下午 and 晚上 add 12
// to hours 1 to 11.
std::optional<AiTimeMatch> aiFindTime(const QString& text);

struct AiAmountMatch {
    Money amount;
    AiSpan span;
    bool operator==(const AiAmountMatch&) const = default;
};
// The amounts of the text in order: 35, 35.5, ¥35, 35元, 35块5, 5毛, 1.2万, 2,000; 三十五,
// 一百二十块五, 两千三, 五毛. Figures followed by a counting word (2杯) are no amounts; a Chinese
// numeral counts only with a money unit after it or standing alone. Spans of days and times should
// be masked first (aiMasked).
QList<AiAmountMatch> aiFindAmounts(const QString& text);

// The text with the given spans replaced by blanks, positions kept.
QString aiMasked(QString text, const QList<AiSpan>& spans);

// True when the text speaks of money coming in (工资, 收入, 收到, 进账, 奖金, 报销, 退款, 利息, 分红,
// 返现, 卖了).
bool aiIsIncomeText(const QString& text);
