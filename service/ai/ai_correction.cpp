#include "service/ai/ai_correction.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& marks() {
    static const QRegularExpression re(QStringLiteral("[\\s\\p{P}\\p{S}]"));
    return re;
}

// Words that point at a record without naming it, longest first. Those that say "record" mark
// the words before them as a record's (午饭那笔).
struct Pointer {
    QString words;
    bool record;
};
const QList<Pointer>& pointers() {
    static const QList<Pointer> words{
        {QStringLiteral("刚才记的那一笔"), true}, {QStringLiteral("刚才记的那笔"), true},
        {QStringLiteral("刚刚记的那笔"), true},   {QStringLiteral("刚记的那笔"), true},
        {QStringLiteral("刚才那一笔"), true},     {QStringLiteral("刚才那笔"), true},
        {QStringLiteral("刚刚那笔"), true},       {QStringLiteral("刚那笔"), true},
        {QStringLiteral("最后一笔"), true},       {QStringLiteral("上一笔"), true},
        {QStringLiteral("最后一条"), true},       {QStringLiteral("上一条"), true},
        {QStringLiteral("刚才那条"), true},       {QStringLiteral("刚刚那条"), true},
        {QStringLiteral("那一笔"), true},         {QStringLiteral("这一笔"), true},
        {QStringLiteral("的那笔"), true},         {QStringLiteral("那笔"), true},
        {QStringLiteral("这笔"), true},           {QStringLiteral("的记录"), true},
        {QStringLiteral("这条记录"), true},       {QStringLiteral("那条记录"), true},
        {QStringLiteral("记录"), true},           {QStringLiteral("那条"), true},
        {QStringLiteral("这条"), true},           {QStringLiteral("刚才记的"), false},
        {QStringLiteral("刚记的"), false},        {QStringLiteral("那个"), false},
        {QStringLiteral("这个"), false},          {QStringLiteral("刚才的"), false},
        {QStringLiteral("刚才"), false},          {QStringLiteral("刚刚"), false}};
    return words;
}

// What a record has that a correction changes: its sum or its category (金额改成68, 分类改成交通).
const QStringList& attributes() {
    static const QStringList words{QStringLiteral("金额"), QStringLiteral("钱数"), QStringLiteral("数额"),
                                   QStringLiteral("价钱"), QStringLiteral("价格"), QStringLiteral("分类"),
                                   QStringLiteral("类别"), QStringLiteral("类目"), QStringLiteral("钱")};
    return words;
}

// Words around a correction or a delete that name nothing.
const QStringList& fillers() {
    static const QStringList words{
        QStringLiteral("不好意思"), QStringLiteral("麻烦"), QStringLiteral("帮我"), QStringLiteral("帮忙"),
        QStringLiteral("其实"),     QStringLiteral("应该"), QStringLiteral("好像"), QStringLiteral("我"),
        QStringLiteral("你"),       QStringLiteral("把"),   QStringLiteral("将"),   QStringLiteral("给"),
        QStringLiteral("请"),       QStringLiteral("哦"),   QStringLiteral("啊"),   QStringLiteral("嗯"),
        QStringLiteral("呃"),       QStringLiteral("额"),   QStringLiteral("哎"),   QStringLiteral("诶"),
        QStringLiteral("唉"),       QStringLiteral("的"),   QStringLiteral("记"),   QStringLiteral("是"),
        QStringLiteral("块"),       QStringLiteral("元"),   QStringLiteral("那"),   QStringLiteral("这"),
        QStringLiteral("刚")};
    return words;
}

// The words of a mistake: 不对, 错了, 记错了, 说错了, 写错了, 打错了 …
const QRegularExpression& mistake() {
    static const QRegularExpression words(QStringLiteral(
        "(?:记|说|打|写|搞|弄|输|算|填|录|报)错了?|(?:多|少)(?:记|算|写|打)了|(?:记|算|写|打)(?:多|少)了|"
        "不对|错了|有误"));
    return words;
}

