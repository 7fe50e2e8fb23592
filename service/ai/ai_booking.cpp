#include "service/ai/ai_booking.h"

#include "base/record_category_choice.h"
#include "service/ai/ai_amounts.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_guard.h"

namespace {

AiDirection directionOf(const QString& part) {
    if (aiIsIncomeText(part)) return AiDirection::income;
    // A red packet or a transfer may go either way unless the words say which.
    static const QStringList twoWay{QStringLiteral("红包"), QStringLiteral("转账")};
    static const QStringList paying{QStringLiteral("发"), QStringLiteral("给"), QStringLiteral("付"),
                                    QStringLiteral("送"), QStringLiteral("转出")};
    const bool ambiguous =
        std::any_of(twoWay.begin(), twoWay.end(), [&](const QString& w) { return part.contains(w); });
    if (!ambiguous) return AiDirection::expense;
    const bool pays =
        std::any_of(paying.begin(), paying.end(), [&](const QString& w) { return part.contains(w); });
    if (pays) return AiDirection::expense;
    // 红包收了 200, 收红包: taken in.
    return part.contains(u'收') ? AiDirection::income : AiDirection::unknown;
}

bool isCjk(QChar c) {
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9fff;
}

// Punctuation, blanks, symbols and emoji (with their joiners and variation selectors) that join
// the words of a message but say nothing of the record.
bool isJoiner(QChar c) {
    if (c.isSpace() || c.isPunct() || c.isSymbol() || c.isSurrogate()) return true;
    const char16_t u = c.unicode();
    return u == 0x200d || (u >= 0xfe00 && u <= 0xfe0f);
}

bool endsPart(QChar c) {
    static const QString ends = QStringLiteral("，,。；;、！!？?\n");
    return ends.contains(c);
}

// Words that join a later part to the one before (还有双鞋子, 又打车); 还 is kept where it is the 还
// of paying back (还款, 还信用卡).
bool dropsLeadingWord(const QString& text, const QString& word) {
    if (text.size() <= word.size() || !text.startsWith(word)) return false;
    if (word != u"还") return true;
    static const QStringList repaying{
        QStringLiteral("款"),   QStringLiteral("钱"),   QStringLiteral("贷"),   QStringLiteral("债"),
        QStringLiteral("账"),   QStringLiteral("给"),   QStringLiteral("清"),   QStringLiteral("信用卡"),
        QStringLiteral("花呗"), QStringLiteral("借呗"), QStringLiteral("白条"), QStringLiteral("网贷"),
        QStringLiteral("房贷"), QStringLiteral("车贷")};
    const QString rest = text.mid(word.size());
    return std::none_of(repaying.begin(), repaying.end(),
                        [&](const QString& w) { return rest.startsWith(w); });
}

// The words of a part without its amount, day and time (already blanks), without joining words
// and punctuation at its ends. Words such as 还有 join a part to the one before.
QString descriptionOf(const QString& masked, bool first) {
    QString text = masked.simplified();
    static const QStringList leading{
        QStringLiteral("还有"), QStringLiteral("另外"), QStringLiteral("然后"), QStringLiteral("以及"),
        QStringLiteral("加上"), QStringLiteral("外加"), QStringLiteral("并且"), QStringLiteral("而且"),
        QStringLiteral("同时"), QStringLiteral("接着"), QStringLiteral("随后"), QStringLiteral("之后"),
        QStringLiteral("后来"), QStringLiteral("顺便"), QStringLiteral("最后"), QStringLiteral("再"),
        QStringLiteral("又"),   QStringLiteral("还"),   QStringLiteral("和"),   QStringLiteral("跟")};
    // 这个月 and 本月 say no more than the day does; the 的 of 昨天的午饭 is left by its day word.
    static const QStringList heads{QStringLiteral("这个月"), QStringLiteral("本月"), QStringLiteral("这月"),
                                   QStringLiteral("当月"), QStringLiteral("的")};
    static const QStringList trailing{QStringLiteral("花了"), QStringLiteral("花掉"), QStringLiteral("用了"),
                                      QStringLiteral("付了"), QStringLiteral("一共"), QStringLiteral("总共"),
                                      QStringLiteral("合计"), QStringLiteral("大概")};
    for (bool changed = true; changed;) {
        changed = false;
        while (!text.isEmpty() && isJoiner(text.front())) {
            text.remove(0, 1);
            changed = true;
        }
        while (!text.isEmpty() && isJoiner(text.back())) {
            text.chop(1);
            changed = true;
        }
        for (const QString& word : trailing) {
            if (text.size() > word.size() && text.endsWith(word)) {
                text.chop(word.size());
                changed = true;
            }
        }
        // 奶粉两罐 共596: a 共 set apart before the amount (but 一共 and 共享单车 keep theirs).
        if (text.size() > 2 && text.endsWith(u'共') && text.at(text.size() - 2).isSpace()) {
            text.chop(1);
            changed = true;
        }
        // 花了 20 打车: the words of spending say nothing before the record's words either.
        for (const QStringList* words : {&heads, &trailing}) {
            for (const QString& word : *words) {
                if (text.size() > word.size() && text.startsWith(word)) {
                    text.remove(0, word.size());
                    changed = true;
                }
            }
        }
        for (const QString& word : leading) {
            // The first part's 和 begins its own words (和朋友吃饭).
            if (first && (word == u"和" || word == u"跟")) continue;
            if (dropsLeadingWord(text, word)) {
                text.remove(0, word.size());
                changed = true;
            }
        }
    }
    // The 的 of 昨天的 / 明天的 alone says nothing.
    return text == u"的" ? QString() : text;
}

// A period word alone stays in the words when it is the head of a two-word name (下午茶, 中午饭).
bool keepsPeriodWord(const QString& text, const AiTimeMatch& time) {
    if (!time.periodOnly) return false;
    const qsizetype next = time.span.end();
    return next < text.size() && isCjk(text.at(next)) &&
           (next + 1 >= text.size() || !isCjk(text.at(next + 1)));
}

struct Part {
    AiSpan span;
    std::optional<AiAmountMatch> amount;
};

// The parts of a message: each amount closes its part, together with the words after it up to a
// comma, full stop or line break that comes before the next amount; the last part takes the rest.
QList<Part> partsOf(const QString& masked, const QList<AiAmountMatch>& amounts) {
    QList<Part> parts;
    if (amounts.isEmpty()) return {{{0, masked.size()}, std::nullopt}};
    qsizetype from = 0;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        qsizetype to = masked.size();
        if (i + 1 < amounts.size()) {
            to = amounts.at(i).span.end();
            for (qsizetype j = to; j < amounts.at(i + 1).span.start; ++j) {
                if (endsPart(masked.at(j))) {
                    to = j;
                    break;
                }
            }
        }
        parts.append({{from, to - from}, amounts.at(i)});
        from = to;
    }
    return parts;
}

}  // namespace

