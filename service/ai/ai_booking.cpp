#include "service/ai/ai_booking.h"

#include "base/record_category_choice.h"
#include "service/ai/ai_amounts.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_guard.h"
#include "service/ai/ai_reading.h"
#include "service/ai/ai_words.h"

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

// The words of a part without its amount, day and time (already blanks), without joining words
// and punctuation at its ends. Words such as 还有 join a part to the one before.
QString descriptionOf(const QString& masked, bool first) {
    QString text = masked.simplified();
    // 这个月 and 本月 say no more than the day does; the 的 of 昨天的午饭 is left by its day word.
    // 刚 (刚才, 刚刚) says when, as a day word does.
    static const QStringList heads{QStringLiteral("这个月"), QStringLiteral("本月"), QStringLiteral("这月"),
                                   QStringLiteral("当月"),   QStringLiteral("的"),   QStringLiteral("刚")};
    static const QStringList trailing{QStringLiteral("花了"), QStringLiteral("花掉"), QStringLiteral("用了"),
                                      QStringLiteral("付了"), QStringLiteral("一共"), QStringLiteral("总共"),
                                      QStringLiteral("合计"), QStringLiteral("大概")};
    // Each word of spending goes once from the end: 鲜花了花了 keeps its 鲜花.
    QStringList endings = trailing;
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
        for (qsizetype i = 0; i < endings.size(); ++i) {
            if (text.size() > endings.at(i).size() && text.endsWith(endings.at(i))) {
                text.chop(endings.takeAt(i).size());
                changed = true;
                break;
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
        // The first part's 和 begins its own words (和朋友吃饭).
        if (const qsizetype joiner = aiJoinerAt(text, 0, first); joiner > 0 && joiner < text.size()) {
            text.remove(0, joiner);
            changed = true;
        }
        // 那笔快递, 刚才打车: a word that points back says which or when, not what.
        if (const qsizetype pointer = aiPointerAt(text, 0); pointer > 0 && pointer < text.size()) {
            text.remove(0, pointer);
            changed = true;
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

// The figures of one item: its amount, or the candidates one of which is (none marked over the
// others), and the figures that are part of its words (84 of 84消毒液 12).
struct Figures {
    std::optional<AiAmountMatch> amount;
    QList<AiAmountMatch> candidates;
    QList<AiSpan> names;
    AiSpan span;  // from the first figure to the last
};

struct Part {
    AiSpan span;
    Figures figures;
};

// The parts of a message: each item's figures close its part, together with the words after them up
// to a comma, full stop or line break that comes before the next item's; the last part takes the
// rest.
QList<Part> partsOf(const QString& masked, const QList<Figures>& items) {
    QList<Part> parts;
    if (items.isEmpty()) return {{{0, masked.size()}, {}}};
    qsizetype from = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        qsizetype to = masked.size();
        if (i + 1 < items.size()) {
            to = items.at(i).span.end();
            for (qsizetype j = to; j < items.at(i + 1).span.start; ++j) {
                if (endsPart(masked.at(j))) {
                    to = j;
                    break;
                }
            }
        }
        parts.append({{from, to - from}, items.at(i)});
        from = to;
    }
    return parts;
}

// True when the words between `from` and `to` hold words of an item, not only verbs of buying,
// measure words, joining words, pointing words and marks (买了瓶, 还有一个, 刚才).
bool itemWordsIn(const QString& masked, qsizetype from, qsizetype to) {
    QString words = masked.mid(from, std::max<qsizetype>(0, to - from));
    for (const QString& verb : aiBuyingVerbs()) words.remove(verb);
    for (const QString& joiner : aiJoiners())
        if (joiner.size() > 1) words.remove(joiner);
    for (const AiPointer& pointer : aiPointers()) words.remove(pointer.words);
    static const QString plain = QStringLiteral(
        "买吃喝点叫要拿来称了的个瓶台部张件支盒包袋桶罐份杯双条只块本箱把套辆些一两俩几又还和跟再也就都先刚"
        "我那这新旧");
    return std::any_of(words.begin(), words.end(),
                       [](QChar c) { return !isJoiner(c) && !plain.contains(c); });
}

// True when a verb of paying or getting money stands right before `at` (花了 5999, 共596, 到账 3260).
bool moneyVerbBefore(const QString& masked, qsizetype at) {
    qsizetype end = at;
    while (end > 0 && masked.at(end - 1).isSpace()) --end;
    const QStringList& verbs = aiMoneyVerbs();
    return std::any_of(verbs.begin(), verbs.end(),
                       [&](const QString& v) { return QStringView(masked).left(end).endsWith(v); });
}

// True when a word in letters stands right before `at`, a blank at most between (iPhone 15).
bool lettersBefore(const QString& masked, qsizetype at) {
    if (at > 0 && masked.at(at - 1) == u' ') --at;
    return at > 0 && aiIsAsciiLetter(masked.at(at - 1));
}

// True when the name of a thing begins at `at`, right after a figure (84消毒液, 8848手机): a character
// that is no money word, particle, verb, joining word or word of roughness.
bool nameAt(const QString& masked, qsizetype at) {
    if (at >= masked.size() || !isCjk(masked.at(at))) return false;
    static const QString others = QStringLiteral(
        "元块毛角分钱的了吧呢啊呀哦嘛是就都也才又还和跟与及或并买花付交充转给借租请订报拿收赚挣存取换包随送捐"
        "发"
        "到进缴提用吃喝打坐多来余几左右上下共整半那这");
    return !others.contains(masked.at(at));
}

bool joinedAt(const QString& masked, qsizetype from, qsizetype to);

// True when an item ends at `at`: nothing but blanks, marks and particles stand from it to the end
// of its clause, or to a joining word that begins the next item.
bool itemEndsAt(const QString& masked, qsizetype at) {
    static const QString particles = QStringLiteral("了吧啊呀哦嘛呢的");
    for (qsizetype i = at; i < masked.size(); ++i) {
        const QChar c = masked.at(i);
        if (endsPart(c)) return true;
        if (joinedAt(masked, i, masked.size())) return true;
        if (!isJoiner(c) && !particles.contains(c)) return false;
    }
    return true;
}

bool sameClause(const QString& masked, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (endsPart(masked.at(i))) return false;
    return true;
}

// The clause that holds `at`: where it begins.
qsizetype clauseStart(const QString& masked, qsizetype at) {
    while (at > 0 && !endsPart(masked.at(at - 1))) --at;
    return at;
}

// True when a joining word begins the words from `from` (还有, 另外, 和 …).
bool joinedAt(const QString& masked, qsizetype from, qsizetype to) {
    return aiJoinerAt(QStringView(masked).mid(from, to - from).trimmed(), 0) > 0;
}

// Settles which figure of an item is its amount: a figure of a name is none when another is left;
// of those left, the one a money word or a verb of paying marks, else the only one; else all are
// candidates.
Figures settled(const QString& masked, const QList<AiAmountMatch>& figures, const QList<bool>& named) {
    Figures item;
    item.span = {figures.first().span.start, figures.last().span.end() - figures.first().span.start};
    QList<AiAmountMatch> left;
    for (qsizetype i = 0; i < figures.size(); ++i)
        if (!named.at(i)) left.append(figures.at(i));
    if (left.isEmpty()) {
        // Only figures that may be names: each is a candidate.
        item.candidates = figures;
        return item;
    }
    for (qsizetype i = 0; i < figures.size(); ++i)
        if (named.at(i)) item.names.append(figures.at(i).span);
    QList<AiAmountMatch> marked;
    for (const AiAmountMatch& f : left)
        if (f.marked || moneyVerbBefore(masked, f.span.start)) marked.append(f);
    if (left.size() == 1 || marked.size() == 1) {
        item.amount = left.size() == 1 ? left.first() : marked.first();
        for (const AiAmountMatch& f : left)
            if (f.span != item.amount->span) item.names.append(f.span);
        return item;
    }
    // The figure in the place of an amount, at the end, is named first.
    item.candidates = left;
    std::reverse(item.candidates.begin(), item.candidates.end());
    return item;
}

// The items of a message by their figures. Two figures form one item when the first has no words
// of the item before it in its clause or follows a word in letters, and the second closes the
// clause with no joining word between (84消毒液 12, 12306买了张火车票 553, 八角 5块, iPhone 15 5999),
// or stands alone in the next clause after an item that begins with its figure (12306买了张火车票，
// 553). A figure glued to a name after it, or after a word in letters, may be part of the name.
QList<Figures> itemsOf(const QString& masked, const QList<AiAmountMatch>& amounts) {
    QList<Figures> items;
    // Whether words of an item stand before each figure in its clause, read once.
    QList<bool> wordless(amounts.size());
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const qsizetype start = amounts.at(i).span.start;
        qsizetype from = clauseStart(masked, start);
        if (i > 0 && amounts.at(i - 1).span.end() > from) from = amounts.at(i - 1).span.end();
        wordless[i] = !itemWordsIn(masked, from, start);
    }
    const auto wordlessBefore = [&](qsizetype i) { return wordless.at(i); };
    const auto nameLike = [&](qsizetype i) {
        const AiAmountMatch& a = amounts.at(i);
        if (a.marked || a.kind != AiAmountKind::sure || moneyVerbBefore(masked, a.span.start)) return false;
        return lettersBefore(masked, a.span.start) || (wordlessBefore(i) && nameAt(masked, a.span.end()));
    };
    // A figure glued to the word before it, another figure right after it (小米14 3999).
    const auto gluedBefore = [&](qsizetype i) {
        const AiAmountMatch& a = amounts.at(i);
        const qsizetype at = a.span.start;
        return !a.marked && a.kind == AiAmountKind::sure && at > 0 && isCjk(masked.at(at - 1)) &&
               !moneyVerbBefore(masked, at);
    };
    const auto onlyBlanks = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (!masked.at(k).isSpace()) return false;
        return from < to;
    };
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const AiAmountMatch& a = amounts.at(i);
        if (i + 1 < amounts.size()) {
            const AiAmountMatch& b = amounts.at(i + 1);
            const bool adjacent = onlyBlanks(a.span.end(), b.span.start) && gluedBefore(i);
            const bool opens = wordlessBefore(i) || lettersBefore(masked, a.span.start) || adjacent;
            const bool together = sameClause(masked, a.span.end(), b.span.start) &&
                                  !joinedAt(masked, a.span.end(), b.span.start) &&
                                  itemEndsAt(masked, b.span.end());
            // 12306买了张火车票，553: the second alone in the clause right after the first's.
            const qsizetype clause = clauseStart(masked, b.span.start);
            const bool alone = clause > a.span.end() && sameClause(masked, a.span.end(), clause - 1) &&
                               !a.marked && !moneyVerbBefore(masked, a.span.start) && wordlessBefore(i) &&
                               itemWordsIn(masked, a.span.end(), clause - 1) &&
                               !itemWordsIn(masked, clause, b.span.start) &&
                               !joinedAt(masked, clause, b.span.start) && itemEndsAt(masked, b.span.end());
            if (opens && (together || alone)) {
                items.append(settled(masked, {a, b}, {nameLike(i) || (adjacent && together), false}));
                ++i;
                continue;
            }
        }
        if (nameLike(i)) {
            items.append(settled(masked, {a}, {true}));
            continue;
        }
        Figures item;
        item.amount = a;
        item.span = a.span;
        items.append(item);
    }
    return items;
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

// The verb after an amount that points back at an item (500是停车费, 500记交通): its length, else 0.
qsizetype pointedVerbAt(const QString& text, qsizetype at) {
    static const QStringList verbs{QStringLiteral("就是"), QStringLiteral("应该是"), QStringLiteral("记到"),
                                   QStringLiteral("记在"), QStringLiteral("记成"),   QStringLiteral("算作"),
                                   QStringLiteral("算到"), QStringLiteral("归到"),   QStringLiteral("是"),
                                   QStringLiteral("记"),   QStringLiteral("算"),     QStringLiteral("归")};
    for (const QString& verb : verbs)
        if (QStringView(text).mid(at).startsWith(verb)) return verb.size();
    return 0;
}

// True when the amount points back at an item already named: 那500, 这笔300, 500那笔, 500是停车费,
// 500记交通.
bool refersBack(const QString& text, const AiSpan& amount) {
    qsizetype before = amount.start;
    while (before > 0 && text.at(before - 1).isSpace()) --before;
    if (before > 0 && (text.at(before - 1) == u'笔' || text.at(before - 1) == u'个')) --before;
    if (before > 0 && (text.at(before - 1) == u'那' || text.at(before - 1) == u'这')) return true;
    qsizetype after = amount.end();
    while (after < text.size() && text.at(after).isSpace()) ++after;
    return aiPointerAt(text, after) > 0 || pointedVerbAt(text, after) > 0;
}

// The words of an answer that points back at an item by its amount, without the pointing: 那 before
// the amount, 是 / 记 / 算 after it (那46是买手机壳: 买手机壳).
QString withoutPointing(QString words) {
    qsizetype at = 0;
    const auto blanks = [&] {
        while (at < words.size() && words.at(at).isSpace()) ++at;
    };
    if (at < words.size() && (words.at(at) == u'那' || words.at(at) == u'这') && !aiPointerAt(words, at))
        ++at;
    blanks();
    at += aiPointerAt(words, at);
    blanks();
    at += pointedVerbAt(words, at);
    return words.mid(at).trimmed();
}

// True when the words hold a word of a mistake or of what was really meant and nothing else but
// fillers and marks (不对，是; 说错了 应该是).
bool onlyMistakeWords(QString words, bool mistakeFirst) {
    words = words.simplified();
    while (!words.isEmpty() && (words.front().isSpace() || words.front().isPunct())) words.remove(0, 1);
    const AiWordAt first = aiMistakeIn(words);
    const AiWordAt hedge = aiHedgeIn(words);
    const bool opens = (first && first.at == 0) || (!mistakeFirst && hedge && hedge.at == 0);
    if (!opens) return false;
    for (AiWordAt m = aiMistakeIn(words); m; m = aiMistakeIn(words)) words.remove(m.at, m.length);
    for (AiWordAt h = aiHedgeIn(words); h; h = aiHedgeIn(words)) words.remove(h.at, h.length);
    return aiWithoutEdgeFillers(words).isEmpty();
}

// The words after an item's figure are a word of a mistake alone (打车35，不对).
bool saysOnlyMistake(const QString& after) {
    return onlyMistakeWords(after, true);
}

// The words of a part begin with a word of a mistake or of what was meant, and hold nothing else
// (不对，是 of 打车35，不对，是45; 其实是 of 午饭30，其实是35).
bool correctsTheOneBefore(const QString& description) {
    return onlyMistakeWords(description, false);
}

}  // namespace

