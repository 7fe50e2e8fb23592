#include "service/ai/ai_days.h"

#include "service/ai/ai_amounts.h"
#include "service/ai/ai_lunar.h"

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
    // The words name a stretch of days (上周, 月中, 前几天): `date` is its first day, `last` its last.
    QDate last;
    // The words say what period an item is for (五月房租, 上个月的电费), not when it was paid.
    bool period = false;
};

// A stretch of days from `first` to `last`: one day is a day, a stretch that lies ahead reads as its
// first day (a day ahead), any other asks which day.
Candidate stretchOf(QDate first, QDate last, AiSpan span, QDate today) {
    if (first == last) return {first, span};
    if (first > today) return {first, span};
    return {first, span, false, last};
}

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

// A candidate for a month and day said without a year: a later day of this month is ahead; a later
// month is last year's.
Candidate monthDayOf(QDate today, int month, int day, AiSpan span) {
    return dayOf(month == today.month() ? QDate(today.year(), month, day) : notAfter(today, month, day),
                 month, day, span);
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
        candidates.append(monthDayOf(today, month, day, spanOf(match)));
    }
}

// 15号 alone: this month, or last month when it lies after today.
void addDayOnlyDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    // 中山路22号, 幸福里3号: a number after a street's name is its house.
    static const QRegularExpression dayOnly(
        QStringLiteral("(?<![路街巷道弄里村0-9零〇一二两三四五六七八九十])") + kNumber +
        QStringLiteral("\\s*") + kDayMark);
    for (auto it = dayOnly.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int day = numberValue(match.captured(1)).value_or(0);
        QDate month = today;
        if (QDate(today.year(), today.month(), day) > today) month = today.addMonths(-1);
        candidates.append(dayOf(QDate(month.year(), month.month(), day), month.month(), day, spanOf(match)));
    }
}

// 今天, 昨天, 前天, 明天, 后天 and the words people use for them (昨儿, 前儿个, 今晚 …); each 大 before
// 前天 or 后天 is a day further (大前天, 大大前天).
void addRelativeDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression relative(QStringLiteral(
        "(大*)(前|后)(?:天|儿个?)|前晚|昨天|昨日|昨儿个?|昨个儿?|今天|今日|今儿个?|今个儿?|明天|明日|明儿个?|"
        "明个儿?|今晚|今早|昨晚|昨早|明晚|明早"));
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(0);
        int offset = 0;
        if (match.capturedLength(2)) {
            const int further = int(match.capturedLength(1)) + 2;
            offset = match.captured(2) == u"前" ? -further : further;
        } else if (word.startsWith(u'前')) {
            offset = -2;
        } else if (word.startsWith(u'昨')) {
            offset = -1;
        } else if (word.startsWith(u'明')) {
            offset = 1;
        }
        candidates.append({today.addDays(offset), spanOf(match)});
    }
}

// N天前, 两周前, 三个星期前, 一个月前, 两年前 (and 之前 / 以前; 后 / 之后 / 以后 ahead); 几天前,
// 三十多天前, 二十几天前 and 半个月前 ask which day.
void addDaysAgo(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression ago(
        QStringLiteral("(?<![0-9零一二两三四五六七八九十])((?:[0-9]{1,3}|[零一二两三四五六七八九十]{1,3})(?:"
                       "几|多)?|好几|几|半)\\s*"
                       "(?:(天|日)|(周|个?星期|个?礼拜)|个(?:半)?(月)|(年))\\s*(?:之|以)?(前|后)"));
    for (auto it = ago.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString number = match.captured(1);
        const int sign = match.captured(6) == u"前" ? -1 : 1;
        const std::optional<int> n = numberValue(number);
        if (!n || match.captured(0).contains(u'半')) {
            // 几天前, 半个月前, 一个半月前: about then.
            candidates.append(sign > 0 ? Candidate{today.addDays(1), spanOf(match)}
                                       : Candidate{QDate(), spanOf(match), false, today});
            continue;
        }
        QDate date;
        if (match.capturedLength(2))
            date = today.addDays(sign * *n);
        else if (match.capturedLength(3))
            date = today.addDays(sign * 7 * *n);
        else if (match.capturedLength(4))
            date = today.addMonths(sign * *n);
        else
            date = today.addYears(sign * *n);
        candidates.append({date, spanOf(match)});
    }
}

