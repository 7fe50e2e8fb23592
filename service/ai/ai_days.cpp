#include "service/ai/ai_days.h"

#include "service/ai/ai_amounts.h"

#include <QRegularExpression>

namespace {

const QString kNumber = QStringLiteral("([0-9]{1,4}|[零〇一二两三四五六七八九十]{1,3})");
// After a month (5月1号车险, 11月30日游戏) 号 and 日 always end a day.
const QString kMonthDayMark = QStringLiteral("[号日]");
// 号 and 日 after a bare number that name no day: 3号线, 2号楼, 8号床, 5日元, 3日游 (but 8号口红,
// 8号车险 and 8号游戏 are days before an item).
const QString kDayMark = QStringLiteral(
    "(?:号(?!线|楼|门|床|房|位|窗|口(?!红)|店|馆|院|机|柜|厅|桌|码|球|车(?!险|费)|包)|日(?!元|币|游(?!戏)))");

// A number written in figures or as a small Chinese numeral.
std::optional<int> numberValue(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) return value;
    const std::optional<qint64> chinese = aiChineseNumber(text);
    if (!chinese || *chinese > 100000) return std::nullopt;
    return int(*chinese);
}

// Candidates of day words before the outermost are kept.
struct Candidate {
    QDate date;
    AiSpan span;
    // The words name a month and a day of the calendar's ranges, yet no such day (2月30号).
    bool missing = false;
};

// A candidate for a month and day: one that does not exist is kept as missing when both lie in the
// calendar's ranges (2月30号, 4月31号), so it is told apart from words that name no day (32号).
Candidate dayOf(QDate date, int month, int day, AiSpan span) {
    return {date, span, !date.isValid() && month >= 1 && month <= 12 && day >= 1 && day <= 31};
}

AiSpan spanOf(const QRegularExpressionMatch& match) {
    return {match.capturedStart(0), match.capturedLength(0)};
}

// The matches in order with none overlapping: the earliest wins, the longer one at one place; a
// match that overlaps one taken is part of it (the 5日 of 3月5日, the 下午 of 下午3点).
template <typename Match>
QList<Match> outermost(QList<Match> found) {
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        return a.span.start != b.span.start ? a.span.start < b.span.start : a.span.length > b.span.length;
    });
    QList<Match> kept;
    qsizetype taken = 0;
    for (const Match& match : found) {
        if (match.span.start < taken) continue;
        taken = match.span.end();
        kept.append(match);
    }
    return kept;
}

// A date from a month and day of the year before `today`'s when it would lie after today.
QDate notAfter(QDate today, int month, int day) {
    QDate date(today.year(), month, day);
    if (date.isValid() && date > today) date = QDate(today.year() - 1, month, day);
    return date;
}

bool isNightWord(const QString& word) {
    return word == u"晚上" || word == u"夜里" || word == u"夜间" || word == u"深夜" || word == u"半夜" ||
           word == u"凌晨" || word.endsWith(u'晚');
}

// The hour of "N点" after a period word; -1 for none.
int hourOf(const QString& word, int hour) {
    if (hour < 0 || hour > 24) return -1;
    if (hour == 24) return 0;
    // Twelve at night is the start of the day named, twelve at noon is noon.
    if (hour == 12) return isNightWord(word) ? 0 : 12;
    if (word == u"凌晨" || word == u"半夜") return hour;
    if ((word == u"夜里" || word == u"夜间" || word == u"深夜") && hour <= 5) return hour;
    if (word == u"中午" && hour <= 5) return hour + 12;
    if ((word == u"下午" || word == u"傍晚" || isNightWord(word)) && hour >= 1 && hour <= 11)
        return hour + 12;
    return hour;
}

QTime periodDefault(const QString& word) {
    if (word == u"中午") return QTime(12, 0);
    if (word == u"下午") return QTime(15, 0);
    if (word == u"傍晚") return QTime(18, 0);
    if (word == u"凌晨" || word == u"半夜") return QTime(0, 0);
    if (word == u"夜里" || word == u"夜间" || word == u"深夜") return QTime(23, 0);
    if (word == u"晚上" || word.endsWith(u'晚')) return QTime(19, 0);
    return QTime(8, 0);
}

}  // namespace

