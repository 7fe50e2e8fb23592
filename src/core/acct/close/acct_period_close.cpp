/*
 * Decides from the clock's date whether a month has ended, words the refusals and warnings around
 * a close, and reads the bank statement and period replies. acctClosePeriodBlockReason asks
 * acctIsCurrentOrFuturePeriod first and fetches the text only for a month that has not ended.
 * Nothing is stored between calls: the block checks read the clock each time, while the functions
 * that choose a period take their date from the caller.
 */
#include "core/acct/close/acct_period_close.h"
#include "core/acct/close/acct_period_close_wire.h"

#include "base/clock.h"
#include "base/money.h"

namespace {

QDate acctPeriodCloseToday() {
    return Clock::instance().now().date();
}

// |value| > 0.004 for a JSON number, compared exactly.
bool beyondHalfCent(const Json& value) {
    if (!value.is_number()) return false;
    const std::optional<Money> money = Money::fromJson(value);
    if (!money) return value.get<double>() != 0;  // far outside any balance: certainly present
    // 4000 micros are 0.004, so a balance of exactly 0.004 does not count while -0.01 does.
    return money->abs() > Money::fromMicros(4000);
}

}  // namespace

QString acctBankPeriodKey(int year, int month) {
    // The month is padded to two digits, so 2024 and 3 give "2024-03".
    // AcctMonthClose::readEarlierOpen compares these keys as text and relies on the padding.
    return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

bool acctIsCurrentOrFuturePeriod(int year, int month) {
    const QDate now = acctPeriodCloseToday();
    return year > now.year() || (year == now.year() && month >= now.month());
}

std::optional<QString> acctClosePeriodBlockReason(int year, int month) {
    if (!acctIsCurrentOrFuturePeriod(year, month)) return std::nullopt;
    return acctClosePeriodBlockText(year, month);
}

// Does not test whether the month has ended: a past month would fall through to the wording for
// the current one. Call it only when acctIsCurrentOrFuturePeriod holds.
QString acctClosePeriodBlockText(int year, int month) {
    const QDate now = acctPeriodCloseToday();
    const QString key = acctBankPeriodKey(year, month);
    if (year > now.year() || (year == now.year() && month > now.month()))
        return key + QStringLiteral(" 还没有到，不能提前结账：只能对已经结束的月份结账。");
    // Counting from the first of the month gives the first day on which the month no longer
    // blocks: on 2024-12-15 it is 2025-01-01.
    const QDate nextMonth = QDate(now.year(), now.month(), 1).addMonths(1);
    return key + QStringLiteral(" 还没有结束（今天是 ") + now.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("）。现在结账会把 ") + key + QStringLiteral(" 锁住，本月剩下的业务就记不进来了；请等到 ") +
           nextMonth.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 之后再对 ") + key + QStringLiteral(" 结账。");
}

// The month comes before the year here, unlike in the neighbouring functions. Both are int, so
// swapped arguments compile, and the test for 12 would then let an unfinished December through.
std::optional<QString> acctYearEndBeforeDecemberCloseText(int month, int year, bool carryForwardDone) {
    if (month != 12 || carryForwardDone) return std::nullopt;
    const QString y = QString::number(year);
    const QString next = QString::number(year + 1);
    return y + QStringLiteral(" 年度还没有做年末结转，请先做结转再对 12 月结账。\n\n原因：年末结转凭证要落在 ") + y +
           QStringLiteral(" 年 12 月，而 12 月一旦结账这个期间就会锁定（结账不可撤销、没有\"反结账\"），之后再想生成结转凭证就不允许了。"
                          "\n\n什么时候做都行：结转凭证的日期固定是 ") +
           y + QStringLiteral("-12-31，先记完 12 月的全部业务（包括 ") + next +
           QStringLiteral(" 年 1 月才拿到的 12 月单据）再结转即可——12 月最早也要 ") + next +
           QStringLiteral(" 年 1 月 1 日才能结账，不用在 12 月 31 日当天守着。");
}

bool acctBankReconciliationExists(const Json& data) {
    const Json& saved = json::member(data, "saved");
    if (saved.is_boolean() && saved.get<bool>()) return true;
    const Json& items = json::member(data, "items");
    if (items.is_array() && !items.empty()) return true;
    // Last resort when neither the flag nor the items show a statement; two zero balances then
    // mean there is none.
    return beyondHalfCent(json::member(data, "book_balance")) || beyondHalfCent(json::member(data, "bank_balance"));
}

AcctMonth acctBankDefaultPeriod(const QDate& date) {
    // AcctMonth also takes the month first: any day in January 2024 gives {12, 2023}.
    if (date.month() == 1) return {12, date.year() - 1};
    return {date.month() - 1, date.year()};
}

std::optional<AcctMonth> acctBankLatestUnclosedEndedPeriod(const Json& rows, const QDate& today, int year) {
    if (year > today.year()) return std::nullopt;
    // On 2024-03-10 this is 2 for 2024 and 12 for 2023. In January it is 0 for the current year,
    // so no row passes the range test and the answer is nothing.
    const int lastEnded = year < today.year() ? 12 : today.month() - 1;
    // 0 means none found. Taking the maximum makes the order of the rows irrelevant, and a month
    // without a row is not offered.
    int latest = 0;
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            bool ok = false;
            const int month = json::text(json::member(row, "month")).trimmed().toInt(&ok);
            if (!ok || month < 1 || month > lastEnded) continue;
            const QString status = json::text(json::member(row, "status"), QStringLiteral("OPEN")).trimmed().toUpper();
            // Any status other than CLOSED counts as open, after trimming and upper-casing.
            if (status != u"CLOSED") latest = qMax(latest, month);
        }
    }
    if (latest == 0) return std::nullopt;
    return AcctMonth{latest, year};
}

QString acctCloseBankReconciliationWarnText(int year, int month) {
    return acctBankPeriodKey(year, month) +
           QStringLiteral(" 还没有银行存款余额调节表。\n\n银行存款日记账应当定期与银行对账单核对（实务上每月一次），"
                          "账面余额与对账单余额有差额时要查明原因并编制调节表。\n\n现在还不影响结账，是否仍要结账？");
}

// The wording names December whatever month is passed, so it fits only a close of month 12.
QString acctCloseBankReconciliationBlockText(int year, int month) {
    return acctBankPeriodKey(year, month) +
           QStringLiteral(" 还没有银行存款余额调节表。\n\n法规要求年度终了账面余额与银行对账单余额如有差额必须查明原因，"
                          "并编制银行存款余额调节表、调节相符，因此 ") +
           QString::number(year) +
           QStringLiteral(" 年 12 月结账前必须先完成这一步。\n\n请到「银行存款余额调节表」选 12 月录入并保存，再回来结账。");
}
