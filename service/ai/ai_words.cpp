/*
 * Holds the Chinese words and patterns by which a bookkeeping message is understood, and the small
 * tests built on them. Some functions hand out fixed word lists, some give the place and length of
 * the first match in a text, and others sort a short answer into a few cases. The lists and
 * patterns are function-local statics, built at first use and shared by later calls. Where a loop
 * or a pattern takes the first hit, longer words must stand before the shorter ones they contain.
 * aiWithoutEdgeFillers joins the pointers and fillers to cut a phrase down to its name.
 */
#include "service/ai/ai_words.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The same classes as [\s\p{P}\p{S}] in the patterns below, for one character; the two should be
// changed together.
bool isMark(QChar c) {
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

// The start is counted from the beginning of the text, not from `from`, so a caller can go on
// searching from start plus length. No match gives a default AiWordAt.
AiWordAt firstMatch(const QRegularExpression& words, QStringView text, qsizetype from) {
    const QRegularExpressionMatch m = words.match(text, from);
    if (!m.hasMatch()) return {};
    return {m.capturedStart(0), m.capturedLength(0)};
}

bool startsWithAny(QStringView text, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.startsWith(w); });
}

}  // namespace

// Order matters: aiPointerAt takes the first word that fits at a place, and aiWithoutEdgeFillers
// the first that fits at the end. So 刚才那笔 stands before both 刚才 and 那笔, and 的记录 before 记录. The
// flag is true for words with 笔, 条 or 记录, which name a record, and false for looser ones such as
// 那个 or 刚才.
const QList<AiPointer>& aiPointers() {
    static const QList<AiPointer> words{
        {QStringLiteral("刚才记的那一笔"), true}, {QStringLiteral("刚才记的那笔"), true},
        {QStringLiteral("刚刚记的那笔"), true},   {QStringLiteral("刚记的那笔"), true},
        {QStringLiteral("刚才那一笔"), true},     {QStringLiteral("刚才那笔"), true},
        {QStringLiteral("刚刚那笔"), true},       {QStringLiteral("刚那笔"), true},
        {QStringLiteral("这条记录"), true},       {QStringLiteral("那条记录"), true},
        {QStringLiteral("最后一笔"), true},       {QStringLiteral("上一笔"), true},
        {QStringLiteral("最后一条"), true},       {QStringLiteral("上一条"), true},
        {QStringLiteral("刚才那条"), true},       {QStringLiteral("刚刚那条"), true},
        {QStringLiteral("刚才记的"), false},      {QStringLiteral("那一笔"), true},
        {QStringLiteral("这一笔"), true},         {QStringLiteral("的那笔"), true},
        {QStringLiteral("的记录"), true},         {QStringLiteral("刚才的"), false},
        {QStringLiteral("那一个"), false},        {QStringLiteral("这一个"), false},
        {QStringLiteral("的那个"), false},        {QStringLiteral("刚记的"), false},
        {QStringLiteral("那笔"), true},           {QStringLiteral("这笔"), true},
        {QStringLiteral("记录"), true},           {QStringLiteral("那条"), true},
        {QStringLiteral("这条"), true},           {QStringLiteral("那个"), false},
        {QStringLiteral("这个"), false},          {QStringLiteral("刚才"), false},
        {QStringLiteral("刚刚"), false}};
    return words;
}

// Gives the length of the pointing word that starts at `at`, or 0 when there is none. For 刚才那笔 it
// is 4, not the 2 of 刚才. With `recordOnly`, words whose flag is false are passed over, so 刚才的
// gives 0.
qsizetype aiPointerAt(QStringView text, qsizetype at, bool recordOnly) {
    // Every pointing word begins with one of these: most places hold none and are passed at once.
    static const QString heads = [] {
        // The first characters are gathered from the list itself, so a word added there is found
        // without a change here.
        QString chars;
        for (const AiPointer& p : aiPointers())
            if (!chars.contains(p.words.front())) chars.append(p.words.front());
        return chars;
    }();
    // The bound is tested first, as text.at must not be called past the end.
    if (at >= text.size() || !heads.contains(text.at(at))) return 0;
    const QStringView rest = text.mid(at);
    for (const AiPointer& p : aiPointers())
        if ((p.record || !recordOnly) && rest.startsWith(p.words)) return p.words.size();
    return 0;
}

