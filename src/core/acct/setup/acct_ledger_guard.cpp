/*
 * Decides whether a ledger's compliant books stand in the way of deleting it. It asks the service
 * for the profile first and, only if the books are enabled, for the voucher total. Deletion is
 * allowed on two findings alone, books not enabled or a total below 1; failed replies and
 * exceptions are logged with an event name and answered with checkFailed.
 */
#include "core/acct/setup/acct_ledger_guard.h"

#include "base/app_error.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "core/acct/acct_profile.h"
#include "core/acct/acct_service.h"

#include <cmath>

namespace {

void warn(const QString& message, const LogCtx& ctx, std::optional<QString> error = std::nullopt) {
    Logger::logWarn(message, {.ctx = ctx, .error = std::move(error), .logger = log_names::kAcct});
}

// "total" of the voucher page: absent or null counts as 0, a number is cut to an integer, anything
// else is no answer.
qint64 voucherTotal(const Json& data) {
    const Json& total = json::member(data, "total");
    if (total.is_null()) return 0;
    // Throws instead of returning 0, because 0 would let the ledger be deleted on an unreadable
    // answer.
    if (!total.is_number()) throw FormatError(QStringLiteral("凭证查询的 total 不是数字"));
    const double value = total.get<double>();
    // Must come before the cast below, since converting NaN or infinity to an integer is
    // undefined.
    if (!std::isfinite(value)) throw FormatError(QStringLiteral("凭证查询的 total 不是有限数"));
    // Integers are read directly, as a double is exact only up to 2^53. A fraction is cut toward
    // zero: 2.9 counts as 2, and 0.5 as 0, which means no vouchers.
    return total.is_number_integer() ? total.get<qint64>() : qint64(std::trunc(value));
}

}  // namespace

AcctLedgerDeleteCheck AcctLedgerDeleteCheck::allowed() {
    return {AcctLedgerDeleteVerdict::allowed, 0, QString()};
}

// The user gets the same text whatever went wrong; the cause is only in the log.
AcctLedgerDeleteCheck AcctLedgerDeleteCheck::checkFailed() {
    return {AcctLedgerDeleteVerdict::checkFailed, 0,
            QStringLiteral("暂时无法校验该账本是否可以删除，请稍后重试")};
}

QString acctLedgerDeleteBlockedMessage(qint64 count) {
    return QStringLiteral("该账本已启用合规记账，并且已有 %1 张记账凭证，不能删除").arg(count);
}

// The phone is taken by value so that the coroutine owns it across its suspensions; a reference
// could outlive the caller's string.
QCoro::Task<AcctLedgerDeleteCheck> acctCheckLedgerDeletable(QString phone, std::optional<qint64> ledgerId) {
    // A missing id becomes 0 and is refused by the same test as a negative one, before any request
    // is sent.
    const qint64 id = ledgerId.value_or(0);
    if (phone.trimmed().isEmpty() || id <= 0) {
        warn(QStringLiteral("账本删除前置校验：该账本缺少服务端身份，按不允许删除处理"),
             {{QStringLiteral("event"), QStringLiteral("ledger_delete_check_no_identity")}});
        co_return AcctLedgerDeleteCheck::checkFailed();
    }
    try {
        const AcctResult profile = co_await AcctService::profile(phone, id);
        if (!profile.success()) {
            warn(QStringLiteral("账本删除前置校验：合规记账启用情况查询失败，按不允许删除处理"),
                 {{QStringLiteral("event"), QStringLiteral("ledger_delete_check_profile_failed")},
                  {QStringLiteral("ledger_id"), id},
                  {QStringLiteral("code"), profile.code()}});
            co_return AcctLedgerDeleteCheck::checkFailed();
        }
        // A profile reply without data says nothing about the books.
        if (profile.data().empty()) throw FormatError(QStringLiteral("合规记账启用情况没有数据"));
        // Books that are not enabled settle the matter here, without a voucher query.
        if (!acctProfileEnabled(profile.data())) co_return AcctLedgerDeleteCheck::allowed();

        // Only the total of the reply is read, so a page of one voucher is enough.
        const AcctResult vouchers = co_await AcctService::vouchers(phone, id, {.page = 1, .limit = 1});
        if (!vouchers.success()) {
            warn(QStringLiteral("账本删除前置校验：记账凭证查询失败，按不允许删除处理"),
                 {{QStringLiteral("event"), QStringLiteral("ledger_delete_check_vouchers_failed")},
                  {QStringLiteral("ledger_id"), id},
                  {QStringLiteral("code"), vouchers.code()}});
            co_return AcctLedgerDeleteCheck::checkFailed();
        }
        const qint64 total = voucherTotal(vouchers.data());
        if (total < 1) co_return AcctLedgerDeleteCheck::allowed();
        // The count goes both into the field and into the message, so the two agree.
        co_return AcctLedgerDeleteCheck{AcctLedgerDeleteVerdict::blockedByCompliance, total,
                                        acctLedgerDeleteBlockedMessage(total)};
    } catch (const std::exception& e) {
        warn(QStringLiteral("账本删除前置校验异常：") + errorText(e),
             {{QStringLiteral("event"), QStringLiteral("ledger_delete_check_exception")},
              {QStringLiteral("ledger_id"), id}});
        co_return AcctLedgerDeleteCheck::checkFailed();
    }
}