namespace {

// A day word of the message as the parts take it: a day, a day that does not exist, or words of a
// stretch of days whose day is asked.
struct DayAt {
    AiDayWord::Kind kind = AiDayWord::Kind::day;
    QDate date;
    AiSpan span;
};

// The words of the text from the first of the spans to the end of the last, blanks joined.
QString wordsOver(const QString& text, const QList<AiSpan>& spans) {
    qsizetype from = text.size();
    qsizetype to = 0;
    for (const AiSpan& span : spans) {
        from = std::min(from, span.start);
        to = std::max(to, span.end());
    }
    return from < to ? text.mid(from, to - from).simplified() : QString();
}

// True when the amount points back at an item already named: 那500, 这笔300, 500那笔, 500是停车费,
// 500记交通.
bool refersBack(const QString& text, const AiSpan& amount) {
    qsizetype before = amount.start;
    while (before > 0 && text.at(before - 1).isSpace()) --before;
    if (before > 0 && text.at(before - 1) == u'笔') --before;
    if (before > 0 && (text.at(before - 1) == u'那' || text.at(before - 1) == u'这')) return true;
    qsizetype after = amount.end();
    while (after < text.size() && text.at(after).isSpace()) ++after;
    static const QStringList words{QStringLiteral("那笔"), QStringLiteral("的那笔"), QStringLiteral("这笔"),
                                   QStringLiteral("是"),   QStringLiteral("记"),     QStringLiteral("算"),
                                   QStringLiteral("归")};
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& w) { return QStringView(text).mid(after).startsWith(w); });
}

}  // namespace