// Words that change a record: 改成, 改为, 改一下 …
const QRegularExpression& change() {
    static const QRegularExpression words(
        QStringLiteral("改成|改为|改到|改回|改一下|改下|更正为|更正成|更改为|调成|调整为|调整成"));
    return words;
}

// Words that delete one.
const QRegularExpression& deletion() {
    static const QRegularExpression words(QStringLiteral("删掉|删除|删去|删了|删|撤销|撤回|撤掉|作废"));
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

void dropFillers(QString& words) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const QString& f : fillers()) {
            if (words.startsWith(f)) {
                words.remove(0, f.size());
                changed = true;
            }
            if (words.endsWith(f)) {
                words.chop(f.size());
                changed = true;
            }
        }
    }
}

Head readHead(const QString& head) {
    Head read;
    QString words = head;
    const QList<AiAmountMatch> amounts = aiFindAmounts(words);
    for (const AiAmountMatch& a : amounts) {
        qsizetype after = a.span.end();
        while (after < words.size() && words.at(after).isSpace()) ++after;
        const bool pointedAt = std::any_of(pointers().begin(), pointers().end(), [&](const Pointer& p) {
            return p.record && words.mid(after, p.words.size()) == p.words;
        });
        if (a.kind == AiAmountKind::sure && (pointedAt || amounts.size() == 1) && !read.from)
            read.from = a.amount;
        if (!pointedAt) read.stray = true;
        if (!pointedAt && amounts.size() == 1) read.lone = a;
    }
    // 把35改成53, 刚才那个35的改成53: one sum among pointing words and fillers names the record.
    for (qsizetype i = amounts.size() - 1; i >= 0; --i)
        words.remove(amounts.at(i).span.start, amounts.at(i).span.length);
    for (const Pointer& p : pointers()) {
        if (!words.contains(p.words)) continue;
        read.pointed = true;
        read.marked = read.marked || p.record;
        words.remove(p.words);
    }
    words.remove(mistake());
    words.remove(marks());
    // 午饭的金额, 把金额: what is changed, not which record (and the 额 of 金额 is no interjection).
    for (bool changed = true; changed;) {
        changed = false;
        for (const QString& a : attributes()) {
            if (words.endsWith(a)) {
                words.chop(a.size());
                changed = true;
            }
        }
        const qsizetype before = words.size();
        for (const QString& f : fillers()) {
            if (words.endsWith(f) && !std::any_of(attributes().begin(), attributes().end(),
                                                  [&](const QString& a) { return words.endsWith(a); })) {
                words.chop(f.size());
                break;
            }
        }
        changed = changed || words.size() != before;
    }
    dropFillers(words);
    read.named = words;
    if (read.stray && amounts.size() == 1 && words.isEmpty()) read.stray = false;
    return read;
}

// 多记了, 少记了: a word of a mistake that tells by how much a record is off.
bool byHowMuch(const QString& said) {
    return said.contains(u'多') || said.contains(u'少');
}

// A word of a mistake (or 应该是) counts only at the head of the message or after words that point at
// a record; 多记了 and 少记了 say by themselves that a record is meant (早餐少记了3块).
bool mistakeOfARecord(const Head& read, const QString& said) {
    return !read.stray && (read.named.isEmpty() || read.pointed || byHowMuch(said));
}

// True when nothing but marks, particles and courtesies stand in the words (吧, 就行, 谢谢).
bool onlyCourtesy(const QString& words) {
    static const QRegularExpression courtesy(QStringLiteral(
        "^(?:[\\s\\p{P}\\p{S}]|吧|了|啊|呀|哦|哈|嘛|呢|啦|就行|就好|就可以|就对|才对|谢谢你?|谢了|多谢|感谢|"
        "好的|好吗|行吗|可以吗|麻烦了|拜托)*$"));
    return courtesy.match(words).hasMatch();
}

