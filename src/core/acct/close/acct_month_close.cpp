/*
 * Supplies the month-end close with its texts, the reads made beforehand and the closing request.
 * The object holds only the phone and ledger id, so each read asks the service anew and remembers
 * nothing for the next one. The reads report what they find but hold nothing back: close() sends
 * its request without consulting them. The caller therefore has to weigh their answers, together
 * with acctCloseStepsOf, before it calls close().
 */
#include "core/acct/close/acct_month_close.h"
#include "core/acct/close/acct_month_close_wire.h"

#include "core/acct/close/acct_period_close.h"
#include "core/acct/close/acct_period_close_wire.h"
#include "core/acct/subjects/acct_report_line.h"

QString acctCloseCardTitle(int year, int month) {
    return QStringLiteral("月末结账（") + acctBankPeriodKey(year, month) + QStringLiteral("）");
}

// Fixed wording for each book type, not derived from acctCloseStepsOf. A change to the steps of a
// type needs the matching change here, or the card promises checks that differ from those taken.
QString acctCloseChecklistText(const QString& bookType) {
    // Third-tier books keep no vouchers, trial balance or bank book: their close checks only the
    // months and keeps the month's taxable-income statement.
    if (bookType == u"BASIC")
        return QStringLiteral(
            "结账前检查：① 本月已经结束（当月与之后的月份不能结账）；② 之前的月份都已结账。"
            "结账时生成本月应税所得表快照。结账后本月账册不能再登记或更正；"
            "未登记的业务只能记到下一个未结账期间。");
    // Simple books have no balance sheet and no bank book: their close checks the vouchers, the trial
    // balance and, in December, the carry forward, and keeps the taxable-income statement.
    if (bookType == u"SIMPLE")
        return QStringLiteral(
            "结账前检查：① 本期凭证全部已记账；② 试算平衡；③ 12 月结账前须完成年末结转（没有需要结转的损益时不需要）。"
            "结账时生成本月应税所得表快照。结账后本月不能再记账、改账或红冲；"
            "未录入的业务只能记到下一个未结账期间。只能对已经结束的月份结账：当月与之后的月份不能结账。");
    return QStringLiteral(
        "结账前检查：① 本期凭证全部已记账；② 试算平衡；③ 资产=负债+业主权益；④ 报表快照已生成；"
        "⑤ 银行存款日记账已与银行对账单核对（12 月结账前必须完成调节表）。结账后本月不能再记账、改账或红冲；"
        "未录入的业务只能记到下一个未结账期间。只能对已经结束的月份结账：当月与之后的月份不能结账。");
}

AcctCloseSteps acctCloseStepsOf(const QString& bookType) {
    if (bookType == u"BASIC") return {.carryForwardBeforeDecember = false, .bankStatement = false};
    if (bookType == u"SIMPLE") return {.carryForwardBeforeDecember = true, .bankStatement = false};
    // The member defaults of AcctCloseSteps are both true, so full books and unknown types get
    // every step. Changing those defaults changes this case.
    return {};
}

QString acctCloseButtonText(bool closed) {
    return closed ? QStringLiteral("本期已结账（已锁定）") : QStringLiteral("执行月末结账");
}

QString acctCloseSuccessToast(const Json& data, int year) {
    const Json& carried = json::member(data, "next_year_opening_carried");
    // Only a JSON true counts as carried; an absent flag or one sent as text gives the short
    // toast.
    if (!(carried.is_boolean() && carried.get<bool>())) return QStringLiteral("本期已结账");
    const Json& next = json::member(data, "next_year");
    // For 2024 without "next_year" the toast names 2025, both as the year that received the
    // balances and as the one to select for checking them.
    const QString nextYear = next.is_null() ? QString::number(year + 1) : json::text(next);
    return QStringLiteral("本期已结账；已把 ") + QString::number(year) +
           QStringLiteral(" 年期末余额结转为 ") + nextYear +
           QStringLiteral(" 年期初余额，可到「建账设置与期初余额」选择 ") + nextYear +
           QStringLiteral(" 年核对");
}

