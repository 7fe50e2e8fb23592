/*
 * Reads the set-up replies into typed values, builds the JSON the wizard checks and posts, and
 * composes the guide texts that vary with the book type. Reading is tolerant: a field of the wrong
 * kind or out of range becomes an empty optional, a false or an empty text instead of an error.
 * Amounts stay texts until a request body is built, where acctSetupAmountOf turns them into
 * numbers. The predicate filled picks the rows both for the balance check and for the posted body,
 * so the two agree on which rows count. The functions share no state and can be called in any
 * order.
 */
#include "core/acct/setup/acct_setup.h"
#include "core/acct/setup/acct_setup_wire.h"

#include "base/money.h"
#include "core/acct/subjects/acct_opening_check.h"
#include "core/acct/subjects/acct_chart_texts.h"
#include "core/acct/acct_profile.h"

#include <algorithm>

namespace {

// Only a JSON boolean counts, so 1 or "true" reads as false. The type is tested first because
// get<bool>() would throw on another type.
bool acctSetupIsTrue(const Json& data, const char* key) {
    const Json& value = json::member(data, key);
    return value.is_boolean() && value.get<bool>();
}

// Zero and negative amounts count as not given, which leaves the wizard's own text for that field
// in place.
std::optional<QString> positiveText(const Json& data, const char* key) {
    const std::optional<Money> amount = Money::fromJson(json::member(data, key));
    if (!amount || *amount <= Money()) return std::nullopt;
    return amount->toDecimalText();
}

// Tests no range. acctReadSetupProfile checks year and month itself, while source_year is taken as
// it comes.
std::optional<int> acctSetupIntegerOf(const Json& data, const char* key) {
    const std::optional<qint64> value = json::integer(data, key);
    if (!value) return std::nullopt;
    return int(*value);
}

// A zero balance becomes an empty text because an empty column marks the unused side of a row: 100
// and 0 become "100.00" and "", which acctOpeningHasBothColumns does not count as two filled
// columns. Negative amounts are kept, unlike in positiveText.
QString amountText(const Json& value) {
    const std::optional<Money> amount = Money::fromJson(value);
    if (!amount || *amount == Money()) return QString();
    return amount->toFixed(2);
}

// Tests for text and not for value, so a typed "0" makes a row filled, while an amount without a
// subject code does not.
bool filled(const AcctOpeningRowText& row) {
    return !row.code.trimmed().isEmpty() && (!row.debit.trimmed().isEmpty() || !row.credit.trimmed().isEmpty());
}

// The keys here are those of the local checks; the body posted to the service uses "debit_balance"
// and "credit_balance" instead.
Json rowJson(const AcctOpeningRowText& row) {
    Json out = Json::object();
    out["subject_code"] = json::str(row.code);
    out["debit"] = json::str(row.debit);
    out["credit"] = json::str(row.credit);
    return out;
}

}  // namespace

QString acctSetupBookTypeName(const QString& bookType) {
    if (bookType == u"SIMPLE") return QStringLiteral("简易账");
    if (bookType == u"BASIC") return QStringLiteral("第三档账册");
    return QStringLiteral("复式账");
}

// An unusable value leaves its optional empty so that the caller can keep what it has: a
// start_month of 13 is dropped, and the wizard stays on its current month.
AcctSetupProfile acctReadSetupProfile(const Json& data) {
    AcctSetupProfile out;
    out.registered = acctProfileRegistered(data);
    out.enabled = acctSetupIsTrue(data, "enabled");
    out.bookType = acctProfileBookType(data);
    out.capitalText = positiveText(data, "registered_capital");
    out.salesText = positiveText(data, "monthly_sales");
    out.filed = acctSetupIsTrue(data, "filed");
    if (const auto year = acctSetupIntegerOf(data, "start_year"); year && *year > 0) out.startYear = year;
    if (const auto month = acctSetupIntegerOf(data, "start_month"); month && *month >= 1 && *month <= 12)
        out.startMonth = month;
    const Json& forms = json::member(data, "basic_forms");
    // An empty list is treated like a missing one, so it does not clear the forms the wizard
    // already holds.
    if (forms.is_array() && !forms.empty()) {
        QStringList texts;
        for (const Json& form : forms) texts.append(json::text(form));
        out.basicForms = texts;
    }
    return out;
}

