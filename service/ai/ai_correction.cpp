#include "service/ai/ai_correction.h"

#include "service/ai/ai_reading.h"
#include "service/ai/ai_words.h"

#include <QRegularExpression>

namespace {

bool isMarkChar(QChar c) {
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

QString withoutMarks(QString words) {
    words.removeIf([](QChar c) { return isMarkChar(c); });
    return words;
}

// What the words around a correction or a delete name: a sum (45那笔), words (午饭那笔), or nothing
// (刚才那笔).
struct Head {
    std::optional<Money> from;
    // Its one sum, when nothing points at it (68，刚才打错了: the sum meant).
    std::optional<AiAmountMatch> lone;
    QString named;
    bool pointed = false;  // a word that points at a record stands in it
    bool marked = false;   // a word that says "record" stands in it (那笔, 记录)
    bool stray = false;    // it holds a sum that names no record (午饭30，味道不对)
};

bool endsWithAttribute(const QString& words) {
    return std::any_of(aiAttributes().begin(), aiAttributes().end(),
                       [&](const QString& a) { return words.endsWith(a); });
}

// The words of the reading from `from` to `to` read as the head of a correction or a delete.
Head readHead(const AiReading& r, qsizetype from, qsizetype to) {
    Head read;
    const QList<AiAmountMatch> amounts = r.amountsIn(from, to);
    for (const AiAmountMatch& a : amounts) {
        qsizetype after = a.span.end();
        while (after < to && r.text.at(after).isSpace()) ++after;
        const bool pointedAt = after < to && aiPointerAt(QStringView(r.text).left(to), after, true) > 0;
        if (a.kind == AiAmountKind::sure && (pointedAt || amounts.size() == 1) && !read.from)
            read.from = a.amount;
        if (!pointedAt) read.stray = true;
        if (!pointedAt && amounts.size() == 1) read.lone = a;
    }
    // 把35改成53, 刚才那个35的改成53: one sum among pointing words and fillers names the record.
    QString words = r.text.mid(from, to - from);
    for (qsizetype i = amounts.size() - 1; i >= 0; --i)
        words.remove(amounts.at(i).span.start - from, amounts.at(i).span.length);
    for (const AiPointer& p : aiPointers()) {
        if (!words.contains(p.words)) continue;
        read.pointed = true;
        read.marked = read.marked || p.record;
        words.remove(p.words);
    }
    for (AiWordAt m = aiMistakeIn(words); m; m = aiMistakeIn(words)) words.remove(m.at, m.length);
    words = withoutMarks(words);
    // 午饭的金额, 把金额: what is changed, not which record (and the 额 of 金额 is no interjection).
    for (bool changed = true; changed;) {
        changed = false;
        for (const QString& a : aiAttributes()) {
            if (words.endsWith(a)) {
                words.chop(a.size());
                changed = true;
            }
        }
        if (endsWithAttribute(words)) continue;
        for (const QString& f : aiFillers()) {
            if (words.endsWith(f)) {
                words.chop(f.size());
                changed = true;
                break;
            }
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const QString& f : aiFillers()) {
            if (words.startsWith(f)) {
                words.remove(0, f.size());
                changed = true;
            }
            if (!endsWithAttribute(words) && words.endsWith(f)) {
                words.chop(f.size());
                changed = true;
            }
        }
    }
    read.named = words;
    if (read.stray && amounts.size() == 1 && words.isEmpty()) read.stray = false;
    return read;
}

// A word of a mistake (or of what a record really was) counts only at the head of the message or
// after words that point at a record or name one; 多记了 and 少记了 say by themselves that a record
// is meant (早餐少记了3块).
bool mistakeOfARecord(const Head& read, QStringView said) {
    return !read.stray && (read.named.isEmpty() || read.pointed || aiMistakeByHowMuch(said));
}

// The words at the head of the value after a change word: 是, 为, 成, 应该是 … and pointing words said
// again (改一下，刚才那个应该是45); their length.
qsizetype valueLead(QStringView value) {
    static const QRegularExpression lead(
        QStringLiteral("^[\\s：:，,。、]*(?:(?:刚才|刚刚|刚)?(?:那个|这个|那笔|这笔|那一笔)?\\s*(?:应该是|"
                       "应是|应该记|应记|其实是|"
                       "实际是|实际上是|实际|其实|记成)|改成|改为|是|为|成)?[\\s：:，,]*"));
    return lead.match(value).capturedLength(0);
}

// The sum or the category a correction sets, from the words between `from` and `to` after its
// change word: the sum right after it (a minus sign may stand before it) and nothing after it but
// courtesy, or a category's words alone. False when the words are more than that (改成外卖了，又花了20).
bool readValue(const AiReading& r, qsizetype from, qsizetype to, AiCorrection& c) {
    from += valueLead(QStringView(r.text).mid(from, to - from));
    const QList<AiAmountMatch> amounts = r.amountsIn(from, to);
    if (!amounts.isEmpty()) {
        const AiAmountMatch& a = amounts.first();
        const QString before = r.text.mid(from, a.span.start - from).trimmed();
        c.negative = before == u"-" || before == u"－" || before == u"−" || before == u"负";
        if (!before.isEmpty() && !c.negative) return false;
        if (!aiOnlyCourtesy(QStringView(r.text).mid(a.span.end(), to - a.span.end()))) return false;
        c.to = a;
        c.toWords = r.text.mid(a.span.start, a.span.length);
        return true;
    }
    QString words = r.text.mid(from, to - from);
    static const QRegularExpression tail(QStringLiteral(
        "(?:[\\s\\p{P}\\p{S}]|吧|了|啊|呀|哦|哈|嘛|呢|啦|就行|就好|就可以|就对|才对|谢谢你?|谢了|好的)+$"));
    words.remove(tail);
    words = words.trimmed();
    static const QRegularExpression breaks(QStringLiteral("[，,。；;！!？?\\n]"));
    if (words.isEmpty() || words.size() > 12 || words.contains(breaks)) return false;
    if (std::any_of(words.begin(), words.end(), [](QChar ch) { return ch.isDigit(); })) return false;
    c.category = words;
    return true;
}

// 是54不是45, 不是45，是54, 不是45而是54.
std::optional<AiCorrection> readSwap(const AiReading& r) {
    const QString& text = r.text;
    if (!text.contains(QStringLiteral("不是"))) return std::nullopt;
    const QList<AiAmountMatch>& amounts = r.numbers.amounts;
    if (amounts.size() != 2) return std::nullopt;
    AiCorrection c;
    const AiAmountMatch& a = amounts.at(0);
    const AiAmountMatch& b = amounts.at(1);
    QString between = text.mid(a.span.end(), b.span.start - a.span.end());
    between.remove(QRegularExpression(QStringLiteral("[\\s\\p{P}而]")));
    const QString before = text.left(a.span.start).trimmed();
    qsizetype headEnd = -1;
    if (before.endsWith(QStringLiteral("不是")) && (between == u"是" || between == u"应该是")) {
        c.from = a.amount;
        c.to = b;
        c.toWords = text.mid(b.span.start, b.span.length);
        headEnd = text.lastIndexOf(QStringLiteral("不是"), a.span.start);
    } else if (before.endsWith(u'是') && !before.endsWith(QStringLiteral("不是")) && between == u"不是") {
        c.to = a;
        c.toWords = text.mid(a.span.start, a.span.length);
        c.from = b.amount;
        headEnd = text.lastIndexOf(u'是', a.span.start);
    }
    if (headEnd < 0 || !aiOnlyCourtesy(QStringView(text).mid(b.span.end()))) return std::nullopt;
    const Head read = readHead(r, 0, headEnd);
    if (read.stray) return std::nullopt;
    c.named = read.named;
    return c;
}

// The words before a change word that name the record, and the value after it; none when either
// is more than that.
std::optional<AiCorrection> readChange(const AiReading& r, qsizetype headEnd, qsizetype valueFrom) {
    const Head read = readHead(r, 0, headEnd);
    if (read.stray) return std::nullopt;
    AiCorrection c;
    if (!readValue(r, valueFrom, r.text.size(), c)) return std::nullopt;
    c.from = read.from;
    c.named = read.named;
    return c;
}

// A pointing word and 是 (or words of what it really was) with the new sum or category: 刚才那笔是302,
// 午饭那笔是35, 奶茶那个是16, 奶茶那个实际16.
std::optional<AiCorrection> readPointedIs(const AiReading& r) {
    static const QRegularExpression is(QStringLiteral(
        "(?:那一?笔|这一?笔|上一笔|最后一笔|那个|这个)\\s*(?:其实是|实际是|实际上是|实际上|实际|其实|是)"));
    const QRegularExpressionMatch m = is.match(r.text);
    if (!m.hasMatch()) return std::nullopt;
    qsizetype pointer = m.capturedStart(0);
    while (pointer < m.capturedEnd(0) && !aiPointerAt(r.text, pointer)) ++pointer;
    // 46那个是打车: a sum and 那个 answer what waits by its amount, as a booking's words do.
    if (!aiPointerAt(r.text, pointer, true) && !r.amountsIn(0, pointer).isEmpty()) return std::nullopt;
    const qsizetype verb = pointer + aiPointerAt(r.text, pointer);
    return readChange(r, verb, m.capturedEnd(0));
}

// The words right after a delete word: its 了, 掉 or 吧, and what it deletes.
qsizetype deletedLead(QStringView after) {
    static const QRegularExpression lead(QStringLiteral("^(?:[了掉吧]|一下)+"));
    return lead.match(after).capturedLength(0);
}

}  // namespace

std::optional<AiCorrection> aiReadCorrection(const AiReading& r) {
    const QString& text = r.text;
    if (std::optional<AiCorrection> swapped = readSwap(r)) return swapped;

    // 改成 and its like: the last record, or the one the words before name.
    if (const AiWordAt change = aiChangeIn(text)) return readChange(r, change.at, change.end());
    if (std::optional<AiCorrection> pointed = readPointedIs(r)) return pointed;

    // 不对，是54; 记错了，应该是62; 午饭那笔记错了，40; 打车那笔应该是35; 奶茶其实是16.
    AiCorrection c;
    AiWordAt m = aiMistakeIn(text);
    if (!m) {
        m = aiHedgeIn(text);
        if (!m) return std::nullopt;
        c.hedged = true;
    }
    const Head read = readHead(r, 0, m.at);
    const QStringView said = QStringView(text).mid(m.at, m.length);
    if (c.hedged ? read.stray : !mistakeOfARecord(read, said)) return std::nullopt;
    c.from = read.from;
    c.named = read.named;
    qsizetype value = m.end();
    // 不对不对，是38; 记错了，应该是62: a word of the mistake said again, or a second word of the
    // correction, says no more.
    // 多记了10: what was booked too much, unless the new sum follows (多记了，应该是30).
    static const QRegularExpression newSum(
        QStringLiteral("^[\\s：:，,。、]*(?:应该是|应是|应该记|其实是|是)"));
    if (!c.hedged && aiMistakeByHowMuch(said) && !newSum.match(QStringView(text).mid(value)).hasMatch())
        c.relative = said.contains(u'多') ? -1 : 1;
    if (!c.hedged) {
        for (bool again = true; again;) {
            again = false;
            qsizetype at = value;
            while (at < text.size() && (isMarkChar(text.at(at)))) ++at;
            if (const AiWordAt more = aiMistakeIn(text, at); more && more.at == at) {
                value = more.end();
                again = true;
            }
        }
    }
    // 不对 alone: a correction that sets nothing yet.
    static const QRegularExpression should(QStringLiteral("^[\\s：:，,。、]*(?:应该是|应是)"));
    const qsizetype said2 = should.match(QStringView(text).mid(value)).capturedLength(0);
    if (!c.hedged && aiOnlyCourtesy(QStringView(text).mid(value + said2))) {
        c.relative = 0;
        // 68，刚才打错了: the sum before the mistake is the one meant.
        if (read.lone && read.named.isEmpty() && !read.marked) {
            c.from.reset();
            c.to = read.lone;
            c.toWords = text.mid(read.lone->span.start, read.lone->span.length);
        }
        return c;
    }
    if (!readValue(r, value, text.size(), c)) {
        // 其实奶茶是16: the words after the hedge name the record, 是 sets the sum.
        const qsizetype is = text.indexOf(u'是', value);
        if (!c.hedged || !read.named.isEmpty() || is < 0) return std::nullopt;
        const Head named = readHead(r, value, is);
        if (named.stray || named.from || named.named.isEmpty()) return std::nullopt;
        if (!readValue(r, is + 1, text.size(), c) || !c.to) return std::nullopt;
        c.named = named.named;
    }
    // 多记了 with a category after it says nothing of one.
    if (c.relative != 0 && !c.to) return std::nullopt;
    return c;
}

std::optional<AiDeletion> aiReadDeletion(const AiReading& r) {
    const QString& text = r.text;
    AiWordAt m = aiDeleteIn(text);
    bool needsPointer = false;
    if (!m) {
        // 刚才那笔不要了, 上一笔取消: a record pointed at and let go.
        m = aiLetGoIn(text);
        if (!m) return std::nullopt;
        needsPointer = true;
    }
    const Head before = readHead(r, 0, m.at);
    const qsizetype rest = m.end() + deletedLead(QStringView(text).mid(m.end()));
    const Head after = readHead(r, rest, text.size());
    if (before.stray || after.stray) return std::nullopt;
    if (needsPointer && !before.marked) return std::nullopt;
    if (!before.named.isEmpty() && !after.named.isEmpty()) return std::nullopt;
    AiDeletion d;
    d.from = before.from ? before.from : after.from;
    d.named = before.named.isEmpty() ? after.named : before.named;
    d.marked = before.marked || after.marked;
    d.pointed = before.pointed || after.pointed;
    // More words than a record's name tell of something else: no delete of a record (readHead has
    // dropped the marks, so a clause break cannot stand in them).
    if (d.named.size() > 12) return std::nullopt;
    return d;
}

QString aiSpeaksOfChange(const AiReading& r) {
    const QString& text = r.text;
    if (const AiWordAt m = aiChangeIn(text)) return text.mid(m.at, m.length);
    if (const AiWordAt m = aiDeleteIn(text)) return text.mid(m.at, m.length);
    const AiWordAt m = aiMistakeIn(text);
    if (!m) return {};
    const QString said = text.mid(m.at, m.length);
    return mistakeOfARecord(readHead(r, 0, m.at), said) ? said : QString();
}

bool aiIsDeletionWords(const QString& words) {
    return bool(aiDeleteIn(words));
}