QString acctCloseFailureText(const AcctResult& result) {
    QString text = QStringLiteral("结账失败：") + result.message();
    // The hint follows the service's own message and does not replace it, so the reason for the
    // refusal stays readable.
    if (!acctUnclassifiedOf(result.data()).empty())
        text += QStringLiteral("；请到「会计科目」检查这些科目的类别");
    return text;
}

QString acctCloseOrderText(const QString& firstOpen) {
    return QStringLiteral("请先对 ") + firstOpen + QStringLiteral(" 结账：结账须按月份顺序进行");
}

// Either flag is enough, but each must be a real boolean. "carry_forward_needed" counts only when
// it is explicitly false: if both are absent the result is false and the year end is taken as not
// done.
bool acctYearEndDoneOf(const Json& inputs) {
    const Json& done = json::member(inputs, "year_closing_done");
    const Json& needed = json::member(inputs, "carry_forward_needed");
    return (done.is_boolean() && done.get<bool>()) || (needed.is_boolean() && !needed.get<bool>());
}

AcctMonthClose::AcctMonthClose(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {}

// Nothing and false differ: nothing means the inputs could not be read, false that the year end is
// still to do. AcctCloseInputs keeps the two apart as inputsLoaded and yearClosed.
QCoro::Task<std::optional<bool>> AcctMonthClose::readYearClosed(int year) {
    const AcctResult result =
        co_await AcctService::rawGet(QStringLiteral("/mosstally/api/acct/report/inputs"),
                                     {{QStringLiteral("phone"), phone_},
                                      {QStringLiteral("ledger_id"), QString::number(ledgerId_)},
                                      {QStringLiteral("year"), QString::number(year)}});
    if (!result.success()) co_return std::nullopt;
    co_return acctYearEndDoneOf(result.data());
}

QCoro::Task<std::optional<QString>> AcctMonthClose::readEarlierOpen(int year, int month) {
    const AcctResult result =
        co_await AcctService::rawGet(QStringLiteral("/mosstally/api/acct/period"),
                                     {{QStringLiteral("phone"), phone_},
                                      {QStringLiteral("ledger_id"), QString::number(ledgerId_)},
                                      {QStringLiteral("year"), QString::number(year)}});
    if (!result.success()) co_return std::nullopt;
    // The length test makes the text comparison valid: an unpadded "2024-9" would sort after
    // "2024-12", and an empty text would sort before every month. Closing 2024-03 with "2024-01"
    // open returns "2024-01"; with "2024-03" itself first open it returns nothing.
    const QString firstOpen = json::text(json::member(result.data(), "first_open")).trimmed();
    // "yyyy-MM" keys compare as text in time order.
    if (firstOpen.size() != 7 || firstOpen >= acctBankPeriodKey(year, month)) co_return std::nullopt;
    co_return firstOpen;
}

QCoro::Task<AcctMonthClose::Statement> AcctMonthClose::readStatement(int year, int month) {
    const AcctResult result = co_await AcctService::bankReconciliation(phone_, ledgerId_, year, month);
    // Kept apart from missing, so a failed read is not presented as a statement that was never
    // made.
    if (!result.success()) co_return Statement::unreadable;
    co_return acctBankReconciliationExists(result.data()) ? Statement::exists : Statement::missing;
}

QCoro::Task<AcctMonthClose::Closed> AcctMonthClose::close(int year, int month) {
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["year"] = year;
    body["month"] = month;
    const AcctResult result = co_await AcctService::closePeriod(std::move(body));
    if (!result.success()) co_return Closed{false, acctCloseFailureText(result)};
    // The year is passed along because the reply may leave out the year carried into, which is
    // then worked out from it.
    co_return Closed{true, acctCloseSuccessToast(result.data(), year)};
}