// Enabled is tested first, so an enabled BASIC book gets the general enabled text; the BASIC
// wording is only for books not enabled yet.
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
            // The null test drops an item with a null code whatever text json::text makes of it.
            if (code.isEmpty() || json::member(item, "subject_code").is_null()) continue;
            out.rows.append({code, amountText(json::member(item, "debit_balance")),
                             amountText(json::member(item, "credit_balance"))});
        }
    }
    out.carriedForward = acctSetupIsTrue(data, "derived_from_prior_year");
    out.sourceYear = acctSetupIntegerOf(data, "source_year");
    out.locked = acctSetupIsTrue(data, "locked");
    // Read only under a lock, so a non-empty text here implies that locked is true.
    if (out.locked) out.lockedClosedMonths = json::text(json::member(data, "locked_closed_months")).trimmed();
    const Json& balanced = json::member(data, "balanced");
    // Only an explicit false marks the carried balance as off; a missing or non-boolean value
    // leaves it in order.
    out.carriedBalanceOk = !(balanced.is_boolean() && !balanced.get<bool>());
    const Json& years = json::member(data, "opening_years");
    if (years.is_array()) {
        for (const Json& year : years) {
            const std::optional<qint64> value = json::integer(year);
            // Repeats are dropped here and the order is set after the loop: 2025, 2024, 2025 ends
            // as 2024, 2025.
            if (value && *value > 0 && !out.years.contains(int(*value))) out.years.append(int(*value));
        }
        std::sort(out.years.begin(), out.years.end());
    }
    out.writtenByClose = acctSetupIsTrue(data, "written_by_close");
    return out;
}

// Keeps blank rows too, so an index into the result is also an index into rows. The wizard's
// saveBlock relies on that to find the rows a check points at.
Json acctOpeningRowsAsStrings(const QList<AcctOpeningRowText>& rows) {
    Json out = Json::array();
    for (const AcctOpeningRowText& row : rows) out.push_back(rowJson(row));
    return out;
}

// Leaves rows out, so its indexes must not be used on the original list.
Json acctFilledOpeningRows(const QList<AcctOpeningRowText>& rows) {
    Json out = Json::array();
    for (const AcctOpeningRowText& row : rows) {
        if (filled(row)) out.push_back(rowJson(row));
    }
    return out;
}

// Looks at text and not at value: "100" in one column and "0" in the other counts as both filled.
bool acctOpeningHasBothColumns(const QList<AcctOpeningRowText>& rows) {
    for (const AcctOpeningRowText& row : rows) {
        if (!row.debit.trimmed().isEmpty() && !row.credit.trimmed().isEmpty()) return true;
    }
    return false;
}

// Text that does not parse cannot be told from a real zero here; a caller that must know the
// difference calls acctParseTypedAmount itself, as scaleReady does.
double acctSetupAmountOf(const QString& text) {
    const std::optional<Money> amount = acctParseTypedAmount(text.trimmed());
    return amount ? amount->toDecimalText().toDouble() : 0.0;
}

// The time is passed in, so the same input gives the same body. Capital and sales go out as
// numbers, and a text that does not parse goes out as 0.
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
    body["filed_at"] = json::str(a.filed ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
    body["basic_forms"] = std::move(forms);
    body["start_year"] = a.startYear;
    body["start_month"] = a.startMonth;
    return body;
}

