#include "service/ai/ai_sentence.h"

#include <QRegularExpression>

namespace {

const QString kNumber = QStringLiteral("([0-9]{1,4}|[零一二两三四五六七八九十]{1,3})");

int digitOf(QChar c) {
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (c == u'两') return 2;
    return int(digits.indexOf(c));
}

// A number written in figures or as a small Chinese numeral.
std::optional<int> numberValue(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) return value;
    const std::optional<qint64> chinese = aiChineseNumber(text);
    if (!chinese || *chinese > 100000) return std::nullopt;
    return int(*chinese);
}

struct Candidate {
    QDate date;
    AiSpan span;
};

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

bool isCountingWord(QChar c) {
    static const QString words =
        QStringLiteral("杯个份只件斤瓶盒次张本人位天月日号点岁年周楼层箱包袋支条台辆");
    return words.contains(c);
}

bool isMoneyUnit(const QString& unit) {
    return !unit.isEmpty();
}

bool standsAlone(const QString& text, qsizetype end) {
    if (end >= text.size()) return true;
    const QChar c = text.at(end);
    return c.isSpace() || c.isPunct() || c.isSymbol() || c.unicode() < 0x80;
}

QString bounded(const QString& text) {
    return text.size() > kAiMaxReadChars ? text.left(kAiMaxReadChars) : text;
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

// The blanks a pattern took after an amount (where a masked word stood) are not the amount's.
AiSpan withoutTrailingBlanks(const QString& text, AiSpan span) {
    while (span.length > 0 && text.at(span.end() - 1).isSpace()) --span.length;
    return span;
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

std::optional<qint64> aiChineseNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    qint64 total = 0;
    qint64 section = 0;
    qint64 number = 0;
    qint64 lastUnit = 1;
    bool digitPending = false;
    bool afterUnit = false;
    for (QChar c : text) {
        const int digit = digitOf(c);
        if (digit >= 0) {
            number = digit;
            digitPending = digit > 0;
            // 一百零五: a zero breaks the shortened form of 一百二.
            afterUnit = afterUnit && digit != 0 && !(c == u'零');
            if (c == u'零') afterUnit = false;
            continue;
        }
        qint64 unit = 0;
        if (c == u'十')
            unit = 10;
        else if (c == u'百')
            unit = 100;
        else if (c == u'千')
            unit = 1000;
        else if (c == u'万')
            unit = 10000;
        else
            return std::nullopt;
        if (unit == 10000) {
            total += (section + number) * 10000;
            section = 0;
        } else {
            if (!digitPending && number == 0 && unit == 10) number = 1;
            section += number * unit;
        }
        number = 0;
        digitPending = false;
        lastUnit = unit;
        afterUnit = true;
    }
    // 两千三 is 2300 and 三万五 is 35000: a last digit right after a unit of 100 or more counts one
    // place below it.
    if (digitPending && afterUnit && lastUnit >= 100)
        section += number * (lastUnit / 10);
    else
        section += number;
    return total + section;
}

QList<AiDayMatch> aiFindDays(const QString& whole, QDate today) {
    const QString text = bounded(whole);
    QList<Candidate> candidates;
    static const QRegularExpression full(
        QStringLiteral("([0-9]{4})[-/年]([0-9]{1,2})[-/月]([0-9]{1,2})[日号]?"));
    for (auto it = full.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        candidates.append(
            {QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()),
             spanOf(match)});
    }
    static const QRegularExpression otherMonth(QStringLiteral("([上下])个?月") + kNumber +
                                               QStringLiteral("[日号]"));
    for (auto it = otherMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate month = today.addMonths(match.captured(1) == u"上" ? -1 : 1);
        candidates.append(
            {QDate(month.year(), month.month(), numberValue(match.captured(2)).value_or(0)), spanOf(match)});
    }
    static const QRegularExpression monthDay(kNumber + QStringLiteral("月") + kNumber +
                                             QStringLiteral("[日号]"));
    for (auto it = monthDay.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int month = numberValue(match.captured(1)).value_or(0);
        const int day = numberValue(match.captured(2)).value_or(0);
        // A later day of this month is ahead; a later month is last year's.
        candidates.append(
            {month == today.month() ? QDate(today.year(), month, day) : notAfter(today, month, day),
             spanOf(match)});
    }
    static const QRegularExpression dayOnly(kNumber + QStringLiteral("[日号]"));
    for (auto it = dayOnly.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int day = numberValue(match.captured(1)).value_or(0);
        QDate date(today.year(), today.month(), day);
        if (date.isValid() && date > today) {
            const QDate month = today.addMonths(-1);
            date = QDate(month.year(), month.month(), day);
        }
        candidates.append({date, spanOf(match)});
    }
    static const QRegularExpression relative(QStringLiteral(
        "大前天|前天|昨天|昨日|今天|今日|大后天|后天|明天|明日|今晚|今早|昨晚|昨早|前晚|明晚|明早"));
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(0);
        int offset = 0;
        if (word == u"大前天")
            offset = -3;
        else if (word.startsWith(u'前'))
            offset = -2;
        else if (word.startsWith(u'昨'))
            offset = -1;
        else if (word == u"大后天")
            offset = 3;
        else if (word == u"后天")
            offset = 2;
        else if (word.startsWith(u'明'))
            offset = 1;
        candidates.append({today.addDays(offset), spanOf(match)});
    }
    static const QRegularExpression weekday(
        QStringLiteral("(上个?|下个?|这个?|本)?(?:周|星期|礼拜)([一二三四五六日天])"));
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2);
        const int dayOfWeek = (name == u"日" || name == u"天") ? 7 : digitOf(name.at(0));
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
    // Even a longer word that names no valid day keeps the 5日 of 2月30日 from standing alone.
    QList<AiDayMatch> days;
    for (const Candidate& candidate : outermost(candidates))
        if (candidate.date.isValid()) days.append({candidate.date, candidate.span});
    return days;
}

