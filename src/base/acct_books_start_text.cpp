/*
 * Words the messages about entries dated before the books start, and recognises the refusal by
 * rebuilding it from the numbers in a text.
 */
#include "base/acct_books_start_text.h"

#include <QRegularExpression>

QString acctBeforeBooksStartMessage(int startYear, int startMonth) {
    return QStringLiteral("账套自 %1 年 %2 月启用，此前日期的凭证不能录入").arg(startYear).arg(startMonth);
}

bool acctIsBeforeBooksStartMessage(const QString& text) {
    static const QRegularExpression numbers(QStringLiteral("(\\d{1,4}) 年 (\\d{1,2}) 月"));
    const QRegularExpressionMatch match = numbers.match(text);
    // The pattern only finds year and month; the rebuilt message must equal the whole text. Extra
    // words fail, and so does a month written "03", which is rebuilt as "3".
    return match.hasMatch() &&
           acctBeforeBooksStartMessage(match.captured(1).toInt(), match.captured(2).toInt()) == text;
}

QString acctBeforeBooksStartLeftOutText(int count) {
    return QStringLiteral("有 %1 条流水的日期早于账套启用月份，未记入账册（流水已保存）").arg(count);
}
