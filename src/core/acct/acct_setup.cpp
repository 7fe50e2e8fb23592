/*
 * Translates between the service's loosely typed set-up data and the texts, flags and years of the
 * set-up, in both directions. The readers fill structs and leave out what they cannot read; the
 * body builders parse typed texts back into amounts. Rows are filtered by one shared test, so the
 * filled rows and the rows of the opening body are the same ones. Nothing is kept between calls.
 */
#include "core/acct/acct_setup.h"

#include "base/money.h"
#include "core/acct/acct_opening_check.h"
#include "core/acct/acct_profile.h"

#include <algorithm>

namespace {

// Stricter than the flags of acct_profile: only a JSON true counts, while the text "true" or the
// number 1 reads as false.
bool acctSetupIsTrue(const Json& data, const char* key) {
    const Json& value = json::member(data, key);
    return value.is_boolean() && value.get<bool>();
}

// Missing, unreadable, zero and negative amounts all come out as absent.
std::optional<QString> positiveText(const Json& data, const char* key) {
    const std::optional<Money> amount = Money::fromJson(json::member(data, key));
    if (!amount || *amount <= Money()) return std::nullopt;
    return amount->toDecimalText();
}

std::optional<int> acctSetupIntegerOf(const Json& data, const char* key) {
    const std::optional<qint64> value = json::integer(data, key);
    if (!value) return std::nullopt;
    return int(*value);
}

// Zero becomes an empty text because the row checks go by blankness, not by value. A debit of 1200
// with a credit of 0 reads as "1200.00" and "", a row with one side.
QString amountText(const Json& value) {
    const std::optional<Money> amount = Money::fromJson(value);
    if (!amount || *amount == Money()) return QString();
    return amount->toFixed(2);
}

// A typed "0" counts as a side, since only blankness is tested.
bool filled(const AcctOpeningRowText& row) {
    return !row.code.trimmed().isEmpty() && (!row.debit.trimmed().isEmpty() || !row.credit.trimmed().isEmpty());
}

Json rowJson(const AcctOpeningRowText& row) {
    Json out = Json::object();
    out["subject_code"] = json::str(row.code);
    out["debit"] = json::str(row.debit);
    out["credit"] = json::str(row.credit);
    return out;
}

}  // namespace

// Matches exactly, so an empty or lower-case type also gets the last name.
QString acctSetupBookTypeName(const QString& bookType) {
    if (bookType == u"SIMPLE") return QStringLiteral("简易账");
    if (bookType == u"BASIC") return QStringLiteral("第三档账册");
    return QStringLiteral("复式账");
}

AcctSetupProfile acctReadSetupProfile(const Json& data) {
    AcctSetupProfile out;
    out.registered = acctProfileRegistered(data);
    out.enabled = acctSetupIsTrue(data, "enabled");
    out.bookType = acctProfileBookType(data);
    out.capitalText = positiveText(data, "registered_capital");
    out.salesText = positiveText(data, "monthly_sales");
    out.filed = acctSetupIsTrue(data, "filed");
    // A year or month out of range leaves the struct's default in place, whereas
    // acctProfileBooksStart turns a bad month into January.
    if (const auto year = acctSetupIntegerOf(data, "start_year"); year && *year > 0) out.startYear = year;
    if (const auto month = acctSetupIntegerOf(data, "start_month"); month && *month >= 1 && *month <= 12)
        out.startMonth = month;
    const Json& forms = json::member(data, "basic_forms");
    if (forms.is_array() && !forms.empty()) {
        QStringList texts;
        for (const Json& form : forms) texts.append(json::text(form));
        out.basicForms = texts;
    }
    return out;
}

// The enabled flag is tested first, so the book type matters only before the books are enabled.
QString acctSetupStatusText(bool enabled, const QString& bookType) {
    if (enabled) {
        return QStringLiteral("该账本已启用合规记账。建账类型按你登记的规模信息判定，如需变动可修改上方规模信息后重新判定（本年度已记账时法规不允许变更）。");
    }
    if (bookType == u"BASIC") {
        return QStringLiteral("建账类型已登记（尚未启用合规记账）：第三档账册没有会计科目，也没有期初余额需要设置，直接点击“保存并启用合规记账”即可启用。");
    }
    return QStringLiteral("建账类型已登记（尚未启用合规记账）：录入期初余额后点击“保存并启用合规记账”即可启用。");
}

