/*
 * Turns a message's reading into a structured question about the records, or into nothing when the
 * message does not ask for one. Small period readers each try one way of naming a stretch of days,
 * and the first that succeeds settles the range. The question reader first decides whether
 * anything is asked, then takes the period or a default one, what is measured, the shape of the
 * answer and last a category. Words are matched as plain substrings, so the order of the tests
 * decides when a message fits several. Nothing is kept between calls except compiled patterns and
 * constant word lists.
 */
#include "service/ai/ai_question.h"

#include "service/ai/ai_amounts.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_reading.h"

#include <QRegularExpression>

namespace {

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words)
        if (text.contains(QString::fromUtf16(word))) return true;
    return false;
}

// Digits are tried first, then Chinese numerals. The cap of 10000 applies to numerals only and
// keeps the narrowing to int in range; figures are already short because the patterns of the
// callers capture at most four digits.
std::optional<int> smallNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) return value;
    const std::optional<qint64> chinese = aiChineseNumber(text);
    if (!chinese || *chinese > 10000) return std::nullopt;
    return int(*chinese);
}

// Expects the first of a month: 2024-02-01 goes to 2024-03-01 and one day back to 2024-02-29, so
// leap years need no special case. From another day of the month the result is not the month's
// end.
QDate monthEnd(QDate first) {
    return first.addMonths(1).addDays(-1);
}

// The last N days, weeks, months or years, today included: 最近7天, 近一周, 过去两个月, 近半年,
// 一周内, 三天以来.
std::optional<AiPeriod> recentPeriod(const QString& text, QDate today) {
    static const QString count = QStringLiteral("([0-9]{1,4}|[一二两三四五六七八九十百]{1,4}|半)");
    static const QString unit = QStringLiteral("(天|日|周|星期|个星期|礼拜|个礼拜|个月|年)");
    static const QRegularExpression recent(QStringLiteral("(?:最近|近|过去)的?\\s*(?:这)?") + count +
                                           QStringLiteral("\\s*") + unit);
    static const QRegularExpression within(count + QStringLiteral("\\s*") + unit +
                                           QStringLiteral("(?:以内|之内|内|以来)"));
    // Each pattern gives only its first match. When that match fails the checks at the end of the
    // loop, the next pattern still gets its chance.
    for (const QRegularExpression* pattern : {&recent, &within}) {
        const auto match = pattern->match(text);
        if (!match.hasMatch()) continue;
        const QString word = match.captured(2);
        const bool half = match.captured(1) == u"半";
        // 半 counts as 1 only to pass the check for at least one unit; its length is set by the
        // unit below. A numeral that cannot be read becomes 0 and is rejected there.
        const int number = half ? 1 : smallNumber(match.captured(1)).value_or(0);
        QDate from;
        // Both ends are included, so the start moves back one day less than the count. On
        // 2024-03-10, 最近7天 starts on 03-04, and 近两个月 goes to 01-10 and one day on, to 01-11. 半个月
        // goes back 14 days, which makes 15 with today. A half week matches no branch, leaves the
        // date invalid and is refused below.
        if (word == u"天" || word == u"日")
            from = today.addDays(1 - number);
        else if (word == u"个月")
            from = half ? today.addDays(-14) : today.addMonths(-number).addDays(1);
        else if (word == u"年")
            from = (half ? today.addMonths(-6) : today.addYears(-number)).addDays(1);
        else if (!half)
            from = today.addDays(1 - 7 * qint64(number));
        // Drops a count of zero, a date that was not set and a span beyond roughly ten years:
        // 最近10年 still passes, 最近11年 does not.
        if (number >= 1 && from.isValid() && from.daysTo(today) < 3660)
            return AiPeriod{from, today, match.captured(0)};
    }
    return std::nullopt;
}

