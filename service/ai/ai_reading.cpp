/*
 * Reads a message once into a structure that later steps share: bounded text, day words, times,
 * numbers, leftovers and a mark on each amount. The order of the steps matters, since each works
 * on what the earlier ones left: day words and times are blanked before numbers are read, and
 * leftovers are what none of them claimed. Blanking keeps the length, so every span is a position
 * in the same text. The member functions only filter these lists and keep their order.
 */
#include "service/ai/ai_reading.h"

#include "service/ai/ai_words.h"

#include <QRegularExpression>

namespace {

// The ASCII full stop is not among the marks, so a decimal such as 3.5 does not cut a clause in
// two.
bool endsClause(QChar c) {
    static const QString ends = QStringLiteral("，,。；;！!？?\n");
    return ends.contains(c);
}

// What the text says of the amount: 不是 before it, 不是金额 or 是 … after it, 是 alone before it at the
// head of its clause.
AiFigureMark markOf(const QString& text, const AiAmountMatch& amount) {
    AiFigureMark mark{amount};
    qsizetype before = amount.span.start;
    while (before > 0 && text.at(before - 1).isSpace()) --before;
    const QStringView head = QStringView(text).left(before);
    if (head.endsWith(QStringLiteral("不是"))) mark.notMoney = true;
    // 是 counts only at the head of a clause: in 不对，是553 it follows a comma and marks 553 as money,
    // while in 我是553 it marks nothing.
    if (!mark.notMoney && head.endsWith(u'是')) {
        qsizetype at = before - 1;
        while (at > 0 && text.at(at - 1).isSpace()) --at;
        if (at == 0 || endsClause(text.at(at - 1))) mark.money = true;
    }
    qsizetype after = amount.span.end();
    while (after < text.size() && text.at(after).isSpace()) ++after;
    const QStringView tail = QStringView(text).mid(after);
    static const QStringList notMoney{QStringLiteral("不是金额"), QStringLiteral("不是钱"),
                                      QStringLiteral("不算钱"), QStringLiteral("不是价钱")};
    static const QStringList money{QStringLiteral("是金额"), QStringLiteral("是钱"),
                                   QStringLiteral("是价钱")};
    if (std::any_of(notMoney.begin(), notMoney.end(), [&](const QString& w) { return tail.startsWith(w); }))
        mark.notMoney = true;
    else if (std::any_of(money.begin(), money.end(), [&](const QString& w) { return tail.startsWith(w); }))
        mark.money = true;
    else if (tail.startsWith(u'是')) {
        // Starts at 1 to step over 是 itself and stops at the clause's end or the text's end.
        qsizetype end = 1;
        while (end < tail.size() && !endsClause(tail.at(end))) ++end;
        QString words = tail.mid(1, end - 1).toString();
        // Blanks, punctuation and symbols go wherever they stand, particles only at the end:
        // 84是牌子啊 leaves 牌子.
        words.remove(QRegularExpression(QStringLiteral("[\\s\\p{P}\\p{S}]|[吧啊呀哦嘛呢啦了]+$")));
        mark.namedAs = words;
        mark.namedDay = aiNamesADay(words);
        mark.notMoney = aiNamesNoMoney(words);
    }
    return mark;
}

}  // namespace

AiReading aiReadMessage(const QString& whole, QDate today) {
    AiReading r;
    r.text = aiBounded(whole);
    r.today = today;
    r.days = aiReadDayWords(r.text, today);
    r.times = aiFindTimes(r.text);
    QList<AiSpan> masks;
    for (const AiDayWord& day : r.days) masks.append(day.span);
    for (const AiTimeMatch& time : r.times) masks.append(time.span);
    // Without this the figures of a date such as 3月5号 would still be there when the numbers are
    // read.
    r.masked = aiMasked(r.text, masks);
    r.numbers = aiReadNumbers(r.masked);
    QList<AiSpan> placed = masks + r.numbers.counted;
    for (const AiAmountMatch& amount : r.numbers.amounts) placed.append(amount.span);
    r.leftovers = aiLeftovers(r.text, placed);
    // Marks are read from the unblanked text, because a day word after 是 is part of what the
    // message says of the figure.
    for (const AiAmountMatch& amount : r.numbers.amounts) r.figures.append(markOf(r.text, amount));
    return r;
}

QList<AiAmountMatch> AiReading::amountsIn(qsizetype from, qsizetype to) const {
    QList<AiAmountMatch> found;
    // An amount that crosses either bound is left out, not cut.
    for (const AiAmountMatch& a : numbers.amounts)
        if (a.span.start >= from && a.span.end() <= to) found.append(a);
    return found;
}

QList<AiAmountMatch> AiReading::moneyAmounts() const {
    QList<AiAmountMatch> found;
    for (const AiFigureMark& figure : figures)
        if (!figure.notMoney) found.append(figure.amount);
    return found;
}

QList<AiDayMatch> AiReading::namedDays() const {
    QList<AiDayMatch> found;
    for (const AiDayWord& day : days)
        if (day.kind == AiDayWord::Kind::day) found.append({day.date, day.span});
    return found;
}

std::optional<AiDayMatch> AiReading::firstDay() const {
    for (const AiDayWord& day : days)
        if (day.kind == AiDayWord::Kind::day) return AiDayMatch{day.date, day.span};
    return std::nullopt;
}

std::optional<AiTimeMatch> AiReading::firstTime() const {
    // A time with an hour wins even when a bare period word stands earlier; the period word is
    // returned only when there is nothing else.
    for (const AiTimeMatch& time : times)
        if (!time.periodOnly) return time;
    if (times.isEmpty()) return std::nullopt;
    return times.first();
}