std::optional<AiDayMatch> aiFindDay(const QString& text, QDate today) {
    const QList<AiDayMatch> days = aiFindDays(text, today);
    if (days.isEmpty()) return std::nullopt;
    return days.first();
}

QList<AiTimeMatch> aiFindTimes(const QString& whole) {
    const QString text = bounded(whole);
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

QList<AiAmountMatch> aiFindAmounts(const QString& whole) {
    const QString text = bounded(whole);
    QList<AiAmountMatch> found;
    static const QRegularExpression figures(
        QStringLiteral("([¥￥]\\s*)?(?<![0-9.,])([0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)(?:\\.([0-9]+))?\\s*(万)?"
                       "\\s*(元|块钱|块|毛|角)?([0-9])?"));
    static const QRegularExpression chinese(QStringLiteral(
        "([零一二两三四五六七八九十百千万]+)\\s*(元|块钱|块|毛|角)?([一二三四五六七八九])?(毛|角)?"));
    for (auto it = figures.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString unit = match.captured(5);
        const bool marked = !match.captured(1).isEmpty() || isMoneyUnit(unit) || !match.captured(4).isEmpty();
        if (!marked && match.capturedEnd(0) < text.size() && isCountingWord(text.at(match.capturedEnd(0))))
            continue;
        QString decimal = match.captured(2).remove(u',');
        if (!match.captured(3).isEmpty()) decimal += u'.' + match.captured(3);
        // A figure no record could hold stays an amount, the largest there is, for the record
        // checks to refuse in words rather than for the message to lose it.
        const Money largest = Money::fromMicros(Money::kMaxMicros);
        std::optional<Money> amount = Money::parse(decimal);
        if (!amount) amount = largest;
        if (!match.captured(4).isEmpty())
            amount = amount->micros() > Money::kMaxMicros / 10000
                         ? largest
                         : Money::fromMicros(amount->micros() * 10000);
        if (unit == u"毛" || unit == u"角") amount = Money::fromMicros(amount->micros() / 10);
        AiSpan span = spanOf(match);
        if (!match.captured(6).isEmpty()) {
            // 35块5 is 35.5; a figure after another unit is not part of this amount.
            if (unit.startsWith(u'块') || unit == u"元")
                amount =
                    amount->tryAdd(Money::fromMicros(match.captured(6).toInt() * 100000)).value_or(largest);
            else
                span.length -= 1;
        }
        found.append({*amount, withoutTrailingBlanks(text, span)});
    }
    const qsizetype figureCount = found.size();
    for (auto it = chinese.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // The 万 of 1.2万 belongs to its figures.
        const AiSpan span = spanOf(match);
        if (std::any_of(found.begin(), found.begin() + figureCount, [&](const AiAmountMatch& figure) {
                return span.start < figure.span.end() && figure.span.start < span.end();
            }))
            continue;
        const std::optional<qint64> whole = aiChineseNumber(match.captured(1));
        if (!whole || *whole == 0) continue;
        const QString unit = match.captured(2);
        if (unit.isEmpty() && !standsAlone(text, match.capturedEnd(0))) continue;
        qint64 micros = *whole * Money::kMicrosPerYuan;
        if (unit == u"毛" || unit == u"角") micros /= 10;
        if (!match.captured(3).isEmpty()) {
            const qint64 tenths = digitOf(match.captured(3).at(0));
            if (unit.isEmpty()) continue;
            micros += tenths * (unit == u"毛" || unit == u"角" ? 10000 : 100000);
        }
        found.append({Money::fromMicros(micros), withoutTrailingBlanks(text, spanOf(match))});
    }
    std::sort(found.begin(), found.end(),
              [](const AiAmountMatch& a, const AiAmountMatch& b) { return a.span.start < b.span.start; });
    return found;
}

QString aiMasked(QString text, const QList<AiSpan>& spans) {
    for (const AiSpan& span : spans)
        for (qsizetype i = span.start; i < span.end() && i < text.size(); ++i) text[i] = u' ';
    return text;
}

bool aiIsIncomeText(const QString& whole) {
    const QString text = bounded(whole);
    static const QStringList words{QStringLiteral("工资"), QStringLiteral("收入"), QStringLiteral("收到"),
                                   QStringLiteral("进账"), QStringLiteral("奖金"), QStringLiteral("报销"),
                                   QStringLiteral("退款"), QStringLiteral("利息"), QStringLiteral("分红"),
                                   QStringLiteral("返现"), QStringLiteral("卖了")};
    for (const QString& word : words)
        if (text.contains(word)) return true;
    return false;
}