namespace {

// 2024-03-05, 2024/3/5, 2024.3.5 and 2024年3月5日.
void addFullDays(const QString& text, QDate, QList<Candidate>& candidates) {
    static const QRegularExpression full(QStringLiteral(
        "(?<![0-9])([0-9]{4})[-/.／－年]([0-9]{1,2})[-/.／－月]([0-9]{1,2})(?![0-9])(?:[日号])?"));
    for (auto it = full.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int month = match.captured(2).toInt();
        const int day = match.captured(3).toInt();
        candidates.append(dayOf(QDate(match.captured(1).toInt(), month, day), month, day, spanOf(match)));
    }
}

// 去年3月5号, 今年5月1号, 前年12月3号: a year word with a month and day.
void addYearWordDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression yearWord(QStringLiteral("(大前年|前年|去年|今年|明年|后年)的?\\s*") +
                                             kNumber + QStringLiteral("\\s*月\\s*") + kNumber +
                                             QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = yearWord.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(1);
        const int offset = word == u"大前年" ? -3
                           : word == u"前年" ? -2
                           : word == u"去年" ? -1
                           : word == u"明年" ? 1
                           : word == u"后年" ? 2
                                             : 0;
        const int month = numberValue(match.captured(2)).value_or(0);
        const int day = numberValue(match.captured(3)).value_or(0);
        candidates.append(dayOf(QDate(today.year() + offset, month, day), month, day, spanOf(match)));
    }
}

// 上个月15号, 上月31号, 下个月5号.
void addOtherMonthDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression otherMonth(QStringLiteral("([上下])个?月的?\\s*") + kNumber +
                                               QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = otherMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate month = today.addMonths(match.captured(1) == u"上" ? -1 : 1);
        const int day = numberValue(match.captured(2)).value_or(0);
        candidates.append(dayOf(QDate(month.year(), month.month(), day), month.month(), day, spanOf(match)));
    }
}

// 这个月28号 is this month's 28th even after today (a day ahead); a day this month does not have
// lies ahead too, so it reads as the first of the next month.
void addThisMonthDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression thisMonth(QStringLiteral("(?:这个?|本|当)月的?\\s*") + kNumber +
                                              QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = thisMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int day = numberValue(match.captured(1)).value_or(0);
        QDate date(today.year(), today.month(), day);
        if (!date.isValid() && day > today.daysInMonth() && day <= 31)
            date = QDate(today.year(), today.month(), 1).addMonths(1);
        candidates.append({date, spanOf(match)});
    }
}

// 3月5号, 3月5日: a later day of this month is ahead; a later month is last year's.
void addMonthDayDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression monthDay(kNumber + QStringLiteral("\\s*月\\s*") + kNumber +
                                             QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = monthDay.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int month = numberValue(match.captured(1)).value_or(0);
        const int day = numberValue(match.captured(2)).value_or(0);
        // A later day of this month is ahead; a later month is last year's.
        candidates.append(
            dayOf(month == today.month() ? QDate(today.year(), month, day) : notAfter(today, month, day),
                  month, day, spanOf(match)));
    }
}

// 15号 alone: this month, or last month when it lies after today.
void addDayOnlyDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression dayOnly(kNumber + QStringLiteral("\\s*") + kDayMark);
    for (auto it = dayOnly.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int day = numberValue(match.captured(1)).value_or(0);
        QDate month = today;
        if (QDate(today.year(), today.month(), day) > today) month = today.addMonths(-1);
        candidates.append(dayOf(QDate(month.year(), month.month(), day), month.month(), day, spanOf(match)));
    }
}

// 今天, 昨天, 前天, 大前天, 明天, 后天 and the words people use for them (昨儿, 前儿个, 今晚 …).
void addRelativeDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression relative(QStringLiteral(
        "大前天|大前儿个?|前天|前儿个?|昨天|昨日|昨儿个?|今天|今日|今儿个?|大后天|后天|后儿个?|明天|明日|"
        "明儿个?|今晚|今早|昨晚|昨早|前晚|明晚|明早"));
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(0);
        int offset = 0;
        if (word.startsWith(QStringLiteral("大前")))
            offset = -3;
        else if (word.startsWith(u'前'))
            offset = -2;
        else if (word.startsWith(u'昨'))
            offset = -1;
        else if (word.startsWith(QStringLiteral("大后")))
            offset = 3;
        else if (word.startsWith(u'后'))
            offset = 2;
        else if (word.startsWith(u'明'))
            offset = 1;
        candidates.append({today.addDays(offset), spanOf(match)});
    }
}

// 周末 is its Saturday: 上周末 last week's, 周末 alone the latest not after today.
void addWeekdayDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression weekday(
        QStringLiteral("(上个?|下个?|这个?|本)?(?:周|星期|礼拜)([一二三四五六日天末])"));
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2);
        const int dayOfWeek = (name == u"日" || name == u"天") ? 7
                              : name == u"末"                  ? 6
                                                               : aiChineseDigit(name.at(0));
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        const QString week = match.captured(1);
        QDate date;
        if (week.startsWith(u'上'))
            date = monday.addDays(-7 + dayOfWeek - 1);
        else if (week.startsWith(u'下'))
            date = monday.addDays(7 + dayOfWeek - 1);
        else if (!week.isEmpty())
            date = monday.addDays(dayOfWeek - 1);
        else
            date = today.addDays(-((today.dayOfWeek() - dayOfWeek + 7) % 7));
        candidates.append({date, spanOf(match)});
    }
}