AcctSetupOpening acctReadSetupOpening(const Json& data) {
    AcctSetupOpening out;
    const Json& list = json::member(data, "list");
    if (list.is_array()) {
        for (const Json& item : list) {
            if (!item.is_object()) continue;
            const QString code = json::text(json::member(item, "subject_code")).trimmed();
            // A row without a subject code is dropped; a null code is rejected by its type as well
            // as by its text.
            if (code.isEmpty() || json::member(item, "subject_code").is_null()) continue;
            out.rows.append({code, amountText(json::member(item, "debit_balance")),
                             amountText(json::member(item, "credit_balance"))});
        }
    }
    out.carriedForward = acctSetupIsTrue(data, "derived_from_prior_year");
    out.sourceYear = acctSetupIntegerOf(data, "source_year");
    out.locked = acctSetupIsTrue(data, "locked");
    const Json& balanced = json::member(data, "balanced");
    // Only an explicit false counts as unbalanced; a missing or non-boolean value leaves this
    // true.
    out.carriedBalanceOk = !(balanced.is_boolean() && !balanced.get<bool>());
    const Json& years = json::member(data, "opening_years");
    if (years.is_array()) {
        for (const Json& year : years) {
            const std::optional<qint64> value = json::integer(year);
            // Duplicates and non-positive years are dropped before the sort: 2024, 2023, 2024, 0
            // ends as 2023, 2024.
            if (value && *value > 0 && !out.years.contains(int(*value))) out.years.append(int(*value));
        }
        std::sort(out.years.begin(), out.years.end());
    }
    out.writtenByClose = acctSetupIsTrue(data, "written_by_close");
    return out;
}

// Keeps incomplete rows too, in their order; acctFilledOpeningRows drops them.
Json acctOpeningRowsAsStrings(const QList<AcctOpeningRowText>& rows) {
    Json out = Json::array();
    for (const AcctOpeningRowText& row : rows) out.push_back(rowJson(row));
    return out;
}

Json acctFilledOpeningRows(const QList<AcctOpeningRowText>& rows) {
    Json out = Json::array();
    for (const AcctOpeningRowText& row : rows) {
        if (filled(row)) out.push_back(rowJson(row));
    }
    return out;
}

// Rows without a code are examined as well.
bool acctOpeningHasBothColumns(const QList<AcctOpeningRowText>& rows) {
    for (const AcctOpeningRowText& row : rows) {
        if (!row.debit.trimmed().isEmpty() && !row.credit.trimmed().isEmpty()) return true;
    }
    return false;
}

// Blank or unreadable text gives 0.0, so the result does not tell it from a typed zero.
double acctSetupAmountOf(const QString& text) {
    const std::optional<Money> amount = acctParseTypedAmount(text.trimmed());
    return amount ? amount->toDecimalText().toDouble() : 0.0;
}

Json acctSetupProfileBody(const AcctSetupAnswers& a, bool enabled, const QDateTime& now) {
    Json forms = Json::array();
    for (const QString& form : a.basicForms) forms.push_back(json::str(form));
    Json body = Json::object();
    body["phone"] = json::str(a.phone);
    body["ledger_id"] = a.ledgerId;
    body["enabled"] = enabled;
    body["book_type"] = json::str(a.bookType);
    body["registered_capital"] = acctSetupAmountOf(a.capitalText);
    body["monthly_sales"] = acctSetupAmountOf(a.salesText);
    body["filed"] = a.filed;
    // The key is sent in either case, with an empty text when not filed.
    body["filed_at"] = json::str(a.filed ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
    body["basic_forms"] = std::move(forms);
    body["start_year"] = a.startYear;
    body["start_month"] = a.startMonth;
    return body;
}

// Unlike rowJson, this sends amounts as numbers and under other keys. With no filled row, "rows"
// is an empty array.
Json acctSetupOpeningBody(const QString& phone, qint64 ledgerId, int year, const QList<AcctOpeningRowText>& rows) {
    Json list = Json::array();
    for (const AcctOpeningRowText& row : rows) {
        if (!filled(row)) continue;
        Json item = Json::object();
        item["subject_code"] = json::str(row.code);
        // The blank side of a filled row goes out as 0.0.
        item["debit_balance"] = acctSetupAmountOf(row.debit);
        item["credit_balance"] = acctSetupAmountOf(row.credit);
        list.push_back(std::move(item));
    }
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["year"] = year;
    body["rows"] = std::move(list);
    return body;
}