QList<AiBookingDraft> aiReadBookings(const QString& whole, const AiBookingContext& context) {
    const QString text = aiFoldDigits(whole.left(kAiMaxReadChars));
    QList<DayAt> days;
    QList<AiSpan> periods;
    for (const AiDayWord& word : aiReadDayWords(text, context.today)) {
        if (word.kind == AiDayWord::Kind::period)
            periods.append(word.span);
        else
            days.append({word.kind, word.date, word.span});
    }
    const QList<AiTimeMatch> times = aiFindTimes(text);
    QList<AiSpan> masks = periods;
    for (const DayAt& day : days) masks.append(day.span);
    for (const AiTimeMatch& time : times) masks.append(time.span);
    const QString masked = aiMasked(text, masks);
    const AiNumbers numbers = aiReadNumbers(masked);
    const QList<AiAmountMatch>& amounts = numbers.amounts;
    // What the readers placed: the guard asks about whatever else looks like a number or a time.
    QList<AiSpan> placed = masks + numbers.counted;
    for (const AiAmountMatch& amount : amounts) placed.append(amount.span);
    // A time no reader made a day of names no day, and carries to the parts after it as a day word
    // does.
    QList<AiLeftover> leftovers;
    for (const AiLeftover& left : aiLeftovers(text, placed)) {
        if (left.kind == AiLeftoverKind::time)
            days.append({AiDayWord::Kind::unclear, QDate(), left.span});
        else
            leftovers.append(left);
    }
    std::sort(days.begin(), days.end(),
              [](const DayAt& a, const DayAt& b) { return a.span.start < b.span.start; });

    // The words a description keeps: no amount, no day, no time (bar 下午茶); a month an item is for
    // stays (五月房租).
    QList<AiSpan> wordMasks;
    for (const AiAmountMatch& amount : amounts) wordMasks.append(amount.span);
    QString words = aiMasked(masked, wordMasks);
    for (const AiSpan& period : periods)
        words.replace(period.start, period.length, text.mid(period.start, period.length));
    for (const AiTimeMatch& time : times)
        if (keepsPeriodWord(text, time))
            words.replace(time.span.start, time.span.length, text.mid(time.span.start, time.span.length));

    // Days and times are in order: each part looks at them from where the one before stopped.
    qsizetype nextDay = 0;
    qsizetype nextTime = 0;
    qsizetype nextLeftover = 0;
    std::optional<DayAt> lastDay;
    QList<AiBookingDraft> drafts;
    const QList<Part> parts = partsOf(masked, amounts);
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const auto& [span, amount] = parts.at(index);
        std::optional<DayAt> ownDay;
        for (; nextDay < days.size() && days.at(nextDay).span.start < span.end(); ++nextDay) {
            if (!ownDay && days.at(nextDay).span.start >= span.start) ownDay = days.at(nextDay);
            lastDay = days.at(nextDay);
        }
        std::optional<AiTimeMatch> ownTime;
        for (; nextTime < times.size() && times.at(nextTime).span.start < span.end(); ++nextTime) {
            const AiTimeMatch& time = times.at(nextTime);
            // A period word and an hour in one part: the hour says more.
            if (!ownTime || (ownTime->periodOnly && !time.periodOnly)) ownTime = time;
        }
        AiBookingDraft draft;
        if (amount && amount->kind == AiAmountKind::sure) {
            draft.amount = amount->amount;
            draft.refersBack = refersBack(text, amount->span);
        } else if (amount) {
            draft.unclearAmount = text.mid(amount->span.start, amount->span.length).simplified();
            draft.foreignAmount = amount->kind == AiAmountKind::foreign;
        }
        // The guard: what looks like a number, a rough sum or a time and was placed by no reader
        // makes the part wait with a question that names it.
        QList<AiSpan> unreadNumbers;
        QList<AiSpan> unreadRough;
        for (; nextLeftover < leftovers.size() && leftovers.at(nextLeftover).span.start < span.end(); ++nextLeftover) {
            const AiLeftover& left = leftovers.at(nextLeftover);
            (left.kind == AiLeftoverKind::number ? unreadNumbers : unreadRough).append(left.span);
        }
        if (!unreadNumbers.isEmpty() || (amount && !unreadRough.isEmpty())) {
            QList<AiSpan> spans = unreadNumbers + unreadRough;
            if (amount) spans.append(amount->span);
            draft.amount.reset();
            draft.foreignAmount = amount && amount->kind == AiAmountKind::foreign && unreadNumbers.isEmpty();
            draft.unclearAmount = wordsOver(text, spans);
            draft.unplaced = true;
        }
        draft.direction = directionOf(text.mid(span.start, span.length));
        const std::optional<DayAt> day = ownDay            ? ownDay
                                         : lastDay         ? lastDay
                                         : !days.isEmpty() ? std::optional(days.first())
                                                           : std::nullopt;
        draft.date = day && day->kind == AiDayWord::Kind::day ? day->date : context.today;
        if (day && day->kind == AiDayWord::Kind::missing)
            draft.missingDay = text.mid(day->span.start, day->span.length);
        if (day && day->kind == AiDayWord::Kind::unclear)
            draft.unclearDay = text.mid(day->span.start, day->span.length);
        draft.time = ownTime ? ownTime->time : times.size() == 1 ? times.first().time : QTime(0, 0);
        draft.description = descriptionOf(words.mid(span.start, span.length), index == 0);
        if (draft.direction != AiDirection::unknown) {
            const bool isExpense = draft.direction == AiDirection::expense;
            draft.category = chooseRecordCategory(
                draft.description, isExpense ? context.ownExpenseNames : context.ownIncomeNames,
                context.isBusiness, isExpense);
        }
        if (!amount && !draft.category && !draft.unplaced) continue;
        drafts.append(draft);
    }
    return drafts;
}
