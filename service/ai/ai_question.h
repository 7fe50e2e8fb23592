#pragma once

#include "service/ai/ai_booking.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

struct AiReading;

// Reading a question about the caller's records: the period, what is measured, the shape of the
// answer and a category that narrows it. Pure: the service's today and the category names come in.

enum class AiMeasure { expense, income, balance };
enum class AiAnswerShape { total, byCategory, perDay, perMonth, largest, list };

struct AiQuestion {
    QDate from;
    QDate to;            // included
    QString periodText;  // the words that named the period ("上个月")
    AiMeasure measure = AiMeasure::expense;
    AiAnswerShape shape = AiAnswerShape::total;
    std::optional<QString> category;
    bool operator==(const AiQuestion&) const = default;
};

// The period a text names: the last N days, weeks, months or years with today (最近7天, 近一周,
// 最近一个月, 一周内); a day word (昨天, 上周五, 这个月28号; 上周末 its Saturday and Sunday) or two
// joined by 到 (3月1号到10号); yyyy年N月; 本周 / 这一周 (Monday to today), 上周 (Monday to Sunday),
// 上上周; 本月 / 这个月, 上个月, 上上个月; 今年, 去年, 前年, yyyy年; N月 (of this year, or last year
// when it lies ahead). Weeks start on Monday.
struct AiPeriod {
    QDate from;
    QDate to;
    QString text;
};
std::optional<AiPeriod> aiFindPeriod(const QString& text, QDate today);

// The question of a text, or none when the text asks nothing (no question word, or no period and
// no measure word). The category its words name narrows it, read as a booking reads one (the
// ledger's own names, the presets, the keyword and merchant tables: 吃饭 is 餐饮). 每天 / 每日 /
// 趋势 ask for the days, 每月 / 每个月 / 各月 / 按月 / 逐月 for the months (of this year when no
// period is named).
std::optional<AiQuestion> aiReadQuestion(const AiReading& reading, const AiBookingContext& context);
// The same of a text read on its own.
std::optional<AiQuestion> aiReadQuestion(const QString& text, const AiBookingContext& context);
