// The tax adjustment of a year: the book profit, the preset items with their stored amounts and
// the taxable income, read and saved.

#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/acct_api.h"
#include "service/acct/engine/acct_tax_math.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/tax_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QSet>

namespace accounting::routes {

namespace {

constexpr qint64 kAcctTaxRoutesFirstYear = 2000;
constexpr qint64 kAcctTaxRoutesLastYear = 2100;
// Caps the rows of one save before they are looped over.
constexpr size_t kMaxRows = 50;

// Being noreturn, it lets the checks in saveTaxAdjustment use a pointer or optional right after
// the refusal, without an else branch.
[[noreturn]] void acctTaxRoutesRefuseInput(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

// The year's figures as the screen reads them; every item listed, 0 until saved.
Json adjustmentData(Database& db, qint64 ledgerId, int year) {
    const Money profit = acct_api::bookProfit(db, ledgerId, year, 12);
    const QHash<QString, Money> stored = store::taxAdjustments(db, ledgerId, year);
    std::vector<Money> amounts;
    Json list = Json::array();
    for (const TaxAdjustItem& item : taxAdjustItems()) {
        // QHash::value gives a default Money for a code without a stored row. Saving leaves zero
        // amounts out of the map, so an item saved as 0 and one never saved read the same here.
        const Money amount = stored.value(item.code);
        amounts.push_back(amount);
        Json row = Json::object();
        row["code"] = json::str(item.code);
        row["title"] = json::str(item.title);
        row["amount"] = amount.toJson();
        row["note"] = json::str(item.note);
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["profit"] = profit.toJson();
    // Computed from the same amounts the list shows, so a stored code that is not among the preset
    // items affects neither.
    data["taxable_income"] = taxableIncome(profit, amounts).toJson();
    data["list"] = std::move(list);
    return data;
}

QString amountProblemText(const TaxAdjustItem& item, TaxAmountProblem problem) {
    const QString named = QStringLiteral("「") + item.title + QStringLiteral("」");
    switch (problem) {
        case TaxAmountProblem::subCent:
            return named + QStringLiteral("金额最多保留两位小数");
        case TaxAmountProblem::tooLarge:
            return named + QStringLiteral("金额超出范围（绝对值不能超过 10 亿元）");
        case TaxAmountProblem::positiveDeduction:
            return named + QStringLiteral("是调减项，金额应为负数或 0");
        // Shares the closing return with values the switch does not name. saveTaxAdjustment
        // answers notNumber itself before it asks for this text.
        case TaxAmountProblem::notNumber:
            break;
    }
    return named + QStringLiteral("金额应为数字");
}

}  // namespace

Reply getTaxAdjustment(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const std::optional<qint64> year = validate::queryInteger(
        request, QStringLiteral("year"), kAcctTaxRoutesFirstYear, kAcctTaxRoutesLastYear);
    // There is no default year: a query that yields none is malformed.
    if (!year) validate::malformed();
    // Not used by name, but it stays in scope until the reply has been built from the reads below.
    const BooksState books = BooksState::readOnly(ctx.db, ledgerId);
    return Reply::ok(adjustmentData(ctx.db, ledgerId, int(*year)));
}

Reply saveTaxAdjustment(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const qint64 year = validate::integer(request, "year");
    const Json& rows = validate::objectArray(request, "rows");
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // Checked before the int(year) casts further down, which this range makes lossless.
    if (year < kAcctTaxRoutesFirstYear || year > kAcctTaxRoutesLastYear)
        acctTaxRoutesRefuseInput(QStringLiteral("填报年度不正确"));
    if (rows.size() > kMaxRows) refuse(codes::kInvalidInput);
    // A year the books do not keep has nothing to adjust.
    requireOnOrAfterStart(profile, QDate(int(year), 12, 1));

    QHash<QString, Money> amounts;
    QSet<QString> seen;
    for (const Json& row : rows) {
        const Json& code = json::member(row, "code");
        if (!code.is_string()) acctTaxRoutesRefuseInput(QStringLiteral("调整项编码不能为空"));
        const QString text = json::text(code);
        const TaxAdjustItem* item = taxAdjustItem(text);
        // The unknown code is echoed back to the caller, cut to 40 characters so that a long one
        // cannot swell the message.
        if (!item) acctTaxRoutesRefuseInput(QStringLiteral("未知的调整项：") + text.left(40));
        // Needs its own set, because zero amounts are not put into the map: a code sent first with
        // 0 and then with 5 would go unnoticed if only the map were checked.
        if (seen.contains(text)) acctTaxRoutesRefuseInput(QStringLiteral("调整项重复：") + text);
        seen.insert(text);
        const TaxAmountReading reading = readTaxAdjustAmount(text, json::member(row, "amount"));
        // Comes before the next check so that a value that is no number is answered as a malformed
        // request and not as a refusal naming the item.
        if (reading.problem == TaxAmountProblem::notNumber) validate::malformed();
        if (!reading.amount) acctTaxRoutesRefuseInput(amountProblemText(*item, *reading.problem));
        if (!reading.amount->isZero()) amounts.insert(text, *reading.amount);
    }

    // Opened after the last input check, so a refused row has written nothing.
    Database::Transaction transaction(ctx.db);
    store::replaceTaxAdjustments(ctx.db, ledgerId, int(year), amounts);
    // Read back after the replace and inside its transaction, so the reply and the audited taxable
    // income both come from the rows just stored.
    Json data = adjustmentData(ctx.db, ledgerId, int(year));
    audit(ctx.db, request, ledgerId, QStringLiteral("TAX_ADJUST_SAVE"), QStringLiteral("tax_adjust"),
          QString::number(year),
          AuditDetail()
              .add(QStringLiteral("year"), year)
              .add(QStringLiteral("taxable_income"),
                   Money::fromJson(data["taxable_income"]).value_or(Money()).toFixed(2)));
    transaction.commit();
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