QDate lastOfMonth(QDate day) {
    return QDate(day.year(), day.month(), day.daysInMonth());
}

// The days of a part of a month: 初 its first day, 底 / 末 its last, 上旬, 中旬, 下旬 and 中 a stretch.
Candidate monthPart(QDate month, const QString& part, AiSpan span, QDate today) {
    const QDate first(month.year(), month.month(), 1);
    if (part == u"初") return {first, span};
    if (part == u"底" || part == u"末" || part == u"最后一天") return {lastOfMonth(first), span};
    if (part == u"上旬") return stretchOf(first, first.addDays(9), span, today);
    if (part == u"下旬") return stretchOf(first.addDays(20), lastOfMonth(first), span, today);
    return stretchOf(first.addDays(10), first.addDays(19), span, today);
}

// True when a word of money that belongs to a period (房租, 工资, 话费 …) begins at `at`: a month or a
// week before it says what the item is for (五月房租, 上个月的电费), not when it was paid.
bool periodItemAt(const QString& text, qsizetype at) {
    static const QRegularExpression item(
        QStringLiteral("^\\s*的?\\s*(?:房租|租金|工资|薪水|薪资|奖金|绩效|话费|电费|水费|燃气费|煤气费|水电|"
                       "物业|网费|宽带|会员|"
                       "月供|房贷|车贷|保费|学费|生活费|花呗|信用卡|账单|分红|利息|收益|补贴|公积金|社保|"
                       "养老金|退休金|伙食费)"));
    return item.match(text.mid(at, 16)).hasMatch();
}

int yearOffset(const QString& word) {
    return word == u"大前" ? -3
           : word == u"前" ? -2
           : word == u"去" ? -1
           : word == u"明" ? 1
           : word == u"后" ? 2
                           : 0;
}

// 去年今天, 前年的今天: today's date that many years back.
void addYearAgoToday(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression yearAgo(QStringLiteral("(大前|前|去)年的?(?:今天|今日|这天|这一天)"));
    for (auto it = yearAgo.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        candidates.append({today.addYears(yearOffset(match.captured(1))), spanOf(match)});
    }
}

// A year before a month: 2025年 or 去年 (captures 1 and 2); the month's name (capture 3).
const QString kYearHead = QStringLiteral("(?:([0-9]{4})年|(大前|前|去|今|明|后)年的?)?");
const QString kMonthName = QStringLiteral("([0-9]{1,2}|十[一二]?|[一二三四五六七八九])");

// The first day of the month a match of kYearHead and kMonthName names: of the year named, else this
// year's, or last year's when it lies ahead.
std::optional<QDate> monthOf(const QRegularExpressionMatch& match, QDate today) {
    const int month = numberValue(match.captured(3)).value_or(0);
    if (month < 1 || month > 12) return std::nullopt;
    int year = month > today.month() ? today.year() - 1 : today.year();
    if (match.capturedLength(1)) year = match.captured(1).toInt();
    if (match.capturedLength(2)) year = today.year() + yearOffset(match.captured(2));
    return QDate(year, month, 1);
}

// The parts of a month: 月初, 上个月底, 这个月末, 5月中旬, 月中 (not 月中午). Also the months alone
// (上个月, 5月份, 这个月) and the weeks alone (上周, 这周, 上上个星期): a stretch of days. 初 with a
// day after it (本月初三, 上个月初十) is that day of the month; after a lunar month's name (腊月初八)
// it is no part of this month at all.
void addMonthParts(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression relativeMonth(
        QStringLiteral("(?:(上+)个?|(下+)个?|这个?|本|当)?(?<![正腊冬闰零一二两三四五六七八九十])月的?"
                       "(初(?:[一二三四五六七八九](?!十)|十)?|上旬|中旬|下旬|底|末|最后一天|中(?!午))"));
    for (auto it = relativeMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int months = -int(match.capturedLength(1)) + int(match.capturedLength(2));
        const QString part = match.captured(3);
        const QDate month = today.addMonths(months);
        if (part.size() > 1 && part.startsWith(u'初')) {
            const int day = numberValue(part.mid(1)).value_or(0);
            candidates.append({QDate(month.year(), month.month(), day), spanOf(match)});
            continue;
        }
        candidates.append(monthPart(month, part, spanOf(match), today));
    }
    // 上旬, 中旬, 下旬 alone: this month's.
    static const QRegularExpression tenDays(QStringLiteral("(?<![月的])[上中下]旬"));
    for (auto it = tenDays.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        candidates.append(monthPart(today, match.captured(0), spanOf(match), today));
    }
    static const QRegularExpression namedMonth(
        QStringLiteral("(?<![0-9零一二两三四五六七八九十])") + kYearHead + kMonthName +
        QStringLiteral("月份?的?(初|上旬|中旬|下旬|底|末|最后一天|中(?!午))"));
    for (auto it = namedMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const std::optional<QDate> month = monthOf(match, today);
        if (!month) continue;
        candidates.append(monthPart(*month, match.captured(4), spanOf(match), today));
    }
}