const QStringList& aiFillers() {
    static const QStringList words = [] {
        QStringList list{QStringLiteral("不好意思"), QStringLiteral("麻烦"), QStringLiteral("帮我"),
                         QStringLiteral("帮忙"),     QStringLiteral("其实"), QStringLiteral("应该"),
                         QStringLiteral("好像"),     QStringLiteral("还是"), QStringLiteral("全部"),
                         QStringLiteral("所有"),     QStringLiteral("好吧"), QStringLiteral("好的"),
                         QStringLiteral("行吧"),     QStringLiteral("我"),   QStringLiteral("你"),
                         QStringLiteral("把"),       QStringLiteral("将"),   QStringLiteral("给"),
                         QStringLiteral("请"),       QStringLiteral("哦"),   QStringLiteral("啊"),
                         QStringLiteral("嗯"),       QStringLiteral("呃"),   QStringLiteral("额"),
                         QStringLiteral("哎"),       QStringLiteral("诶"),   QStringLiteral("唉"),
                         QStringLiteral("的"),       QStringLiteral("记"),   QStringLiteral("是"),
                         QStringLiteral("块"),       QStringLiteral("元"),   QStringLiteral("那"),
                         QStringLiteral("这"),       QStringLiteral("刚"),   QStringLiteral("吧"),
                         QStringLiteral("啦"),       QStringLiteral("了"),   QStringLiteral("哈"),
                         QStringLiteral("呀")};
        // Longest first, because aiWithoutEdgeFillers stops at the first hit: 好的 at an end must go
        // as a whole, where 的 tried earlier would leave 好 behind. New fillers can therefore be
        // added at any place in the list above.
        std::stable_sort(list.begin(), list.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return list;
    }();
    return words;
}

// Cuts marks, pointing words and fillers from both ends, pass after pass, until a pass finds
// nothing more; what stands inside is kept. 我刚才那笔奶茶的 loses 我 and 的 in the first pass and 刚才那笔 in
// the second, which leaves 奶茶. Each change shortens the text, so the loop ends; a phrase made up
// of such words alone comes back empty.
QString aiWithoutEdgeFillers(QString words) {
    for (bool changed = true; changed && !words.isEmpty();) {
        changed = false;
        while (!words.isEmpty() && isMark(words.front())) {
            words.remove(0, 1);
            changed = true;
        }
        while (!words.isEmpty() && isMark(words.back())) {
            words.chop(1);
            changed = true;
        }
        // Pointers must be tried before fillers, since 那 and 这 are fillers too: 那笔书 would
        // otherwise lose 那 alone and keep 笔书.
        if (const qsizetype p = aiPointerAt(words, 0)) {
            words.remove(0, p);
            changed = true;
        }
        for (const AiPointer& p : aiPointers()) {
            if (words.endsWith(p.words)) {
                words.chop(p.words.size());
                changed = true;
                break;
            }
        }
        // One filler goes per end and pass, so that a pointer behind it gets its turn first: 我那笔书
        // becomes 那笔书 here, and the next pass removes 那笔 whole.
        for (const QString& f : aiFillers()) {
            if (words.startsWith(f)) {
                words.remove(0, f.size());
                changed = true;
                break;
            }
        }
        for (const QString& f : aiFillers()) {
            if (words.endsWith(f)) {
                words.chop(f.size());
                changed = true;
                break;
            }
        }
    }
    return words;
}

// The whole text must be made up of these pieces, in whatever order and number: 好的，谢谢 passes,
// 好的，奶茶 does not. An empty text passes too.
bool aiOnlyCourtesy(QStringView words) {
    static const QRegularExpression courtesy(QStringLiteral(
        "^(?:[\\s\\p{P}\\p{S}]|吧|了|啊|呀|哦|哈|嘛|呢|啦|就行|就好|就可以|就对|才对|谢谢你?|谢了|多谢|感谢|"
        "好的|好吗|行吗|可以吗|麻烦了|拜托)*$"));
    return courtesy.match(words).hasMatch();
}

// 还有 must stand before 还, so that aiJoinerAt takes both characters and does not test 有 as
// something being paid back.
const QStringList& aiJoiners() {
    static const QStringList words{
        QStringLiteral("还有"), QStringLiteral("另外"), QStringLiteral("然后"), QStringLiteral("以及"),
        QStringLiteral("加上"), QStringLiteral("外加"), QStringLiteral("并且"), QStringLiteral("而且"),
        QStringLiteral("同时"), QStringLiteral("接着"), QStringLiteral("随后"), QStringLiteral("之后"),
        QStringLiteral("后来"), QStringLiteral("顺便"), QStringLiteral("最后"), QStringLiteral("再"),
        QStringLiteral("又"),   QStringLiteral("还"),   QStringLiteral("和"),   QStringLiteral("跟")};
    return words;
}

// Gives the length of the joiner that starts at `at`, or 0. With `first` set, 和 and 跟 do not
// count, while the other joiners still do.
qsizetype aiJoinerAt(QStringView text, qsizetype at, bool first) {
    const QStringView rest = text.mid(at);
    for (const QString& word : aiJoiners()) {
        if (!rest.startsWith(word)) continue;
        if (first && (word == u"和" || word == u"跟")) continue;
        // 还 of paying back (还款, 还信用卡) joins nothing.
        if (word == u"还") {
            static const QStringList repaying{
                QStringLiteral("款"),   QStringLiteral("钱"),     QStringLiteral("贷"),
                QStringLiteral("债"),   QStringLiteral("账"),     QStringLiteral("给"),
                QStringLiteral("清"),   QStringLiteral("信用卡"), QStringLiteral("花呗"),
                QStringLiteral("借呗"), QStringLiteral("白条"),   QStringLiteral("网贷"),
                QStringLiteral("房贷"), QStringLiteral("车贷")};
            // 还信用卡500 is a repayment, so 还 is passed over and the result is 0; 还买了书 gives 1. A new
            // word for a debt belongs in this list, or its 还 would be read as a joiner.
            if (startsWithAny(rest.mid(1), repaying)) continue;
        }
        return word.size();
    }
    return 0;
}

// Looks anywhere in the text. 又, 再 and 另 are enough alone, but 还, 也 and 多 need one of the listed
// words right after them: 还喝了咖啡 tells of another spend, 还款 does not.
bool aiSaysAnotherSpend(QStringView text) {
    static const QRegularExpression another(
        QStringLiteral("又|再|另外|另|额外|还有|还(?:买|花|点|喝|吃|叫|要|付|交|充)|也(?:买|花|点|喝|吃|叫|"
                       "要|付|交|充)|多(?:买|点|要|花)|"
                       "第二|加了"));
    return another.match(text).hasMatch();
}

// The bare 花 and 付 come after 花了, 花掉, 付了 and 实付, so a search in list order meets the fuller form
// first.
const QStringList& aiMoneyVerbs() {
    static const QStringList words{QStringLiteral("花了"), QStringLiteral("花掉"), QStringLiteral("付了"),
                                   QStringLiteral("交了"), QStringLiteral("充了"), QStringLiteral("转了"),
                                   QStringLiteral("给了"), QStringLiteral("用了"), QStringLiteral("收到"),
                                   QStringLiteral("到账"), QStringLiteral("赚了"), QStringLiteral("挣了"),
                                   QStringLiteral("收了"), QStringLiteral("实付"), QStringLiteral("花"),
                                   QStringLiteral("付"),   QStringLiteral("共")};
    return words;
}

// These tell of getting a thing rather than of paying a sum; no word stands both here and in
// aiMoneyVerbs.
const QStringList& aiBuyingVerbs() {
    static const QStringList words{QStringLiteral("买了"), QStringLiteral("吃了"), QStringLiteral("喝了"),
                                   QStringLiteral("点了"), QStringLiteral("叫了"), QStringLiteral("要了"),
                                   QStringLiteral("拿了"), QStringLiteral("来了"), QStringLiteral("称了"),
                                   QStringLiteral("切了"), QStringLiteral("入手"), QStringLiteral("下单"),
                                   QStringLiteral("换了"), QStringLiteral("订了")};
    return words;
}

// Finds the first word that calls something wrong, with its 了 when there is one: in 奶茶记错了 the
// start is 2 and the length 3. A longer form wins over the 错了 inside it because it begins earlier
// in the text.
AiWordAt aiMistakeIn(QStringView text, qsizetype from) {
    static const QRegularExpression words(QStringLiteral(
        "(?:记|说|打|写|搞|弄|输|算|填|录|报)错了?|(?:多|少)(?:记|算|写|打)了|(?:记|算|写|打)(?:多|少)了|"
        "不对|错了|有误"));
    return firstMatch(words, text, from);
}

// Meant for the word that aiMistakeIn found, where 多 and 少 occur only in forms such as 多记了 or 记少了.
// Given a whole sentence, it would also answer true for an unrelated 多.
bool aiMistakeByHowMuch(QStringView word) {
    return word.contains(u'多') || word.contains(u'少');
}

// A bare 改 or 换 is not matched here, while aiChangeOrAnother does accept 改 as a complete answer.
AiWordAt aiChangeIn(QStringView text, qsizetype from) {
    static const QRegularExpression words(
        QStringLiteral("改成|改为|改到|改回|改一下|改下|更正为|更正成|更改为|调成|调整为|调整成|换成|换为"));
    return firstMatch(words, text, from);
}

// At one place the pattern takes the first alternative that fits, so the long forms come first:
// 实际上是 is matched with all four characters, not as 实际 with 上是 left over. 应该 alone is no match; it
// needs 是 or 记 after it.
AiWordAt aiHedgeIn(QStringView text, qsizetype from) {
    static const QRegularExpression words(
        QStringLiteral("应该是|应是|应该记|应记|其实是|实际是|实际上是|实际上|实际|其实"));
    return firstMatch(words, text, from);
}

// 删 alone is tried after its longer forms, so 把奶茶删掉 gives start 3 and length 2 and leaves no 掉
// behind.
AiWordAt aiDeleteIn(QStringView text, qsizetype from) {
    static const QRegularExpression words(QStringLiteral("删掉|删除|删去|删了|删|撤销|撤回|撤掉|作废"));
    return firstMatch(words, text, from);
}

// Narrower than aiCancelWords: 算了, 不买了 and 别记 without 了 are not matched here.
AiWordAt aiLetGoIn(QStringView text, qsizetype from) {
    static const QRegularExpression words(QStringLiteral("不用记了|别记了|不要了|不记了|不算了|不用了|取消"));
    return firstMatch(words, text, from);
}

// aiReadCancel joins these words into a pattern as they are, so an entry must not hold characters
// with a meaning in regular expressions. 别记了 has to stand before 别记, or its 了 would be left over
// as part of the name.
const QStringList& aiCancelWords() {
    static const QStringList words{QStringLiteral("不用记了"), QStringLiteral("别记了"),
                                   QStringLiteral("不记了"),   QStringLiteral("不要了"),
                                   QStringLiteral("不用了"),   QStringLiteral("不买了"),
                                   QStringLiteral("不算了"),   QStringLiteral("算了"),
                                   QStringLiteral("取消"),     QStringLiteral("别记")};
    return words;
}

// Words for the amount and for the category stand together here, so a caller that must tell the
// two apart has to look at the word itself. 钱 comes after 钱数, which begins with it.
const QStringList& aiAttributes() {
    static const QStringList words{QStringLiteral("金额"), QStringLiteral("钱数"), QStringLiteral("数额"),
                                   QStringLiteral("价钱"), QStringLiteral("价格"), QStringLiteral("分类"),
                                   QStringLiteral("类别"), QStringLiteral("类目"), QStringLiteral("钱")};
    return words;
}

// Gives 1 for yes, -1 for no and 0 for neither. The whole answer must equal a listed word once the
// marks are out, so 是16 gives 0 and is left for other readers.
int aiYesOrNo(QStringView text) {
    QString words = text.toString();
    // Marks go wherever they stand, but a particle goes only from the very end, and in one pass.
    // So 是的 becomes 是, while 是的。 becomes 是的; the list below needs both forms.
    static const QRegularExpression marks(QStringLiteral("[\\s\\p{P}\\p{S}]|[吧啊呀哦嘛呢啦的了]$"));
    words.remove(marks);
    static const QStringList yes{
        QStringLiteral("是"),     QStringLiteral("是的"),     QStringLiteral("对"),
        QStringLiteral("对的"),   QStringLiteral("嗯"),       QStringLiteral("嗯嗯"),
        QStringLiteral("好"),     QStringLiteral("好的"),     QStringLiteral("行"),
        QStringLiteral("可以"),   QStringLiteral("没错"),     QStringLiteral("记"),
        QStringLiteral("记上"),   QStringLiteral("记一下"),   QStringLiteral("记一笔"),
        QStringLiteral("另记"),   QStringLiteral("另记一笔"), QStringLiteral("要"),
        QStringLiteral("新的"),   QStringLiteral("是新的"),   QStringLiteral("新的一笔"),
        QStringLiteral("另一笔"), QStringLiteral("是另一笔"), QStringLiteral("确认"),
        QStringLiteral("就是"),   QStringLiteral("是金额"),   QStringLiteral("ok"),
        QStringLiteral("OK")};
    static const QStringList no{QStringLiteral("不是"),  QStringLiteral("不"),       QStringLiteral("不用"),
                                QStringLiteral("不要"),  QStringLiteral("不记"),     QStringLiteral("否"),
                                QStringLiteral("没有"),  QStringLiteral("不是金额"), QStringLiteral("别记"),
                                QStringLiteral("不用记")};
    // The comparison is exact and tells upper from lower case, which is why ok and OK are both
    // listed.
    if (yes.contains(words)) return 1;
    if (no.contains(words)) return -1;
    return 0;
}

// One listed word anywhere is enough: 订单号是多少 holds 单号. Words that name a day count as well,
// through aiNamesADay.
bool aiNamesNoMoney(QStringView words) {
    static const QStringList names{
        QStringLiteral("网站"),   QStringLiteral("网址"),   QStringLiteral("官网"),
        QStringLiteral("牌子"),   QStringLiteral("品牌"),   QStringLiteral("型号"),
        QStringLiteral("款号"),   QStringLiteral("货号"),   QStringLiteral("号码"),
        QStringLiteral("编号"),   QStringLiteral("单号"),   QStringLiteral("车次"),
        QStringLiteral("航班"),   QStringLiteral("房号"),   QStringLiteral("门牌"),
        QStringLiteral("地址"),   QStringLiteral("电话"),   QStringLiteral("手机号"),
        QStringLiteral("尾号"),   QStringLiteral("工号"),   QStringLiteral("学号"),
        QStringLiteral("名字"),   QStringLiteral("名称"),   QStringLiteral("年份"),
        QStringLiteral("数量"),   QStringLiteral("个数"),   QStringLiteral("件数"),
        QStringLiteral("重量"),   QStringLiteral("尺码"),   QStringLiteral("尺寸"),
        QStringLiteral("规格"),   QStringLiteral("容量"),   QStringLiteral("楼层"),
        QStringLiteral("座位"),   QStringLiteral("次数"),   QStringLiteral("编码"),
        QStringLiteral("代码"),   QStringLiteral("密码"),   QStringLiteral("账号"),
        QStringLiteral("卡号"),   QStringLiteral("序号"),   QStringLiteral("批号"),
        QStringLiteral("房间号"), QStringLiteral("门牌号"), QStringLiteral("验证码"),
        QStringLiteral("订单号"), QStringLiteral("型号名"), QStringLiteral("产品名")};
    return aiNamesADay(words) ||
           std::any_of(names.begin(), names.end(), [&](const QString& n) { return words.contains(n); });
}

// Whatever is true here is also true in aiNamesNoMoney, so a caller that treats days apart must
// ask this first.
bool aiNamesADay(QStringView words) {
    static const QStringList names{QStringLiteral("日期"), QStringLiteral("几号"), QStringLiteral("日子"),
                                   QStringLiteral("哪天"), QStringLiteral("那天")};
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return words.contains(n); });
}