// The sum or the category a correction sets, from the words after its change word: the sum right
// after it (a minus sign may stand before it) and nothing after it but courtesy, or a category's
// words alone. False when the words are more than that (改成外卖了，又花了20).
bool readValue(const QString& value, AiCorrection& c) {
    // 改一下，刚才那个应该是45: a pointing word may come again before the sum.
    static const QRegularExpression lead(
        QStringLiteral("^[\\s：:，,。、]*(?:(?:刚才|刚刚|刚)?(?:那个|这个|那笔|这笔|那一笔)?\\s*(?:应该是|"
                       "应是|其实是)|改成|改为|是|为|成)?"
                       "[\\s：:，,]*"));
    QString words = value;
    words.remove(lead);
    const QList<AiAmountMatch> amounts = aiFindAmounts(words);
    if (!amounts.isEmpty()) {
        const AiAmountMatch& a = amounts.first();
        const QString before = words.left(a.span.start).trimmed();
        c.negative = before == u"-" || before == u"－" || before == u"−" || before == u"负";
        if (!before.isEmpty() && !c.negative) return false;
        if (!onlyCourtesy(words.mid(a.span.end()))) return false;
        c.to = a;
        c.toWords = words.mid(a.span.start, a.span.length);
        return true;
    }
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
std::optional<AiCorrection> readSwap(const QString& text) {
    if (!text.contains(QStringLiteral("不是"))) return std::nullopt;
    const QList<AiAmountMatch> amounts = aiFindAmounts(text);
    if (amounts.size() != 2) return std::nullopt;
    AiCorrection c;
    const AiAmountMatch& a = amounts.at(0);
    const AiAmountMatch& b = amounts.at(1);
    QString between = text.mid(a.span.end(), b.span.start - a.span.end());
    between.remove(QRegularExpression(QStringLiteral("[\\s\\p{P}而]")));
    const QString before = text.left(a.span.start).trimmed();
    std::optional<QString> head;
    if (before.endsWith(QStringLiteral("不是")) && (between == u"是" || between == u"应该是")) {
        c.from = a.amount;
        c.to = b;
        c.toWords = text.mid(b.span.start, b.span.length);
        head = before.chopped(2);
    } else if (before.endsWith(u'是') && !before.endsWith(QStringLiteral("不是")) && between == u"不是") {
        c.to = a;
        c.toWords = text.mid(a.span.start, a.span.length);
        c.from = b.amount;
        head = before.chopped(1);
    }
    if (!head || !onlyCourtesy(text.mid(b.span.end()))) return std::nullopt;
    const Head read = readHead(*head);
    if (read.stray) return std::nullopt;
    c.named = read.named;
    return c;
}

// The words before a change word that name the record, and the value after it; none when either
// is more than that.
std::optional<AiCorrection> readChange(const QString& head, const QString& value) {
    const Head read = readHead(head);
    if (read.stray) return std::nullopt;
    AiCorrection c;
    if (!readValue(value, c)) return std::nullopt;
    c.from = read.from;
    c.named = read.named;
    return c;
}

// A pointing word and 是 with the new sum or category (刚才那笔是302, 午饭那笔是35).
std::optional<AiCorrection> readPointedIs(const QString& text) {
    static const QRegularExpression is(QStringLiteral("(?:那一?笔|这一?笔|上一笔|最后一笔)\\s*(?:其实)?是"));
    const QRegularExpressionMatch m = is.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return readChange(text.left(m.capturedEnd(0) - 1), text.mid(m.capturedEnd(0)));
}

// The words right after a delete word: its 了, 掉 or 吧, and what it deletes.
QString deletedWords(const QString& after) {
    static const QRegularExpression lead(QStringLiteral("^(?:[了掉吧]|一下)+"));
    QString words = after;
    words.remove(lead);
    return words;
}

}  // namespace