// A month or a week alone: 上个月, 这个月, 5月份, 上周, 本周, 上上个礼拜 (not 上周五, 3个月).
void addMonthsAndWeeks(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression relative(
        QStringLiteral("(?:(上+)个?|(下+)个?|这个?|本|当)(?:(月)|(周|星期|礼拜))(?![一二三四五六日天末初底份]"
                       "|[上中下]旬|中(?!午))"));
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int shift = -int(match.capturedLength(1)) + int(match.capturedLength(2));
        const bool period = periodItemAt(text, match.capturedEnd(0));
        Candidate c;
        if (match.capturedLength(3)) {
            const QDate first = QDate(today.year(), today.month(), 1).addMonths(shift);
            c = stretchOf(first, std::min(lastOfMonth(first), shift == 0 ? today : lastOfMonth(first)),
                          spanOf(match), today);
        } else {
            const QDate first = monday.addDays(7 * shift);
            c = stretchOf(first, std::min(first.addDays(6), shift == 0 ? today : first.addDays(6)),
                          spanOf(match), today);
        }
        // The month or week of today, or one before, before a word of money that belongs to a period.
        if (period && shift <= 0) c = {QDate(), spanOf(match), false, QDate(), true};
        candidates.append(c);
    }
    static const QRegularExpression named(
        QStringLiteral("(?<![0-9零一二两三四五六七八九十个])") + kYearHead + kMonthName +
        QStringLiteral("月份?(?![0-9零一二两三四五六七八九十号日初中底末旬])"));
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const std::optional<QDate> first = monthOf(match, today);
        if (!first) continue;
        Candidate c = stretchOf(*first, std::min(lastOfMonth(*first), today), spanOf(match), today);
        if (periodItemAt(text, match.capturedEnd(0)) && *first <= today)
            c = {QDate(), spanOf(match), false, QDate(), true};
        candidates.append(c);
    }
    // A year alone: 去年, 今年 (not 去年3月5号).
    static const QRegularExpression year(
        QStringLiteral("(大前|前|去|今|明|后)年(?![0-9零一二两三四五六七八九十初中底末])"));
    for (auto it = year.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate first(today.year() + yearOffset(match.captured(1)), 1, 1);
        Candidate c = stretchOf(first, std::min(QDate(first.year(), 12, 31), today), spanOf(match), today);
        if (periodItemAt(text, match.capturedEnd(0)) && first <= today)
            c = {QDate(), spanOf(match), false, QDate(), true};
        candidates.append(c);
    }
}

// The parts of a year (年初, 去年年底, 去年底, 年中): a stretch of days, asked about.
void addYearParts(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression yearPart(
        QStringLiteral("(?:(大前|前|去|今|明|后)年的?年?|年)(初|中|底|末)"));
    for (auto it = yearPart.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int year = today.year() + yearOffset(match.captured(1));
        const QString part = match.captured(2);
        const QDate first = part == u"初"   ? QDate(year, 1, 1)
                            : part == u"中" ? QDate(year, 6, 1)
                                            : QDate(year, 12, 1);
        const QDate last = part == u"初"   ? QDate(year, 1, 31)
                           : part == u"中" ? QDate(year, 7, 31)
                                           : QDate(year, 12, 31);
        candidates.append(stretchOf(first, last, spanOf(match), today));
    }
}

// The day of a lunar month as said: 初五 5, 十五 15, 廿三 23, 二十三 23, 卅 and 三十 30.
int lunarDayOf(const QString& words) {
    if (words == u"卅") return 30;
    if (words.startsWith(u'初')) return words == u"初十" ? 10 : aiChineseDigit(words.at(1));
    if (words.startsWith(u'廿')) return 20 + (words.size() > 1 ? aiChineseDigit(words.at(1)) : 0);
    return int(aiChineseNumber(words).value_or(0));
}

