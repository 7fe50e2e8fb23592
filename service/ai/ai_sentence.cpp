/*
 * Holds the text groundwork that other readers build on: bounding and folding a message, blanking
 * parts of it and telling whether it speaks of income. Folding and blanking replace characters one
 * for one, so a position found in one form of the text holds in the others. The income test works
 * on the bounded text and goes from plain words to patterns, stopping at the first hit.
 */
#include "service/ai/ai_sentence.h"

#include <QRegularExpression>

// Works on its own copy and never changes the length: １２．５ becomes 12.5, still four characters.
// ASCII is skipped early since it needs no folding.
QString aiFoldDigits(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) continue;
        if (u == u'．' || u == u'﹒')
            c = u'.';
        else if (c.category() == QChar::Number_DecimalDigit)
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

// The place in the string is the value, so 零 must stay first. Any other character, ASCII digits
// included, gives -1.
int aiChineseDigit(QChar c) {
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (c == u'两') return 2;
    if (c == u'〇') return 0;
    return int(digits.indexOf(c));
}

// Cuts before folding, so a very long message costs no more than the bound. The bound counts
// UTF-16 units.
QString aiBounded(const QString& text) {
    return aiFoldDigits(text.size() > kAiMaxReadChars ? text.left(kAiMaxReadChars) : text);
}

QString aiMasked(QString text, const QList<AiSpan>& spans) {
    // The check against the text's size lets a span run past the end; overlapping spans do no
    // harm, as a blank is just written twice.
    for (const AiSpan& span : spans)
        for (qsizetype i = span.start; i < span.end() && i < text.size(); ++i) text[i] = u' ';
    return text;
}

bool aiIsIncomeText(const QString& whole) {
    const QString text = aiBounded(whole);
    static const QStringList words{
        QStringLiteral("工资"),   QStringLiteral("收入"),       QStringLiteral("收到"),
        QStringLiteral("进账"),   QStringLiteral("奖金"),       QStringLiteral("报销"),
        QStringLiteral("退款"),   QStringLiteral("利息"),       QStringLiteral("分红"),
        QStringLiteral("返现"),   QStringLiteral("到账"),       QStringLiteral("转来"),
        QStringLiteral("理赔"),   QStringLiteral("赔付"),       QStringLiteral("收益"),
        QStringLiteral("退回"),   QStringLiteral("退还"),       QStringLiteral("返还"),
        QStringLiteral("中奖"),   QStringLiteral("稿费"),       QStringLiteral("提成"),
        QStringLiteral("薪水"),   QStringLiteral("年终奖"),     QStringLiteral("赚了"),
        QStringLiteral("挣了"),   QStringLiteral("回款"),       QStringLiteral("收租"),
        QStringLiteral("退税"),   QStringLiteral("公积金提取"), QStringLiteral("发工资"),
        QStringLiteral("退押金"), QStringLiteral("押金退"),     QStringLiteral("退给我"),
        QStringLiteral("退了我"), QStringLiteral("退我"),       QStringLiteral("返给我"),
        QStringLiteral("返了我"), QStringLiteral("返我"),       QStringLiteral("返了"),
        QStringLiteral("返利"),   QStringLiteral("退钱"),       QStringLiteral("公积金提"),
        QStringLiteral("拿回来"), QStringLiteral("要回来"),     QStringLiteral("收回")};
    for (const QString& word : words)
        if (text.contains(word)) return true;
    // Money sent to the speaker: a verb of sending before 给我 or after it, or one that comes back
    // (小李转账给我, 给我转了, 打过来, 退回来); 给我妈 and 给我自己买 are for someone, not to the speaker.
    static const QRegularExpression toMe(
        QStringLiteral("(?:转账|转|打|汇|发|还|退|返|赔|付|塞|寄)了?给我(?!["
                       "们妈爸爷奶姥外公婆老儿女闺媳弟哥姐妹对家自俩买])|"
                       "(?:红包|钱|款)给我(?![们妈爸爷奶姥外公婆老儿女闺媳弟哥姐妹对家自俩买])|给我(?:转|打|"
                       "汇|发|还|退|返|赔|付|塞|红包)|(?:转|打|汇|退|返|还)(?:了我|我)(?![们妈爸])|"
                       "(?:转|打|汇|退|返|划|存)(?:过来|回来|进来|到我)|入账|收款|(?<![外叫点])卖了|"
                       "(?:给我|退了)\\s*(?=[0-9０-９零一二两三四五六七八九十百千万¥￥])|(?<![我你])给的"));
    // Money a payer gave the speaker (房客交了房租, 客户付了尾款), or money named and taken in (租金收了).
    static const QRegularExpression paidIn(QStringLiteral(
        "(?:房客|租客|租户|客户|顾客|学员|家长|买家|甲方)(?:已经|刚)?(?:交了|付了|给了|转了|打了|结了)|"
        "(?:租金|房租|押金|货款|尾款|定金|订金|欠款|利息|分红|工钱)(?:已经|都)?收(?:了|到|回)"));
    // Has to stay ahead of the character test below: 租金收了 holds none of those characters and would
    // be turned away there.
    if (paidIn.match(text).hasMatch()) return true;
    // Each form holds one of these characters: most parts hold none and skip the pattern.
    static const QString marks = QStringLiteral("我来账款卖退的");
    // A form added to toMe must contain one of these characters, or its character must be added
    // here; otherwise the pattern is never tried for it. 午饭35 leaves at this point, and so does an
    // empty text.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return marks.contains(c); })) return false;
    // 朋友给的200 passes the character test through 的 and matches 给的, so it is income; in 我给的200 the
    // lookbehind sees 我 and the answer is false.
    return toMe.match(text).hasMatch();
}