// Days: 昨天, 上周五, 这个月28号, 3月1号到3月10号; 上周末 is its Saturday and Sunday.
std::optional<AiPeriod> dayPeriod(const QString& text, const QList<AiDayMatch>& days) {
    if (!days.isEmpty()) {
        const AiDayMatch& first = days.first();
        QString words = text.mid(first.span.start, first.span.length);
        if (days.size() > 1) {
            const AiDayMatch& second = days.at(1);
            static const QStringList joins{QStringLiteral("到"), QStringLiteral("至"),  QStringLiteral("~"),
                                           QStringLiteral("～"), QStringLiteral("-"),   QStringLiteral("—"),
                                           QStringLiteral("－"), QStringLiteral("到底")};
            // Day spans are positions in this same text, so the characters between two of them can
            // be cut out directly.
            const QString between =
                text.mid(first.span.end(), second.span.start - first.span.end()).trimmed();
            // Only a bare joining mark makes a range. In 昨天和今天 the 和 is none, so the first day
            // alone is the period. The smaller date becomes the start, which keeps from <= to when
            // the days are told in reverse.
            if (joins.contains(between)) {
                const QString range = text.mid(first.span.start, second.span.end() - first.span.start);
                return AiPeriod{std::min(first.date, second.date), std::max(first.date, second.date), range};
            }
        }
        if (words.endsWith(QStringLiteral("周末"))) return AiPeriod{first.date, first.date.addDays(1), words};
        return AiPeriod{first.date, first.date, words};
    }
    return std::nullopt;
}

// 2024年3月.
std::optional<AiPeriod> yearMonthPeriod(const QString& text, QDate) {
    static const QRegularExpression yearMonth(QStringLiteral("([0-9]{4})年([0-9]{1,2})月"));
    if (const auto match = yearMonth.match(text); match.hasMatch()) {
        const QDate first(match.captured(1).toInt(), match.captured(2).toInt(), 1);
        // An impossible month such as 13 makes an invalid date and leaves the text to the readers
        // after this one.
        if (first.isValid()) return AiPeriod{first, monthEnd(first), match.captured(0)};
    }
    return std::nullopt;
}

// Weeks start on Monday; 上周 is Monday to Sunday of the week before, 本周 Monday to today. A
// week word before a weekday (上周五) names a day.
std::optional<AiPeriod> weekPeriod(const QString& text, QDate today) {
    // Qt numbers Monday 1 and Sunday 7, so the step back runs from 0 to 6 days and a Sunday still
    // belongs to the week that began six days before.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    static const QRegularExpression weeks(QStringLiteral(
        "(上上(?:个|一)?(?:周|星期|礼拜)|上(?:个|一)?(?:周|星期|礼拜)|(?:这|本)(?:个|一)?(?:周|星期|礼拜))"
        "(?![一二三四五六七日天末])"));
    if (const auto match = weeks.match(text); match.hasMatch()) {
        const QString word = match.captured(1);
        // 上上 has to be tested before 上, which it also starts with. On Wednesday 2024-03-13 the
        // Monday is 03-11: 上上周 is 02-26 to 03-03 and 上周 is 03-04 to 03-10.
        if (word.startsWith(QStringLiteral("上上")))
            return AiPeriod{monday.addDays(-14), monday.addDays(-8), word};
        if (word.startsWith(u'上')) return AiPeriod{monday.addDays(-7), monday.addDays(-1), word};
        return AiPeriod{monday, today, word};
    }
    return std::nullopt;
}

