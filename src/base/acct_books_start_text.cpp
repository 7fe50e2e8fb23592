#include "base/acct_books_start_text.h"

QString acctBeforeBooksStartMessage(int startYear, int startMonth) {
    return QStringLiteral("账套自 %1 年 %2 月启用，此前日期的凭证不能录入").arg(startYear).arg(startMonth);
}