std::optional<AiCorrection> aiReadCorrection(const QString& whole) {
    const QString text = aiBounded(whole).trimmed();
    if (std::optional<AiCorrection> swapped = readSwap(text)) return swapped;

    // 改成 and its like: the last record, or the one the words before name.
    if (const QRegularExpressionMatch m = change().match(text); m.hasMatch())
        return readChange(text.left(m.capturedStart(0)), text.mid(m.capturedEnd(0)));
    if (std::optional<AiCorrection> pointed = readPointedIs(text)) return pointed;

    // 不对，是54; 记错了，应该是62; 午饭那笔记错了，40; 打车那笔应该是35.
    AiCorrection c;
    QRegularExpressionMatch m = mistake().match(text);
    if (!m.hasMatch()) {
        static const QRegularExpression should(QStringLiteral("应该是|应是"));
        m = should.match(text);
        if (!m.hasMatch()) return std::nullopt;
        c.hedged = true;
    }
    const Head read = readHead(text.left(m.capturedStart(0)));
    if (!mistakeOfARecord(read, m.captured(0))) return std::nullopt;
    c.from = read.from;
    c.named = read.named;
    QString value = text.mid(m.capturedEnd(0));
    // 不对不对，是38; 记错了，应该是62: a word of the mistake said again, or a second word of the
    // correction, says no more.
    // 多记了10: what was booked too much, unless the new sum follows (多记了，应该是30).
    const QString said = m.captured(0);
    static const QRegularExpression newSum(QStringLiteral("^[\\s：:，,。、]*(?:应该是|应是|其实是|是)"));
    if (!c.hedged && byHowMuch(said) && !newSum.match(value).hasMatch())
        c.relative = said.contains(u'多') ? -1 : 1;
    if (!c.hedged) {
        static const QRegularExpression again(QStringLiteral("^(?:[\\s：:，,。、！!]*(?:") +
                                              mistake().pattern() + QStringLiteral("))+"));
        value.remove(again);
        value.remove(QRegularExpression(QStringLiteral("^[\\s：:，,。、]*(?:应该是|应是)")));
    }
    // 不对 alone: a correction that sets nothing yet.
    if (!c.hedged && onlyCourtesy(value)) {
        c.relative = 0;
        // 68，刚才打错了: the sum before the mistake is the one meant.
        if (read.lone && read.named.isEmpty() && !read.marked) {
            c.from.reset();
            c.to = read.lone;
            c.toWords = text.mid(read.lone->span.start, read.lone->span.length);
        }
        return c;
    }
    if (!readValue(value, c)) return std::nullopt;
    // 多记了 with a category after it says nothing of one.
    if (c.relative != 0 && !c.to) return std::nullopt;
    return c;
}

std::optional<AiDeletion> aiReadDeletion(const QString& whole) {
    const QString text = aiBounded(whole).trimmed();
    QRegularExpressionMatch m = deletion().match(text);
    bool needsPointer = false;
    if (!m.hasMatch()) {
        // 刚才那笔不要了, 上一笔取消: a record pointed at and let go.
        static const QRegularExpression letGo(
            QStringLiteral("不用记了|别记了|不要了|不记了|不算了|不用了|取消"));
        m = letGo.match(text);
        if (!m.hasMatch()) return std::nullopt;
        needsPointer = true;
    }
    const Head before = readHead(text.left(m.capturedStart(0)));
    QString rest = deletedWords(text.mid(m.capturedEnd(0)));
    const Head after = readHead(rest);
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

QString aiSpeaksOfChange(const QString& whole) {
    const QString text = aiBounded(whole).trimmed();
    if (const QRegularExpressionMatch m = change().match(text); m.hasMatch()) return m.captured(0);
    if (const QRegularExpressionMatch m = deletion().match(text); m.hasMatch()) return m.captured(0);
    const QRegularExpressionMatch m = mistake().match(text);
    if (!m.hasMatch()) return {};
    return mistakeOfARecord(readHead(text.left(m.capturedStart(0))), m.captured(0)) ? m.captured(0)
                                                                                    : QString();
}

bool aiIsDeletionWords(const QString& words) {
    return deletion().match(words).hasMatch();
}
