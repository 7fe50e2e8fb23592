/*
 * Reads one year's adjustment items, turns them into display texts and sends the typed amounts
 * back. load() stores each object row of the reply in items_, and save() pairs those items with
 * the typed texts through the item key. A successful save ends in another load(), so the figures
 * then shown are the service's own. loadedYear_ ties items_ to the year they were read for and,
 * with loading_, decides whether saving is allowed.
 */
#include "core/acct/reports/acct_tax_adjust.h"
#include "core/acct/reports/acct_tax_adjust_wire.h"

#include "base/life_guard.h"
#include "base/money.h"
#include "core/acct/acct_service.h"
#include "core/acct/assets/acct_fixed_asset_form.h"
#include "core/acct/reports/acct_tax_adjust_guide.h"

#include <cmath>

namespace {

const QString kPath = QStringLiteral("/mosstally/api/acct/tax/adjust");

// The value's text parsed as a real number; 0 when absent or not a number.
double realOf(const Json& value) {
    bool ok = false;
    const double number = json::text(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

}  // namespace

QString acctTaxAdjustAmountText(const Json& item) {
    double amount = realOf(json::member(item, "amount"));
    // The deduction is saved as a negative number but typed as a positive one: −300 shows as
    // "300", and acctTaxAdjustRowsOf turns it back into −300.
    if (acctIsTaxAdjustDeductCode(json::text(json::member(item, "code")))) amount = std::abs(amount);
    if (amount == std::round(amount)) return QString::number(qint64(std::round(amount)));
    return formatFixed(amount, 2);
}

QString acctTaxAdjustItemKey(const Json& item) {
    // Only a null code falls back to the title; a code sent as an empty string still counts.
    // save() looks typed texts up by this key, so items with equal keys would receive the same
    // text.
    const Json& code = json::member(item, "code");
    return code.is_null() ? json::text(json::member(item, "title")) : json::text(code);
}

AcctTaxAdjustItemTexts acctTaxAdjustItemTexts(const Json& item) {
    AcctTaxAdjustItemTexts texts;
    texts.key = acctTaxAdjustItemKey(item);
    texts.code = json::text(json::member(item, "code"));
    texts.title = json::text(json::member(item, "title"));
    if (texts.title.isEmpty()) texts.title = texts.code;
    texts.note = acctTaxAdjustItemNoteText(texts.code, json::text(json::member(item, "note")));
    texts.deduct = acctIsTaxAdjustDeductCode(texts.code);
    texts.amount = acctTaxAdjustAmountText(item);
    // A code that is not a JSON string leaves sentCode unset, and the saved row then carries a
    // JSON null.
    if (const Json& code = json::member(item, "code"); code.is_string()) texts.sentCode = json::text(code);
    texts.sentTitle = json::text(json::member(item, "title"));
    return texts;
}

AcctTaxAdjustController::AcctTaxAdjustController(QString phone, qint64 ledgerId, int year, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId), year_(year) {}

QCoro::Task<> AcctTaxAdjustController::load() {
    // The controller may be destroyed while the reply is awaited; the guard lets the coroutine
    // notice this before it touches a member.
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    const int year = year_;
    loading_ = true;
    emit changed();
    const AcctResult result =
        co_await AcctService::rawGet(kPath, {{QStringLiteral("phone"), phone_},
                                             {QStringLiteral("ledger_id"), QString::number(ledgerId_)},
                                             {QStringLiteral("year"), QString::number(year)}});
    // alive must be tested first, because the other operands read members. A dropped reply leaves
    // loading_ as it is, since the newer read clears it.
    if (!alive || generation != generation_ || year != year_) co_return;
    loading_ = false;
    error_ = result.success() ? QString() : result.message();
    profit_ = realOf(json::member(result.data(), "profit"));
    taxable_ = realOf(json::member(result.data(), "taxable_income"));
    // A failure empties the items as well, so rows of an earlier read never stand beside the new
    // error.
    items_.clear();
    if (result.success())
        for (const Json& item : result.list())
            if (item.is_object()) items_.append(acctTaxAdjustItemTexts(item));
    loadedYear_ = result.success() ? std::optional(year) : std::nullopt;
    ++revision_;
    emit changed();
}

QCoro::Task<> AcctTaxAdjustController::setYear(int year) {
    if (year == year_) co_return;
    // Set before load(), which copies year_ for its request. From here on loadedYear_ differs from
    // year_, which blocks saving the old items under the new year.
    year_ = year;
    co_await load();
}

std::variant<Json, QString> acctTaxAdjustRowsOf(const QList<AcctTaxAdjustItemTexts>& items,
                                                const QHash<QString, QString>& texts) {
    Json rows = Json::array();
    for (const AcctTaxAdjustItemTexts& item : items) {
        // An item whose key is missing from texts reads as empty and is still sent, with amount 0.
        const QString text = texts.value(item.key).trimmed();
        double amount = 0;
        if (!text.isEmpty()) {
            // The first unreadable text ends the whole conversion, so a partly filled list of rows
            // is never returned.
            if (!acctIsPlainDecimal(text)) return item.sentTitle.isEmpty() ? item.code : item.sentTitle;
            amount = text.toDouble();
        }
        if (item.deduct) amount = -std::abs(amount);
        Json row = Json::object();
        row["code"] = item.sentCode ? json::str(*item.sentCode) : Json();
        row["amount"] = amount;
        rows.push_back(std::move(row));
    }
    return rows;
}

QCoro::Task<std::optional<QString>> AcctTaxAdjustController::save(QHash<QString, QString> texts) {
    if (!canSave()) co_return std::nullopt;
    std::variant<Json, QString> rows = acctTaxAdjustRowsOf(items_, texts);
    if (const QString* title = std::get_if<QString>(&rows))
        co_return QStringLiteral("「") + *title + QStringLiteral("」请填写数字");
    // Needed only from here on, as the returns above happen before anything is awaited.
    auto alive = lifeGuard(this);
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["year"] = year_;
    body["rows"] = std::get<Json>(std::move(rows));
    const AcctResult result = co_await AcctService::rawPost(kPath, std::move(body));
    // load() reads the year selected by now, which may differ from the one saved. The result's
    // text needs no member, so it is returned even when the controller is gone.
    if (alive && result.success()) co_await load();
    co_return result.success() ? QStringLiteral("已保存并重新计算应纳税所得额") : result.message();
}
