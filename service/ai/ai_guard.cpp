/*
 * Finds what is left of a clause once its understood parts are masked out. One flag per character
 * is set for the caller's placed spans and for everyday words that merely contain a numeral. Two
 * patterns then look for rough-sum and time words, and a separate scan collects runs of numerals.
 * All of them read the same flags, so the masking must be finished first. Results are gathered
 * kind by kind and sorted by position at the end.
 */
#include "service/ai/ai_guard.h"

#include <QRegularExpression>

namespace {

bool isNumeral(QChar c) {
    static const QString numerals = QStringLiteral("零〇一二两三四五六七八九十百千万亿几");
    return (c >= u'0' && c <= u'9') || numerals.contains(c);
}

// What joins a number's characters into one word: its point and thousands commas, and the units
// and letters right after it (3k, 20w, 十块).
bool joinsNumber(QChar c) {
    // Both cases of k and w are listed because the lookup is case-sensitive. These characters
    // extend a number already begun but cannot start one, so a lone 块 is no leftover.
    static const QString joining = QStringLiteral(".,kKwW块元毛角分");
    return joining.contains(c);
}

// Everyday words that hold a numeral and say nothing of a sum, a count or a day.
const QStringList& everydayWords() {
    // Matched as plain substrings, without word boundaries, so an entry added here hides its
    // numeral wherever those characters stand together.
    static const QStringList words{
        QStringLiteral("一共"),     QStringLiteral("一起"),   QStringLiteral("一下"),
        QStringLiteral("一点"),     QStringLiteral("一些"),   QStringLiteral("一样"),
        QStringLiteral("一直"),     QStringLiteral("一般"),   QStringLiteral("一定"),
        QStringLiteral("一切"),     QStringLiteral("一边"),   QStringLiteral("一会"),
        QStringLiteral("一同"),     QStringLiteral("一路"),   QStringLiteral("一致"),
        QStringLiteral("一旦"),     QStringLiteral("一并"),   QStringLiteral("一块儿"),
        QStringLiteral("一次性"),   QStringLiteral("一家"),   QStringLiteral("一口气"),
        QStringLiteral("一半"),     QStringLiteral("一阵"),   QStringLiteral("一趟"),
        QStringLiteral("统一"),     QStringLiteral("万一"),   QStringLiteral("唯一"),
        QStringLiteral("同一"),     QStringLiteral("零食"),   QStringLiteral("零钱"),
        QStringLiteral("零花钱"),   QStringLiteral("零用钱"), QStringLiteral("零件"),
        QStringLiteral("零碎"),     QStringLiteral("零售"),   QStringLiteral("零头"),
        QStringLiteral("零工"),     QStringLiteral("三明治"), QStringLiteral("三星"),
        QStringLiteral("三亚"),     QStringLiteral("四川"),   QStringLiteral("四季"),
        QStringLiteral("五金"),     QStringLiteral("五花肉"), QStringLiteral("五粮液"),
        QStringLiteral("六味"),     QStringLiteral("七喜"),   QStringLiteral("八宝粥"),
        QStringLiteral("九阳"),     QStringLiteral("十分"),   QStringLiteral("十足"),
        QStringLiteral("百货"),     QStringLiteral("百度"),   QStringLiteral("百事"),
        QStringLiteral("百果园"),   QStringLiteral("千万"),   QStringLiteral("千层"),
        QStringLiteral("万达"),     QStringLiteral("万能"),   QStringLiteral("茶几"),
        QStringLiteral("几乎"),     QStringLiteral("两口子"), QStringLiteral("双十一"),
        QStringLiteral("双十二"),   QStringLiteral("二手"),   QStringLiteral("一手"),
        QStringLiteral("二维码"),   QStringLiteral("一口价"), QStringLiteral("三口之家"),
        QStringLiteral("一家三口"), QStringLiteral("五星"),   QStringLiteral("三轮"),
        QStringLiteral("十字路口"), QStringLiteral("百分百"), QStringLiteral("六一"),
        QStringLiteral("三里屯"),   QStringLiteral("五道口"), QStringLiteral("九寨沟"),
        QStringLiteral("八达岭"),   QStringLiteral("万象城")};
    return words;
}

}  // namespace

QList<AiLeftover> aiLeftovers(const QString& text, const QList<AiSpan>& placed) {
    QList<bool> covered(text.size(), false);
    // Both bounds are clamped to the text, so a span that starts below zero or ends past the last
    // character cannot index outside the flags.
    for (const AiSpan& span : placed)
        for (qsizetype i = std::max<qsizetype>(0, span.start); i < span.end() && i < text.size(); ++i)
            covered[i] = true;
    for (const QString& word : everydayWords())
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
            for (qsizetype i = at; i < at + word.size() && i < text.size(); ++i) covered[i] = true;
    const auto wholeCovered = [&](qsizetype start, qsizetype end) {
        for (qsizetype i = start; i < end; ++i)
            if (!covered.at(i)) return false;
        return true;
    };

    QList<AiLeftover> found;
    static const QRegularExpression rough(QStringLiteral(
        "差不多|大概|大约|大致|约莫|约摸|将近|估计|估摸|左右|出头|开外|起码|至少|顶多|最多|少说|不止"));
    // The lookaheads keep 月 before 中午 from reading as 月中, and keep words of place such as 前面 or 后边
    // from completing a 天前 or 天后 match.
    static const QRegularExpression time(QStringLiteral(
        "大+[前后]|前天|后天|昨|明天|明日|今天|今日|[上下这本]+个?(?:周|星期|礼拜|月)|[前去今明后]年|"
        "月(?:[初底末]|中(?!午))|年[初中底末]|[上中下]旬|(?:周|星期|礼拜)[一二三四五六日天末]|"
        "(?:天|日|周|星期|礼拜|月|年)[之以]?[前后](?![面边台端门])|前几天|前些天|前阵子|前段时间|上次|上回"));
    for (const auto& [pattern, kind] :
         {std::pair{&rough, AiLeftoverKind::rough}, std::pair{&time, AiLeftoverKind::time}}) {
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // A partly placed match is reported with its whole span: in 3天前 with just 3天 placed,
            // 天前 comes back as start 1, length 2.
            if (!wholeCovered(match.capturedStart(0), match.capturedEnd(0)))
                found.append({kind, {match.capturedStart(0), match.capturedLength(0)}});
        }
    }
    // Takes the longest run from an unmasked numeral, stopping at a masked character. In 一共30块 the
    // word 一共 is masked, so the run is start 2, length 3; 3块5 is one run of three characters.
    for (qsizetype i = 0; i < text.size();) {
        if (covered.at(i) || !isNumeral(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && !covered.at(end) &&
               (isNumeral(text.at(end)) || joinsNumber(text.at(end))))
            ++end;
        found.append({AiLeftoverKind::number, {i, end - i}});
        i = end;
    }
    // Needed because the searches ran one kind after another. Spans of different kinds may
    // overlap: 前几天 with nothing placed yields the time word at 0 and the number 几 at 1.
    std::sort(found.begin(), found.end(),
              [](const AiLeftover& a, const AiLeftover& b) { return a.span.start < b.span.start; });
    return found;
}
