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

std::optional<AiDayMatch> aiFindDay(const QString& text, QDate today) {
    QList<Candidate> candidates;
    static const QRegularExpression full(
        QStringLiteral("([0-9]{4})[-/年]([0-9]{1,2})[-/月]([0-9]{1,2})[日号]?"));
    for (auto it = full.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        candidates.append(
            {QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()),
             spanOf(match)});
    }
    static const QRegularExpression lastMonth(QStringLiteral("上个?月") + kNumber + QStringLiteral("[日号]"));
    for (auto it = lastMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate month = today.addMonths(-1);
        candidates.append(
            {QDate(month.year(), month.month(), numberValue(match.captured(1)).value_or(0)), spanOf(match)});
    }
    static const QRegularExpression monthDay(kNumber + QStringLiteral("月") + kNumber +
                                             QStringLiteral("[日号]"));
    for (auto it = monthDay.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        candidates.append({notAfter(today, numberValue(match.captured(1)).value_or(0),
                                    numberValue(match.captured(2)).value_or(0)),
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
    static const QRegularExpression relative(QStringLiteral("大前天|前天|昨天|今天"));
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(0);
        const int back = word == u"大前天" ? 3 : word == u"前天" ? 2 : word == u"昨天" ? 1 : 0;
        candidates.append({today.addDays(-back), spanOf(match)});
    }
    static const QRegularExpression weekday(
        QStringLiteral("(上个?|这个?|本)?(?:周|星期|礼拜)([一二三四五六日天])"));
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2);
        const int dayOfWeek = (name == u"日" || name == u"天") ? 7 : digitOf(name.at(0));
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        QDate date;
        if (match.captured(1).startsWith(u'上'))
            date = monday.addDays(-7 + dayOfWeek - 1);
        else if (!match.captured(1).isEmpty())
            date = monday.addDays(dayOfWeek - 1);
        else
            date = today.addDays(-((today.dayOfWeek() - dayOfWeek + 7) % 7));
        candidates.append({date, spanOf(match)});
    }
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        if (!candidate.date.isValid()) continue;
        if (!best || candidate.span.start < best->span.start ||
            (candidate.span.start == best->span.start && candidate.span.length > best->span.length))
            best = &candidate;
    }
    if (!best) return std::nullopt;
    return AiDayMatch{best->date, best->span};
}

std::optional<AiTimeMatch> aiFindTime(const QString& text) {
    static const QRegularExpression clock(QStringLiteral("(?<![0-9])([0-9]{1,2})[:：]([0-9]{2})(?![0-9])"));
    static const QRegularExpression spoken(QStringLiteral("(早上|上午|中午|下午|晚上)?\\s*") + kNumber +
                                           QStringLiteral("点(?:(半)|") + kNumber + QStringLiteral("分)?"));
    static const QRegularExpression period(QStringLiteral("早上|上午|中午|下午|晚上"));
    std::optional<AiTimeMatch> best;
    const auto consider = [&](QTime time, AiSpan span) {
        if (!time.isValid()) return;
        if (!best || span.start < best->span.start) best = AiTimeMatch{time, span};
    };
    for (auto it = clock.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        consider(QTime(match.captured(1).toInt(), match.captured(2).toInt()), spanOf(match));
    }
    for (auto it = spoken.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        int hour = numberValue(match.captured(2)).value_or(-1);
        const int minute = !match.captured(3).isEmpty() ? 30 : numberValue(match.captured(4)).value_or(0);
        const QString word = match.captured(1);
        if ((word == u"下午" || word == u"晚上") && hour >= 1 && hour <= 11) hour += 12;
        consider(QTime(hour, minute), spanOf(match));
    }
    if (!best) {
        if (const auto match = period.match(text); match.hasMatch()) {
            const QString word = match.captured(0);
            const int hour = word == u"中午" ? 12 : word == u"下午" ? 15 : word == u"晚上" ? 19 : 8;
            consider(QTime(hour, 0), spanOf(match));
        }
    }
    return best;
}

QList<AiAmountMatch> aiFindAmounts(const QString& text) {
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
        std::optional<Money> amount = Money::parse(decimal);
        if (!amount) continue;
        if (!match.captured(4).isEmpty()) amount = Money::fromMicros(amount->micros() * 10000);
        if (unit == u"毛" || unit == u"角") amount = Money::fromMicros(amount->micros() / 10);
        AiSpan span = spanOf(match);
        if (!match.captured(6).isEmpty()) {
            // 35块5 is 35.5; a figure after another unit is not part of this amount.
            if (unit.startsWith(u'块') || unit == u"元")
                *amount = *amount + Money::fromMicros(match.captured(6).toInt() * 100000);
            else
                span.length -= 1;
        }
        found.append({*amount, span});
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
        found.append({Money::fromMicros(micros), spanOf(match)});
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

bool aiIsIncomeText(const QString& text) {
    static const QStringList words{QStringLiteral("工资"), QStringLiteral("收入"), QStringLiteral("收到"),
                                   QStringLiteral("进账"), QStringLiteral("奖金"), QStringLiteral("报销"),
                                   QStringLiteral("退款"), QStringLiteral("利息"), QStringLiteral("分红"),
                                   QStringLiteral("返现"), QStringLiteral("卖了")};
    for (const QString& word : words)
        if (text.contains(word)) return true;
    return false;
}
