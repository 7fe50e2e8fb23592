#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The words the assistant's readers know by their role, each list once: every reader of a message
// (an item, a correction, a delete, a cancel, an answer) takes its pointing words, its fillers, its
// joining words, its verbs of paying and of getting money and the words of a change from here, so
// no two readers disagree on what a word is. Pure.

// A word that points back at something already said: a record or an item that waits.
struct AiPointer {
    QString words;
    // It says "record" (那笔, 这条, 的记录): the words before it are a record's name (午饭那笔).
    bool record = false;
};
// Longest first: 刚才记的那一笔, 刚才那笔, 那笔, 那个, 刚才 …
const QList<AiPointer>& aiPointers();
// The pointing word that begins at `at`; its length, else 0. `recordOnly` takes only those that
// say "record".
qsizetype aiPointerAt(QStringView text, qsizetype at, bool recordOnly = false);

// Words that name nothing around a correction, a delete, a cancel or an answer (请, 帮我, 把, 吧, 了,
// 那, 这 …), longest first.
const QStringList& aiFillers();
// `words` with pointing words and fillers taken from both ends, again and again.
QString aiWithoutEdgeFillers(QString words);

// Courtesy after what is said (吧, 就行, 谢谢): true when the words hold nothing else besides marks.
bool aiOnlyCourtesy(QStringView words);

// Words that join an item to the one before (还有, 另外, 然后, 和 …), longest first. 还 is kept where
// it is the 还 of paying back (还款, 还信用卡): aiJoinsAt says so.
const QStringList& aiJoiners();
// The joining word that begins the words at `at`; its length, else 0. The first part's 和 and 跟
// begin its own words (和朋友吃饭) when `first`.
qsizetype aiJoinerAt(QStringView text, qsizetype at, bool first = false);

// Words of a spend besides one already told (又, 再, 还, 另外, 也, 多): 又花了 is never a restatement.
bool aiSaysAnotherSpend(QStringView text);

// Verbs of paying or getting money that stand right before a sum (花了 5999, 到账 3260, 共596).
const QStringList& aiMoneyVerbs();

// Verbs of buying and words that carry no item (买了, 吃了, 下单 …): a figure after them alone has no
// item's words before it.
const QStringList& aiBuyingVerbs();

// Words of a mistake said of a record (不对, 记错了, 写错了, 多记了 …); the words of a change (改成, 换成,
// 改为 …); words that say what a record really was (应该是, 其实是, 实际是 …), which correct only
// where they name a record or an item; words of a delete (删掉, 撤销 …) and of letting go (不要了,
// 别记了 …). Each: the first at or after `from`, its span, else length 0.
struct AiWordAt {
    qsizetype at = -1;
    qsizetype length = 0;
    explicit operator bool() const { return length > 0; }
    qsizetype end() const { return at + length; }
};
AiWordAt aiMistakeIn(QStringView text, qsizetype from = 0);
AiWordAt aiChangeIn(QStringView text, qsizetype from = 0);
AiWordAt aiHedgeIn(QStringView text, qsizetype from = 0);
AiWordAt aiDeleteIn(QStringView text, qsizetype from = 0);
AiWordAt aiLetGoIn(QStringView text, qsizetype from = 0);
// A mistake word that tells by how much (多记了, 少算了).
bool aiMistakeByHowMuch(QStringView word);

// The words that let what waits go (算了, 取消, 不要了 …), longest first.
const QStringList& aiCancelWords();

// What a record has that a correction changes: its sum or its category (金额, 分类 …).
const QStringList& aiAttributes();

// A yes (是, 对, 嗯, 记吧, 另记一笔) or a no (不是, 不用, 别记) said alone, the marks, particles and
// fillers around it aside; 0 for other words.
int aiYesOrNo(QStringView words);

// The answer to "是把「奶茶」那笔改成 ¥16.00，还是另记一笔？" said alone: 1 to change that record (改, 改吧,
// 是改那笔), 2 for a record of its own (另记, 另记一笔, 新的, 两笔都记), 0 for other words.
int aiChangeOrAnother(QStringView words);

// Words that say what a figure is money for or of (钱, 金额, 费, 价): 553是车票钱 says it is money.
bool aiNamesMoney(QStringView words);

// Words that name what a figure is when it is no money (网站, 牌子, 型号, 日期, 号码 …), as in
// "12306是网站", "84是牌子".
bool aiNamesNoMoney(QStringView words);
// Words that say a figure is a day (日期, 几号, 日子).
bool aiNamesADay(QStringView words);