std::optional<QString> aiChooseCategory(const QString& words, bool isExpense,
                                        const AiBookingContext& context) {
    return chooseRecordCategory(words, isExpense ? context.ownExpenseNames : context.ownIncomeNames,
                                context.isBusiness, isExpense);
}

QList<AiBookingDraft> aiReadBookings(const QString& text, const AiBookingContext& context) {
    return aiReadBookings(aiReadMessage(text, context.today), context);
}

QList<AiBookingDraft> aiReadBookings(const AiReading& reading, const AiBookingContext& context) {
    const QString& text = reading.text;
    QList<DayAt> days;
    QList<AiSpan> periods;
    for (const AiDayWord& word : reading.days) {
        if (word.kind == AiDayWord::Kind::period)
            periods.append(word.span);
        else
            days.append({word.kind, word.date, word.span});
    }
    const QList<AiTimeMatch>& times = reading.times;
    const QString& masked = reading.masked;
    // A figure the message says is no money (12306是网站, 不是12306) is no item's amount.
    const QList<Figures> items = itemsOf(masked, reading.moneyAmounts());
    // A time no reader made a day of names no day, and carries to the parts after it as a day word
    // does; the rest of what no reader placed is asked about (the guard).
    QList<AiLeftover> leftovers;
    for (const AiLeftover& left : reading.leftovers) {
        if (left.kind == AiLeftoverKind::time)
            days.append({AiDayWord::Kind::unclear, QDate(), left.span});
        else
            leftovers.append(left);
    }
    std::sort(days.begin(), days.end(),
              [](const DayAt& a, const DayAt& b) { return a.span.start < b.span.start; });

    // The words a description keeps: no amount, no day, no time (bar 下午茶); a month an item is for
    // stays (五月房租).
    // A figure that is part of a name stays (84消毒液).
    QList<AiSpan> wordMasks;
    // A figure that is the one candidate of its item stays too, until it is said to be the amount
    // (买了瓶84消毒液).
    for (const Figures& item : items) {
        if (item.amount) wordMasks.append(item.amount->span);
        if (item.candidates.size() > 1)
            for (const AiAmountMatch& candidate : item.candidates) wordMasks.append(candidate.span);
    }
    QString words = aiMasked(masked, wordMasks);
    for (const Figures& item : items)
        for (const AiSpan& name : item.names)
            words.replace(name.start, name.length, text.mid(name.start, name.length));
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
    const QList<Part> parts = partsOf(masked, items);
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const auto& [span, figures] = parts.at(index);
        const std::optional<AiAmountMatch>& amount = figures.amount;
        const bool figured = amount || !figures.candidates.isEmpty();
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
        for (; nextLeftover < leftovers.size() && leftovers.at(nextLeftover).span.start < span.end();
             ++nextLeftover) {
            const AiLeftover& left = leftovers.at(nextLeftover);
            (left.kind == AiLeftoverKind::number ? unreadNumbers : unreadRough).append(left.span);
        }
        if (!unreadNumbers.isEmpty() || (figured && !unreadRough.isEmpty())) {
            QList<AiSpan> spans = unreadNumbers + unreadRough;
            if (amount) spans.append(amount->span);
            for (const AiAmountMatch& candidate : figures.candidates) spans.append(candidate.span);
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
        // 那500是停车费: the words that point back and the 是 after the amount say nothing of it.
        if (draft.refersBack) draft.description = withoutPointing(draft.description);
        if (!draft.unplaced && !figures.candidates.isEmpty()) {
            // The part's words with every figure of the item in them.
            QString own = words;
            for (const AiAmountMatch& figure : figures.candidates)
                own.replace(figure.span.start, figure.span.length,
                            text.mid(figure.span.start, figure.span.length));
            const QString withFigures = own.mid(span.start, span.length);
            for (const AiAmountMatch& candidate : figures.candidates) {
                // Its words, should it be the amount: the other figures stay in them, and it leaves
                // no blank inside a word (买了瓶84消毒液: 买了瓶消毒液).
                QString part = withFigures;
                const qsizetype at = candidate.span.start - span.start;
                const bool inside = at > 0 && candidate.span.end() < text.size() &&
                                    !text.at(candidate.span.start - 1).isSpace() &&
                                    !text.at(candidate.span.end()).isSpace();
                if (inside)
                    part.remove(at, candidate.span.length);
                else
                    part.replace(at, candidate.span.length, QString(candidate.span.length, u' '));
                draft.candidates.append({candidate.amount,
                                         text.mid(candidate.span.start, candidate.span.length).simplified(),
                                         descriptionOf(part, index == 0)});
            }
        }
        // 打车35，不对: a word of a mistake after the figure and nothing else says the figure is wrong;
        // the item waits for its sum.
        if (amount && saysOnlyMistake(words.mid(amount->span.end(), span.end() - amount->span.end()))) {
            draft.amount.reset();
            draft.unclearAmount.clear();
            draft.foreignAmount = false;
            draft.description =
                descriptionOf(words.mid(span.start, amount->span.start - span.start), index == 0);
        }
        if (draft.direction != AiDirection::unknown)
            draft.category =
                aiChooseCategory(draft.description, draft.direction == AiDirection::expense, context);
        // 打车35，不对，是45: a part of nothing but a word of a mistake and its new sum corrects the item
        // before it, which takes the new sum; the one said wrong is no item's.
        if (figured && !drafts.isEmpty() && correctsTheOneBefore(draft.description)) {
            AiBookingDraft& before = drafts.last();
            before.amount = draft.amount;
            before.unclearAmount = draft.unclearAmount;
            before.foreignAmount = draft.foreignAmount;
            before.candidates = draft.candidates;
            before.unplaced = draft.unplaced;
            before.refersBack = false;
            continue;
        }
        if (!figured && !draft.category && !draft.unplaced) continue;
        drafts.append(draft);
    }
    return drafts;
}