// 上个月, 本月, 去年, 今年 ….
std::optional<AiPeriod> wordPeriod(const QString& text, QDate today) {
    // Counting from the first of the month avoids clipped month lengths; the end of an earlier
    // month is the day before the first of the next.
    const QDate monthFirst(today.year(), today.month(), 1);
    struct Word {
        const char16_t* text;
        QDate from;
        QDate to;
    };
    // Longer words first: 上上个月 before 上个月, 上个月 before 本月.
    const Word words[] = {
        {u"上上个月", monthFirst.addMonths(-2), monthFirst.addMonths(-1).addDays(-1)},
        {u"上个月", monthFirst.addMonths(-1), monthFirst.addDays(-1)},
        {u"上一个月", monthFirst.addMonths(-1), monthFirst.addDays(-1)},
        {u"上月", monthFirst.addMonths(-1), monthFirst.addDays(-1)},
        {u"这个月", monthFirst, today},
        {u"本月", monthFirst, today},
        {u"这月", monthFirst, today},
        {u"当月", monthFirst, today},
        {u"去年", QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)},
        {u"前年", QDate(today.year() - 2, 1, 1), QDate(today.year() - 2, 12, 31)},
        {u"今年", QDate(today.year(), 1, 1), today},
        {u"本年", QDate(today.year(), 1, 1), today},
    };
    // The order of the table decides, not the order in the text: with both 本月 and 去年 in a message,
    // 本月 wins.
    for (const Word& word : words) {
        const QString name = QString::fromUtf16(word.text);
        if (text.contains(name)) return AiPeriod{word.from, word.to, name};
    }
    return std::nullopt;
}

// 2024年 alone; N月 of this year, or last year when it lies ahead.
std::optional<AiPeriod> yearOrMonthPeriod(const QString& text, QDate today) {
    // The lookbehind refuses the tail of a longer number, and the lookahead refuses a year that is
    // followed by a month.
    static const QRegularExpression year(
        QStringLiteral("(?<![0-9])([0-9]{4})年(?!\\s*[0-9一二三四五六七八九十]+月)"));
    if (const auto match = year.match(text); match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (number >= 1900 && number <= 9999)
            return AiPeriod{QDate(number, 1, 1), QDate(number, 12, 31), match.captured(0)};
    }
    static const QRegularExpression month(
        QStringLiteral("(?<![0-9])([0-9]{1,2}|[一二三四五六七八九十]{1,3})月份?"));
    if (const auto match = month.match(text); match.hasMatch()) {
        const int number = smallNumber(match.captured(1)).value_or(0);
        if (number >= 1 && number <= 12) {
            // Only the first day is compared with today, so the current month stays in this year
            // and runs to its last day. On 2024-03-10, 3月 is March 2024 while 5月 would start ahead
            // and becomes May 2023.
            QDate first(today.year(), number, 1);
            if (first > today) first = first.addYears(-1);
            return AiPeriod{first, monthEnd(first), match.captured(0)};
        }
    }
    return std::nullopt;
}

// The period of a text as a reading has it, with its day words.
std::optional<AiPeriod> periodOf(const QString& text, const QList<AiDayMatch>& days, QDate today) {
    // The kind of period decides, not its place in the text: with 昨天 and 最近7天 both present, the
    // seven days are taken.
    if (std::optional<AiPeriod> period = recentPeriod(text, today)) return period;
    if (std::optional<AiPeriod> period = dayPeriod(text, days)) return period;
    // yearMonthPeriod takes a date it ignores so that the four share one signature and fit in one
    // list. It must come before yearOrMonthPeriod, which in 2024年3月 would pass over the year and
    // read a bare 3月.
    for (const auto read : {yearMonthPeriod, weekPeriod, wordPeriod, yearOrMonthPeriod})
        if (std::optional<AiPeriod> period = read(text, today)) return period;
    return std::nullopt;
}

}  // namespace

std::optional<AiPeriod> aiFindPeriod(const QString& whole, QDate today) {
    const AiReading reading = aiReadMessage(whole, today);
    return periodOf(reading.text, reading.namedDays(), today);
}

std::optional<AiQuestion> aiReadQuestion(const QString& text, const AiBookingContext& context) {
    return aiReadQuestion(aiReadMessage(text, context.today), context);
}