// The month of the lunar calendar as named: 正月 1, 冬月 11, 腊月 12, 八月 8.
int lunarMonthOf(const QString& words) {
    if (words == u"正") return 1;
    if (words == u"冬") return 11;
    if (words == u"腊") return 12;
    return int(aiChineseNumber(words).value_or(0));
}

// Days of the lunar calendar (腊月二十三, 正月初五, 农历八月十五, 大年初一, 大年三十): the day they fall on,
// the latest not after today. A lunar day without its month (初三 at the head of what is said, 农历十五)
// and a month with a day in numerals but no 号 (三月二十三, which may be either calendar's) name no day
// the reader can tell, so the day is asked. 3月5 and 3/5 in figures are the 5th of March.
void addLunarDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QString lunarDay = QStringLiteral(
        "(初(?:[一二三四五六七八九](?!十)|十)|廿[一二三四五六七八九]?|卅|二十[一二三四五六七八九]?|三十|"
        "十[一二三四五六七八九]?|[一二三四五六七八九])");
    static const QRegularExpression lunar(
        QStringLiteral("(农历|阴历|旧历)?(?:(正|腊|冬|(闰)?(?:十[一二]?|[一二三四五六七八九]))月)") +
        lunarDay + QStringLiteral("(?![号日一二三四五六七八九十块元毛角])|(?:农历|阴历|旧历)") + lunarDay +
        QStringLiteral(
            "|大年(初[一二三四五六七八九十]|三十)|(?:^|(?<=[\\s，,。；;！!？?、]))初(?:[一二三四五六"
            "七八九](?!十)|十)(?![一二三四五六七八九十中级班学生年])"));
    static const QRegularExpression monthWords(
        QStringLiteral("(正|腊|冬|闰?(?:十[一二]?|[一二三四五六七八九]))月"));
    for (auto it = lunar.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString whole = match.captured(0);
        std::optional<QDate> day;
        if (whole.startsWith(QStringLiteral("大年"))) {
            day = match.captured(6) == u"三十"
                      ? aiLatestLunarYearEnd(today)
                      : aiLatestLunarDay(today, 1, false, lunarDayOf(match.captured(6)));
        } else if (match.capturedLength(2)) {
            // A lunar month by its own name (正月, 腊月, 冬月), or any month after 农历.
            const QString month = monthWords.match(whole).captured(1);
            const bool leap = month.startsWith(u'闰');
            // A leap month is the lunar calendar's too.
            const bool named = month == u"正" || month == u"腊" || month == u"冬" || leap;
            const int number = lunarMonthOf(leap ? month.mid(1) : month);
            const int date = lunarDayOf(match.captured(4));
            // 腊月三十 is New Year's Eve, whether 腊月 has 30 days that year or 29.
            if ((named || match.capturedLength(1)) && number == 12 && !leap && date == 30)
                day = aiLatestLunarYearEnd(today);
            else if (named || match.capturedLength(1))
                day = aiLatestLunarDay(today, number, leap, date);
        }
        candidates.append(day ? Candidate{*day, spanOf(match)}
                              : Candidate{QDate(), spanOf(match), false, today});
    }
    static const QRegularExpression figures(
        QStringLiteral("(?<![0-9.])([0-9]{1,2})月([0-9]{1,2})(?![0-9.号日块元毛角%％kKwW])|"
                       "(?<![0-9./])([0-9]{1,2})/([0-9]{1,2})(?![0-9./%％斤两个份杯瓶])"));
    for (auto it = figures.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // 3月5 and 3/5 alike.
        const bool slash = match.capturedLength(3) > 0;
        const int month = match.captured(slash ? 3 : 1).toInt();
        const int day = match.captured(slash ? 4 : 2).toInt();
        if (month < 1 || month > 12 || day < 1 || day > 31) continue;
        candidates.append(monthDayOf(today, month, day, spanOf(match)));
    }
}