Json acctSetupOpeningBody(const QString& phone, qint64 ledgerId, int year, const QList<AcctOpeningRowText>& rows) {
    Json list = Json::array();
    for (const AcctOpeningRowText& row : rows) {
        if (!filled(row)) continue;
        Json item = Json::object();
        item["subject_code"] = json::str(row.code);
        // The empty side is sent as 0 and not left out: "100" and "" become 100 and 0.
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

// Every type but SIMPLE gets the three-digit subject codes, so an unknown type reads like a
// double-entry book. The subject codes are written into the text and do not follow a loaded chart.
QString acctOpeningWhatToEnterText(const QString& bookType) {
    const bool simple = bookType == u"SIMPLE";
    const QString sources =
        simple ? QStringLiteral(
                     "微信/支付宝/银行卡的余额与流水（01 现金及存款）、库存盘点表（03 "
                     "存货）、设备与装修发票（06 "
                     "长期资产）、供应商或客户对账单（10 应付款项、02 应收款项）、自己投入和垫付的钱（21 "
                     "业主资金）、向别人借的钱（10 应付款项）")
               : QStringLiteral(
                     "微信/支付宝/银行卡的余额与流水（101 现金、102 银行存款、103 "
                     "其他货币资金）、库存盘点表（121 "
                     "存货）、设备与装修发票（151 固定资产）、供应商或客户对账单（211 应付款项、111 "
                     "应收款项）、自己投入和垫付的钱（301 业主投资）、向别人借的钱（201 借入款项）");
    return QStringLiteral(
               "期初余额填什么：填“账套启用年度开始那天”你实际有的家底，按《个体工商户会计制度（试行）》财会"
               "字〔1997〕19号的口径（资产 = 负债 + 业主权益）逐项登记，一个科目一行。\n· "
               "钱的来源（依据）：") +
           sources +
           QStringLiteral(
               "。\n· 可以填 0：刚开业、确实既没有资产也没有欠款时，一行都不用加，0 = 0 "
               "本身就是平衡的，系统允许保存并启用。\n· 只要填了任意一行金额，就必须“借方合计 = "
               "贷方合计”，不平衡不会保存、也不会让你开始记账。\n· "
               "建议据实填写：期初少记或错记，后面的") +
           acctOpeningAffectedText(bookType, QStringLiteral("和")) +
           QStringLiteral("都会跟着偏，而且启用并开始记账后不能再直接改期初，只能用「期初调整凭证」更正。");
}

QString acctOpeningHowToEnterText(const QString& bookType) {
    const QString usual =
        bookType == u"SIMPLE"
            ? QStringLiteral("业主投入记贷方「21 业主资金」，手头与账上的钱记借方「01 现金及存款」")
            : QStringLiteral(
                  "业主投入记贷方「301 业主投资」，手头与账上的钱记借方「101 现金」「102 银行存款」");
    return QStringLiteral(
               "录入方式：期初余额按年度设置（即本账套启用年度，不是按季度），一个末级科目一行，金额只填在借"
               "方或贷方其中一列（填了一边，另一边会自动禁用，改主意请清空已填的那边）；填哪一列看科目方向："
               "科目名后面的「借 / "
               "贷」就是它平时的余额方向（借方余额的填借方、贷方余额的填贷方），选完科目下方还会直接提示；借"
               "贷合计必须相等（差额最常见的处理：") +
           usual + QStringLiteral("）。");
}

// Starts with a blank line because it is appended to the service's reason.
QString acctOpeningMismatchWhyText(const QString& bookType) {
    return QStringLiteral(
               "\n\n为什么要这样：本年年初的余额就是上年年末的“结转数”，如果在这里改成别的金额（包括改成 "
               "0），"
               "本年的") +
           acctOpeningAffectedText(bookType, QStringLiteral("与")) +
           QStringLiteral(
               "都会与上年脱节，税务检查时账实、账账都对不上。\n\n正确做法：\n1. "
               "先核对上年各科目余额与今年的期初是否一致（可返回本页查看已结转的科目与金额）；\n2. "
               "确实需要更正（例如上年漏记）时，启用后通过「期初调整凭证」处理，保留调整依据；\n3. "
               "若上年数据本身有误，请在上年账套里用红冲/补充登记更正后，再重新结转。");
}

QString acctSetupTipsText(const QString& bookType) {
    // BASIC loses only the sentence on bound books; the one on keeping records for 10 years stays
    // for all types.
    const QString bound = bookType == u"BASIC"
                              ? QString()
                              : QStringLiteral("现金日记账、银行存款日记账与总分类账须使用订本式账簿；");
    return QStringLiteral(
               "提示：\n· "
               "建账类型按纳税年度确定：账簿方式一经确定，一个纳税年度内不得变更（要变更需从次年或本年度"
               "尚未记账时调整）；申报期限与账簿方式还要报主管税务机关备案。\n· ") +
           bound + QStringLiteral("建账户涉税资料需保存 10 年，可在“申报口径导出”中生成归档包。");
}

// The first match in list order wins, whether it is 21 or 301. The fixed label also covers a list
// that is no array.
QString acctOpeningOwnerSubjectLabel(const Json& subjects) {
    if (subjects.is_array()) {
        for (const Json& subject : subjects) {
            const QString code = json::text(subject, "code").trimmed();
            if (code == u"21" || code == u"301") return code + u' ' + json::text(subject, "name").trimmed();
        }
    }
    return QStringLiteral("301 业主投资");
}
