#include "service/ai/ai_correction.h"

#include <QRegularExpression>

namespace {

// Blanks, marks and the particles that end a clause.
QString stripped(QString text) {
    static const QRegularExpression ends(
        QStringLiteral("^[\\s\\p{P}\\p{S}]+|[\\s\\p{P}\\p{S}吧了啊呀哦嘛的]+$"));
    text.remove(ends);
    return text;
}

// Words that point at a record without naming it.
const QStringList& pointers() {
    static const QStringList words{
        QStringLiteral("刚才那一笔"), QStringLiteral("刚才那笔"), QStringLiteral("刚刚那笔"),
        QStringLiteral("最后一笔"),   QStringLiteral("上一笔"),   QStringLiteral("那一笔"),
        QStringLiteral("这一笔"),     QStringLiteral("的那笔"),   QStringLiteral("那笔"),
        QStringLiteral("这笔"),       QStringLiteral("那个"),     QStringLiteral("这个"),
        QStringLiteral("刚才的"),     QStringLiteral("刚才"),     QStringLiteral("刚刚")};
    return words;
}

// Words around a correction that name nothing.
const QStringList& fillers() {
    static const QStringList words{
        QStringLiteral("不好意思"), QStringLiteral("麻烦"), QStringLiteral("帮我"), QStringLiteral("其实"),
        QStringLiteral("应该"),     QStringLiteral("我"),   QStringLiteral("你"),   QStringLiteral("把"),
        QStringLiteral("给"),       QStringLiteral("请"),   QStringLiteral("哦"),   QStringLiteral("啊"),
        QStringLiteral("嗯"),       QStringLiteral("呃"),   QStringLiteral("额"),   QStringLiteral("的"),
        QStringLiteral("记"),       QStringLiteral("是"),   QStringLiteral("块"),   QStringLiteral("元")};
    return words;
}

// The words of a mistake: 不对, 错了, 记错了, 说错了 …
const QRegularExpression& mistake() {
    static const QRegularExpression words(QStringLiteral("(?:记|说|打|写|搞|弄|输|算)错了?|不对|错了"));
    return words;
}

// What the words before a correction name: a sum (45那笔), words (午饭那笔), or nothing (刚才那笔).
struct Head {
    std::optional<Money> from;
    QString named;
    bool pointed = false;  // a word that points at a record stands in it
    bool stray = false;    // it holds a sum that names no record (午饭30，味道不对)
};

Head readHead(const QString& head) {
    Head read;
    QString words = head;
    const QList<AiAmountMatch> amounts = aiFindAmounts(words);
    for (const AiAmountMatch& a : amounts) {
        qsizetype after = a.span.end();
        while (after < words.size() && words.at(after).isSpace()) ++after;
        const bool pointedAt = std::any_of(pointers().begin(), pointers().end(),
                                           [&](const QString& p) { return words.mid(after, p.size()) == p; });
        if (a.kind == AiAmountKind::sure && (pointedAt || amounts.size() == 1) && !read.from)
            read.from = a.amount;
        if (!pointedAt) read.stray = true;
    }
    for (qsizetype i = amounts.size() - 1; i >= 0; --i)
        words.remove(amounts.at(i).span.start, amounts.at(i).span.length);
    for (const QString& p : pointers()) {
        if (words.contains(p)) read.pointed = true;
        words.remove(p);
    }
    words.remove(mistake());
    static const QRegularExpression marks(QStringLiteral("[\\s\\p{P}\\p{S}]"));
    words.remove(marks);
    // Words that name nothing, at either end (我把午饭那笔 … : 午饭).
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
    read.named = words;
    return read;
}

// The sum or the category a correction sets, from the words after its change word.
void readValue(const QString& value, AiCorrection& c) {
    static const QRegularExpression lead(
        QStringLiteral("^[\\s：:，,。、]*(?:应该是|应是|其实是|改成|改为|是|为|成)?"));
    QString words = value;
    words.remove(lead);
    const QList<AiAmountMatch> amounts = aiFindAmounts(words);
    if (!amounts.isEmpty()) {
        const AiAmountMatch& a = amounts.first();
        c.to = a;
        c.toWords = words.mid(a.span.start, a.span.length);
        qsizetype sign = a.span.start;
        while (sign > 0 && words.at(sign - 1).isSpace()) --sign;
        c.negative = sign > 0 && QStringLiteral("-－−负").contains(words.at(sign - 1));
        return;
    }
    c.category = stripped(words);
}

}  // namespace

std::optional<AiCorrection> aiReadCorrection(const QString& whole) {
    const QString text = aiBounded(whole).trimmed();
    AiCorrection c;

    // 是54不是45, 不是45，是54, 不是45而是54.
    const QList<AiAmountMatch> amounts = aiFindAmounts(text);
    if (amounts.size() == 2) {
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
        if (head) {
            const Head read = readHead(*head);
            if (read.stray) return std::nullopt;
            c.named = read.named;
            return c;
        }
    }

    // 改成 and 改为 always change: the last record, or the one the words before name.
    static const QRegularExpression change(QStringLiteral("改成|改为|更正为|更正成"));
    if (const QRegularExpressionMatch m = change.match(text); m.hasMatch()) {
        const Head read = readHead(text.left(m.capturedStart(0)));
        c.from = read.from;
        c.named = read.named;
        readValue(text.mid(m.capturedEnd(0)), c);
        return c;
    }

    // 不对，是54; 记错了，应该是62; 午饭那笔记错了，40; 打车那笔应该是35.
    QRegularExpressionMatch m = mistake().match(text);
    if (!m.hasMatch()) {
        static const QRegularExpression should(QStringLiteral("应该是|应是"));
        m = should.match(text);
        if (!m.hasMatch()) return std::nullopt;
        c.hedged = true;
    }
    const Head read = readHead(text.left(m.capturedStart(0)));
    // Only at the head of the message, or after words that point at a record.
    if (read.stray || (!read.named.isEmpty() && !read.pointed)) return std::nullopt;
    c.from = read.from;
    c.named = read.named;
    QString value = text.mid(m.capturedEnd(0));
    // 记错了，应该是62: the second word of the correction says no more.
    if (!c.hedged) value.remove(QRegularExpression(QStringLiteral("^[\\s：:，,。、]*(?:应该是|应是)")));
    readValue(value, c);
    if (c.hedged && !c.to && c.category.isEmpty()) return std::nullopt;
    return c;
}
