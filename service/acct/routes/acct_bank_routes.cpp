// The bank reconciliation statement of a month: read as saved, saved after the service has
// recomputed both adjusted balances.

#include "base/result_codes.h"
#include "service/acct/engine/bank_statement.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/bank_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

// Both parts must stand in the query: queryInteger answers nothing for a parameter left out, and
// that ends here as malformed, so a month is never guessed. The bounds 1–9999 and 1–12 keep the
// narrowing to int exact.
Period requiredPeriod(const Request& request) {
    const std::optional<qint64> year = validate::queryInteger(request, QStringLiteral("year"), 1, 9999);
    const std::optional<qint64> month = validate::queryInteger(request, QStringLiteral("month"), 1, 12);
    if (!year || !month) validate::malformed();
    return {int(*year), int(*month)};
}

// The range is tested on the 64-bit values before they are narrowed. The other way round, a year
// of 4294967297 would wrap to 1 as an int and pass.
Period bodyPeriod(const Request& request) {
    const qint64 year = validate::integer(request, "year");
    const qint64 month = validate::integer(request, "month");
    if (year < 1 || year > 9999 || month < 1 || month > 12) refuse(codes::kInvalidInput);
    return {int(year), int(month)};
}

// Padded with zeros to a fixed width, so year 2024 and month 3 give "2024-03". The audit record of
// a save names its statement by this key.
QString acctBankRoutesPeriodKey(Period period) {
    return QStringLiteral("%1-%2")
        .arg(period.year, 4, 10, QLatin1Char('0'))
        .arg(period.month, 2, 10, QLatin1Char('0'));
}

// Turns the problem found into the sentence the user reads, then leaves through refuse, so callers
// may go on as if the statement had passed. Items count from 0 in the issue and from 1 in the
// message: item 0 is shown as 第 1 条.
[[noreturn]] void refuseStatement(const BankIssue& issue, const BankStatement& statement) {
    const QString item = QStringLiteral("第 %1 条未达账项").arg(issue.item + 1);
    QString message;
    switch (issue.problem) {
        case BankProblem::tooManyItems:
            message = QStringLiteral("未达账项最多 %1 条").arg(kMaxBankItems);
            break;
        case BankProblem::unknownType:
            message = item + QStringLiteral("的类型不正确，请从四种未达账项中选择");
            break;
        // The amount is quoted as it was taken in, so `statement` must be the one that was checked
        // and issue.item an index into its items.
        case BankProblem::unreadableAmount:
            message =
                item +
                QStringLiteral("的金额「%1」不是数字").arg(statement.items[size_t(issue.item)].amountText);
            break;
        case BankProblem::amountOutOfRange:
            message = QStringLiteral("金额超出范围");
            break;
        // The gap is shown without its sign: a difference of -12.5 reads 12.50.
        case BankProblem::gap:
            message = QStringLiteral("调节后余额不相等（差额 %1），请检查未达账项（差额需查明原因）")
                          .arg(issue.difference.abs().toFixed(2));
            break;
    }
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

}  // namespace

// data {book_balance, bank_balance, items, saved}; without a statement zeros, no items and saved
// false: never a balance computed from the books, which the client would take for a statement.
Reply getBankReconciliation(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const Period period = requiredPeriod(request);
    requireEnabled(ctx.db, ledgerId);
    const std::optional<store::BankStatementRow> row = store::bankStatementOf(ctx.db, ledgerId, period);
    Json data = Json::object();
    data["book_balance"] = row ? row->bookBalance.toJson() : Json(0);
    data["bank_balance"] = row ? row->bankBalance.toJson() : Json(0);
    data["items"] = row ? row->items : Json::array();
    data["saved"] = row.has_value();
    return Reply::ok(std::move(data));
}

// Saves the month's statement over any earlier one: at most 100 items of the four kinds, amounts
// plain decimals or "" (0), both adjusted balances within 0.01 of each other.
Reply saveBankReconciliation(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const Period period = bodyPeriod(request);
    BankStatement statement;
    const Money low = -kMaxBankAmount;
    statement.bookBalance = validate::money(request, "book_balance", low, kMaxBankAmount);
    statement.bankBalance = validate::money(request, "bank_balance", low, kMaxBankAmount);
    const Json& items = validate::objectArray(request, "items");
    // Counted before any item is copied. `statement` has no items yet, which is fine because the
    // message for this problem reads the limit alone.
    if (items.size() > kMaxBankItems) refuseStatement({BankProblem::tooManyItems}, statement);
    for (const Json& item : items) {
        const Json& type = json::member(item, "type");
        const Json& amount = json::member(item, "amount");
        // An amount may come as text, number or null; an object, array or boolean is malformed.
        // Whether the text is a number is left to checkBankStatement, whose refusal can then name
        // the item and quote it.
        if (!type.is_string() || !(amount.is_string() || amount.is_number() || amount.is_null()))
            validate::malformed();
        statement.items.push_back({json::text(type), json::text(amount)});
    }
    // The check sees both balances as they were sent; they are rounded to cents further down, once
    // it has passed.
    if (const std::optional<BankIssue> issue = checkBankStatement(statement))
        refuseStatement(*issue, statement);

    // The request has been checked by now, so a malformed one never opens a transaction. The state
    // of the books is read inside it, together with the save and the audit record, and a refusal
    // on the way leaves before the commit.
    Database::Transaction transaction(ctx.db);
    // The start check takes a date, so the month stands as its first day: 2024-03 is tested as 1
    // March 2024.
    requireOnOrAfterStart(requireEnabled(ctx.db, ledgerId), QDate(period.year, period.month, 1));
    requireOpenPeriod(ctx.db, ledgerId, period);
    store::BankStatementRow row;
    row.bookBalance = statement.bookBalance.roundedToCents();
    row.bankBalance = statement.bankBalance.roundedToCents();
    // Unlike the two balances, item amounts are neither parsed nor rounded here: their text is
    // stored, and the read route hands these items back as they were saved.
    for (const BankItem& item : statement.items) {
        Json saved = Json::object();
        saved["type"] = json::str(item.type);
        saved["amount"] = json::str(item.amountText);
        row.items.push_back(std::move(saved));
    }
    row.savedAt = nowText();
    store::saveBankStatement(ctx.db, ledgerId, period, row);
    audit(ctx.db, request, ledgerId, QStringLiteral("BANK_RECONCILIATION_SAVE"),
          QStringLiteral("bank_reconciliation"), acctBankRoutesPeriodKey(period),
          AuditDetail()
              .add(QStringLiteral("book_balance"), row.bookBalance.toFixed(2))
              .add(QStringLiteral("bank_balance"), row.bankBalance.toFixed(2))
              .add(QStringLiteral("items"), qint64(row.items.size())));
    transaction.commit();
    return Reply::ok(Json::object());
}

}  // namespace accounting::routes
