#pragma once

#include <QList>
#include <QString>

// What the readers of a bookkeeping sentence share (ai_amounts.h reads its amounts, ai_days.h its
// days and times of day, ai_booking.h its items): spans of UTF-16 positions, digits of every width
// read alike (aiFoldDigits), and a bound on how much of a text is read: each reader looks at the
// first kAiMaxReadChars characters only, so a pasted page costs a bounded time.

inline constexpr qsizetype kAiMaxReadChars = 8000;

// The text with the full-width digits and point (０–９, ．) and the decimal digits of other
// scripts in their ASCII forms, one character for one, so positions are kept: "３5.５" is "35.5".
QString aiFoldDigits(QString text);

// The first kAiMaxReadChars characters of the text, its digits folded.
QString aiBounded(const QString& text);

// True for a letter of the Latin alphabet (A–Z, a–z).
inline bool aiIsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The value of one Chinese digit (零〇 0, 一 1, 两 and 二 2 … 九 9); -1 for any other character.
int aiChineseDigit(QChar c);

struct AiSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const AiSpan&) const = default;
};

// The text with the given spans replaced by blanks, positions kept.
QString aiMasked(QString text, const QList<AiSpan>& spans);

// True when the text speaks of money coming in (工资, 收入, 收到, 进账, 到账, 转来, 奖金, 报销, 退款,
// 理赔, 收益, 利息, 分红, 返现, 退回, 退给我, 退了我, 返了, 卖了, 拿回来 …), of money sent to the speaker
// (转账给我, 转给我, 打给我, 给我转了, 打过来, 退回来), of a payer who pays the speaker (房客交了房租,
// 客户付了尾款) or of money named and taken in (租金收了).
bool aiIsIncomeText(const QString& text);