// Gives 1 when the answer asks to change the earlier record, 2 when it asks for a record of its
// own and 0 when it is neither. These codes differ from those of aiYesOrNo, where the second case
// is -1.
int aiChangeOrAnother(QStringView text) {
    QString words = text.toString();
    static const QRegularExpression marks(
        QStringLiteral("[\\s\\p{P}\\p{S}]|[吧啊呀哦嘛呢啦的了]+$|^(?:是|就|那|那就|嗯|对)"));
    // Removing one piece can bring another to an edge, so the pattern runs until the length stays
    // the same: 嗯，就改吧。 becomes 就改吧 and then 改, which is a change. The start value -1 equals no
    // length, so the first pass always runs.
    for (qsizetype before = -1; before != words.size();) {
        before = words.size();
        words.remove(marks);
    }
    static const QStringList change{
        QStringLiteral("改"),     QStringLiteral("改掉"),       QStringLiteral("改成"),
        QStringLiteral("改那笔"), QStringLiteral("改这笔"),     QStringLiteral("改原来的"),
        QStringLiteral("修改"),   QStringLiteral("改一下"),     QStringLiteral("换掉"),
        QStringLiteral("替换"),   QStringLiteral("改刚才那笔"), QStringLiteral("改原来那笔")};
    static const QStringList another{
        QStringLiteral("另记"),     QStringLiteral("另记一笔"), QStringLiteral("再记一笔"),
        QStringLiteral("记新的"),   QStringLiteral("新的"),     QStringLiteral("新的一笔"),
        QStringLiteral("另一笔"),   QStringLiteral("又一笔"),   QStringLiteral("两笔"),
        QStringLiteral("两笔都记"), QStringLiteral("都记"),     QStringLiteral("都要"),
        QStringLiteral("都留着"),   QStringLiteral("分开记"),   QStringLiteral("单独记"),
        QStringLiteral("记两笔"),   QStringLiteral("另外一笔"), QStringLiteral("新记一笔")};
    if (change.contains(words)) return 1;
    if (another.contains(words)) return 2;
    return 0;
}

// Single characters are enough, so 电费 and 房租 both name money. This does not exclude
// aiNamesNoMoney: 款号 holds 款 and is also in that list, so for such words both are true and the
// caller's order of asking decides.
bool aiNamesMoney(QStringView words) {
    static const QStringList names{QStringLiteral("钱"), QStringLiteral("金额"), QStringLiteral("价"),
                                   QStringLiteral("费"), QStringLiteral("款"),   QStringLiteral("元"),
                                   QStringLiteral("块"), QStringLiteral("租")};
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return words.contains(n); });
}