std::optional<AiQuestion> aiReadQuestion(const AiReading& reading, const AiBookingContext& context) {
    const QString& text = reading.text;
    // Must be the day the reading was made with: its day words are already dates counted from that
    // day, while week, month and year words are resolved here.
    const QDate today = context.today;
    const bool byMonth = containsAny(text, {u"每月", u"每个月", u"各月", u"各个月", u"按月", u"逐月"});
    const bool byDay =
        containsAny(text, {u"每天", u"每日", u"每一天", u"按天", u"按日", u"逐日", u"趋势", u"走势"});
    // 钱主要花哪了, 上个月每类各花了多少, 花在哪些地方: the categories.
    const bool byCategory =
        containsAny(text, {u"占比", u"比例", u"各类", u"分类", u"各项", u"每类", u"每一类", u"每种", u"哪类",
                           u"哪些类", u"花哪", u"花在哪", u"花到哪", u"花在了哪", u"花去哪", u"用在哪"});
    // The 几 and 多 of an amount or a count (花了五十几, 一百多, 几个) or of a day word (前几天, 几天前)
    // ask nothing.
    QList<AiSpan> amountSpans = reading.numbers.counted;
    for (const AiAmountMatch& amount : reading.numbers.amounts) amountSpans.append(amount.span);
    const QString asking = aiMasked(reading.masked, amountSpans);
    // The month, day and category words were looked for in the whole text and are enough by
    // themselves. The rest are looked for in the blanked text, where 几 inside a sum no longer
    // counts.
    const bool asks =
        byMonth || byDay || byCategory ||
        containsAny(asking, {u"多少", u"几", u"占比", u"比例", u"明细", u"哪些", u"最大", u"最多", u"最贵",
                             u"统计", u"列出", u"清单", u"？", u"?", u"分类", u"各类"});
    if (!asks) return std::nullopt;
    const std::optional<AiPeriod> period = periodOf(text, reading.namedDays(), today);
    const bool measured =
        containsAny(text, {u"支出", u"花了", u"花", u"收入", u"结余", u"赚", u"消费", u"开销"});
    // A question mark alone is not enough: 你是谁？ passes the test above but names neither a period
    // nor a measure, so it is no question about the records.
    if (!period && !measured) return std::nullopt;
    AiQuestion question;
    // Without a named period, a question by month gets the year so far, since the current month
    // alone would give one row. Asked on 2024-03-10, 每月花了多少 covers 01-01 to 03-10 and 花了多少 covers
    // 03-01 to 03-10.
    if (period) {
        question.from = period->from;
        question.to = period->to;
        question.periodText = period->text;
    } else if (byMonth) {
        question.from = QDate(today.year(), 1, 1);
        question.to = today;
        question.periodText = QStringLiteral("今年");
    } else {
        question.from = QDate(today.year(), today.month(), 1);
        question.to = today;
        question.periodText = QStringLiteral("本月");
    }
    // Balance is tested first because such a question may also mention 收入. With none of these
    // words the measure stays expense.
    if (containsAny(text, {u"结余", u"剩", u"净"}))
        question.measure = AiMeasure::balance;
    else if (containsAny(text, {u"收入", u"赚", u"进账"}))
        question.measure = AiMeasure::income;
    // The first shape that fits wins, so 哪类花得最多 is answered by category although 最多 alone would
    // ask for the largest records. With no match the shape stays total.
    if (byCategory)
        question.shape = AiAnswerShape::byCategory;
    else if (byMonth)
        question.shape = AiAnswerShape::perMonth;
    else if (byDay)
        question.shape = AiAnswerShape::perDay;
    else if (containsAny(text, {u"最大", u"最多", u"最贵", u"前十", u"排行"}))
        question.shape = AiAnswerShape::largest;
    else if (containsAny(text, {u"明细", u"哪些", u"列出", u"清单", u"记录"}))
        question.shape = AiAnswerShape::list;
    // The words of the question less its period, so 上个月 is never read as a category word.
    QString words = text;
    if (period) words.replace(period->text, QStringLiteral(" "));
    const bool isExpense = question.measure != AiMeasure::income;
    // A balance takes in both directions, while a category is chosen for one, so it is left unset
    // there.
    if (question.measure != AiMeasure::balance)
        question.category = aiChooseCategory(words, isExpense, context);
    return question;
}