// Every day word of the text, outermost first, those that name no day included.
QList<Candidate> dayCandidates(const QString& whole, QDate today) {
    const QString text = aiBounded(whole);
    QList<Candidate> candidates;
    addFullDays(text, today, candidates);
    addYearWordDays(text, today, candidates);
    addOtherMonthDays(text, today, candidates);
    addThisMonthDays(text, today, candidates);
    addMonthDayDays(text, today, candidates);
    addDayOnlyDays(text, today, candidates);
    addRelativeDays(text, today, candidates);
    addWeekdayDays(text, today, candidates);
    // Even a longer word that names no valid day keeps the 5日 of 2月30日 from standing alone.
    return outermost(candidates);
}

}  // namespace

QList<AiDayMatch> aiFindDays(const QString& text, QDate today) {
    QList<AiDayMatch> days;
    for (const Candidate& candidate : dayCandidates(text, today))
        if (candidate.date.isValid()) days.append({candidate.date, candidate.span});
    return days;
}

QList<AiSpan> aiFindMissingDays(const QString& text, QDate today) {
    QList<AiSpan> missing;
    for (const Candidate& candidate : dayCandidates(text, today))
        if (candidate.missing) missing.append(candidate.span);
    return missing;
}

std::optional<AiDayMatch> aiFindDay(const QString& text, QDate today) {
    const QList<AiDayMatch> days = aiFindDays(text, today);
    if (days.isEmpty()) return std::nullopt;
    return days.first();
}

QList<AiTimeMatch> aiFindTimes(const QString& whole) {
    const QString text = aiBounded(whole);
    static const QString periods = QStringLiteral(
        "早上|早晨|清晨|上午|中午|下午|傍晚|晚上|夜里|夜间|深夜|半夜|凌晨|今晚|昨晚|前晚|明晚|今早|昨早|"
        "明早");
    static const QRegularExpression clock(
        QStringLiteral("(?:(") + periods +
        QStringLiteral(")\\s*)?(?<![0-9])([01]?[0-9]|2[0-3])[:：]([0-5][0-9])(?![0-9])"));
    static const QRegularExpression spoken(
        QStringLiteral("(?:(") + periods +
        QStringLiteral(
            ")\\s*)?(?<![0-9.])([0-9]{1,2}|[零一二两三四五六七八九十]{1,3})\\s*点钟?"
            "(?:(半)|(一刻)|(三刻)|(?<![0-9])([0-5]?[0-9](?![0-9])|[零一二三四五六七八九十]{1,3})分?)?"));
    static const QRegularExpression period(periods);
    QList<AiTimeMatch> found;
    for (auto it = clock.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // 下午3:15 is 15:15; 15:15 stays.
        found.append({QTime(hourOf(match.captured(1), match.captured(2).toInt()), match.captured(3).toInt()),
                      spanOf(match)});
    }
    for (auto it = spoken.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(1);
        const QString hourText = match.captured(2);
        const bool hasMinutes = match.capturedLength(3) + match.capturedLength(4) + match.capturedLength(5) +
                                    match.capturedLength(6) >
                                0;
        // 一点 alone is mostly "a little" (便宜一点), not one o'clock.
        if (word.isEmpty() && !hasMinutes && hourText == u"一" && !match.captured(0).endsWith(u'钟'))
            continue;
        const int hour = hourOf(word, numberValue(hourText).value_or(-1));
        int minute = 0;
        if (match.capturedLength(3))
            minute = 30;
        else if (match.capturedLength(4))
            minute = 15;
        else if (match.capturedLength(5))
            minute = 45;
        else if (match.capturedLength(6))
            minute = numberValue(match.captured(6)).value_or(-1);
        const QTime time(hour, minute);
        if (time.isValid()) found.append({time, spanOf(match)});
    }
    for (auto it = period.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        found.append({periodDefault(match.captured(0)), spanOf(match), true});
    }
    const QList<AiTimeMatch> times = outermost(found);
    return times;
}

std::optional<AiTimeMatch> aiFindTime(const QString& text) {
    const QList<AiTimeMatch> times = aiFindTimes(text);
    for (const AiTimeMatch& time : times)
        if (!time.periodOnly) return time;
    if (times.isEmpty()) return std::nullopt;
    return times.first();
}