// Words of a time before today that name no one day (前几天, 前阵子, 上次, 国庆, 十一假期 …): asked about.
void addVagueDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression vague(QStringLiteral(
        "前几天|前两天|前些天|前些日子|前阵子|前一阵|前段时间|这几天|那几天|那天|上次|上回|那会儿|最近|"
        "元旦|春节|过年|除夕|小年|腊八节?|元宵节?|清明节?|端午节?|七夕|中秋节?|(?:十一)?国庆(?:节|假期)?|"
        "圣诞节?|情人节|"
        "(?:五一)?劳动节|(?:三八)?妇女节|(?:六一)?儿童节|母亲节|父亲节|教师节|双十一|"
        "双11|双十二|双12|(?:十一|五一)(?=假|长假|期间|黄金周|节|劳动节)"));
    for (auto it = vague.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        candidates.append({QDate(), spanOf(match), false, today});
    }
}

// 周末 is its Saturday: 上周末 last week's, 周末 alone the latest not after today.
void addWeekdayDays(const QString& text, QDate today, QList<Candidate>& candidates) {
    static const QRegularExpression weekday(
        QStringLiteral("(上+个?|下+个?|这个?|本)?(?:周|星期|礼拜)([一二三四五六日天末])"));
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2);
        const int dayOfWeek = (name == u"日" || name == u"天") ? 7
                              : name == u"末"                  ? 6
                                                               : aiChineseDigit(name.at(0));
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        const QString week = match.captured(1);
        QDate date;
        // 上上周五 is two weeks back, 下下周一 two ahead.
        const int weeks = int(week.count(u'下')) - int(week.count(u'上'));
        if (!week.isEmpty())
            date = monday.addDays(7 * weeks + dayOfWeek - 1);
        else
            date = today.addDays(-((today.dayOfWeek() - dayOfWeek + 7) % 7));
        candidates.append({date, spanOf(match)});
    }
}

// Every day word of the text, outermost first, those that name no day included.
QList<Candidate> dayCandidates(const QString& text, QDate today) {
    QList<Candidate> candidates;
    addFullDays(text, today, candidates);
    addYearWordDays(text, today, candidates);
    addOtherMonthDays(text, today, candidates);
    addThisMonthDays(text, today, candidates);
    addMonthDayDays(text, today, candidates);
    addDayOnlyDays(text, today, candidates);
    addRelativeDays(text, today, candidates);
    addYearAgoToday(text, today, candidates);
    addWeekdayDays(text, today, candidates);
    addDaysAgo(text, today, candidates);
    addMonthParts(text, today, candidates);
    addMonthsAndWeeks(text, today, candidates);
    addYearParts(text, today, candidates);
    addVagueDays(text, today, candidates);
    addLunarDays(text, today, candidates);
    // Even a longer word that names no valid day keeps the 5日 of 2月30日 from standing alone.
    return outermost(candidates);
}

}  // namespace

QList<AiDayMatch> aiFindDays(const QString& text, QDate today) {
    QList<AiDayMatch> days;
    for (const Candidate& candidate : dayCandidates(text, today))
        if (candidate.date.isValid() && !candidate.last.isValid() && !candidate.period)
            days.append({candidate.date, candidate.span});
    return days;
}

QList<AiDayWord> aiReadDayWords(const QString& text, QDate today) {
    QList<AiDayWord> words;
    for (const Candidate& c : dayCandidates(text, today)) {
        if (c.period)
            words.append({AiDayWord::Kind::period, QDate(), c.span});
        else if (c.missing)
            words.append({AiDayWord::Kind::missing, QDate(), c.span});
        else if (c.last.isValid())
            words.append({AiDayWord::Kind::unclear, QDate(), c.span});
        else if (c.date.isValid())
            words.append({AiDayWord::Kind::day, c.date, c.span});
    }
    return words;
}

QList<AiSpan> aiFindMissingDays(const QString& text, QDate today) {
    QList<AiSpan> missing;
    for (const Candidate& candidate : dayCandidates(text, today))
        if (candidate.missing) missing.append(candidate.span);
    return missing;
}

QList<AiTimeMatch> aiFindTimes(const QString& text) {
    // 以上 and 以下 before 午 are no morning and no afternoon (100以上午饭).
    static const QString periods = QStringLiteral(
        "早上|早晨|清晨|(?<!以)上午|中午|(?<!以)下午|傍晚|晚上|夜里|夜间|深夜|半夜|凌晨|今晚|昨晚|前晚|明晚|"
        "今早|"
        "昨早|明早");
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
        // 零点五元, 一点五万: a sum, no time.
        if (match.capturedEnd(0) < text.size() &&
            QStringLiteral("元块毛角钱万千").contains(text.at(match.capturedEnd(0))))
            continue;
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
