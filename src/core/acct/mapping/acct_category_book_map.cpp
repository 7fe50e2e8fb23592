/*
 * Lets the user assign each category of the ledger to a register and saves the whole assignment at
 * once. load() replaces the received rows and derives the choices from them; choose() changes the
 * choices alone, and lines() and save() join both again through the row key. The rows thus stay as
 * the service sent them while the choices carry the unsaved edits. Every change of the object's
 * state ends in changed(), upon which a view has to ask for lines() again.
 */
#include "core/acct/mapping/acct_category_book_map.h"

#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_category_book_map_wire.h"

#include "base/life_guard.h"
#include "core/acct/mapping/acct_record_draft.h"

bool acctBookMapIsExpense(const Json& row) {
    const Json& value = json::member(row, "is_expense");
    return json::text(value, QStringLiteral("1")) != u"0";
}

// The direction goes in normalised, so a row without "is_expense" has the same key as one with 1:
// category 运费 gives "运费#1" in both cases. The category is not trimmed, so names that differ in
// blanks have separate keys.
QString acctBookMapKey(const Json& row) {
    return json::text(row, "category") + u'#' + (acctBookMapIsExpense(row) ? u'1' : u'0');
}

// A register name outside the three counts as no choice, so such a row shows as not configured and
// a save sends "" for it.
QString acctBookMapChoiceOf(const Json& row) {
    const QString book = json::text(row, "book").trimmed();
    if (book == kAcctBookVoucherPaste || book == kAcctBookPurchaseSale || book == kAcctBookTaxDevice)
        return book;
    return {};
}

// Rows without a register get an entry too, holding "". Readers look up with value(), for which a
// missing key and an empty choice come to the same.
QHash<QString, QString> acctBookMapChoices(const Json& rows) {
    QHash<QString, QString> choices;
    if (!rows.is_array()) return choices;
    for (const Json& row : rows) choices.insert(acctBookMapKey(row), acctBookMapChoiceOf(row));
    return choices;
}

Json acctBookMapSection(const Json& rows, bool isExpense) {
    Json out = Json::array();
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        if (acctBookMapIsExpense(row) == isExpense) out.push_back(row);
    }
    return out;
}

// The unset count comes from the choices and not from the rows' "book", so it follows choose()
// before anything is saved. With 12 rows, 9 of them system and 2 unset, the header ends in （共 12
// 个：系统预置 9 · 自定义 3 · 未配置账册 2）.
QString acctBookMapHeader(const QString& title, const Json& sectionRows,
                          const QHash<QString, QString>& choices) {
    int n = 0, s = 0, u = 0;
    for (const Json& row : sectionRows) {
        ++n;
        if (json::isTrue(row, "is_system")) ++s;
        if (choices.value(acctBookMapKey(row)).isEmpty()) ++u;
    }
    // The bracket stays open here, as the unset part may still follow; the return closes it.
    QString text =
        QStringLiteral("%1（共 %2 个：系统预置 %3 · 自定义 %4").arg(title).arg(n).arg(s).arg(n - s);
    if (u > 0) text += QStringLiteral(" · 未配置账册 %1").arg(u);
    return text + u'）';
}

QString acctBookMapSubtitle(const Json& row, const QString& choice) {
    const QString source =
        json::isTrue(row, "is_system") ? QStringLiteral("系统预置类别") : QStringLiteral("自定义类别");
    return source + QStringLiteral(" · ") +
           (choice.isEmpty() ? QStringLiteral("未配置：该类别暂不登记账册")
                             : QStringLiteral("登记到：") + choice);
}

QList<AcctBookMapLine> acctBookMapLines(const Json& rows, const QHash<QString, QString>& choices) {
    QList<AcctBookMapLine> lines;
    for (bool isExpense : {true, false}) {
        const Json section = acctBookMapSection(rows, isExpense);
        if (section.empty()) continue;
        const QString title = isExpense ? QStringLiteral("支出类别") : QStringLiteral("收入类别");
        lines.append({true, isExpense, acctBookMapHeader(title, section, choices), {}, {}, {}});
        for (const Json& row : section) {
            const QString key = acctBookMapKey(row);
            const QString choice = choices.value(key);
            lines.append({false, isExpense, json::text(row, "category"), key,
                          acctBookMapSubtitle(row, choice), choice});
        }
    }
    return lines;
}

// Walks the rows rather than the choices, so changed and unchanged rows are all sent, and a choice
// whose key fits no row is left out. Category and direction go back as the JSON values received,
// not as text.
AcctBookMapSaveRows acctBookMapSaveRows(const Json& rows, const QHash<QString, QString>& choices) {
    AcctBookMapSaveRows out;
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        const QString choice = choices.value(acctBookMapKey(row));
        Json sent = Json::object();
        sent["category"] = json::member(row, "category");
        const Json& isExpense = json::member(row, "is_expense");
        sent["is_expense"] = isExpense.is_null() ? Json(1) : isExpense;
        sent["book"] = json::str(choice);
        out.rows.push_back(std::move(sent));
        if (choice.isEmpty()) ++out.unset;
    }
    return out;
}

// A single unset row is enough for the longer warning: 3 unset of 20 gives the text with 3 for
// 5000 ms, and the total of 20 is then not mentioned.
AcctBookMapToast acctBookMapSavedToast(const AcctBookMapSaveRows& sent) {
    if (sent.unset > 0)
        return {QStringLiteral("映射已保存；有 %1 个类别未选账册，记这类流水时不会登记账册").arg(sent.unset),
                5000};
    return {QStringLiteral("映射已保存（共 %1 个类别）").arg(sent.rows.size()), 3000};
}

AcctCategoryBookMap::AcctCategoryBookMap(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId), wire_(std::make_unique<Wire>()) {}

// Defined here because deleting the unique_ptr needs the full type of Wire, which the class header
// only declares.
AcctCategoryBookMap::~AcctCategoryBookMap() = default;

QList<AcctBookMapLine> AcctCategoryBookMap::lines() const {
    return acctBookMapLines(wire_->rows, choices_);
}

// The choice stays local until save(), and a load() that completes first replaces it. Neither key
// nor book is checked here.
void AcctCategoryBookMap::choose(const QString& key, const QString& book) {
    choices_.insert(key, book);
    emit changed();
}

QCoro::Task<> AcctCategoryBookMap::load() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    emit changed();
    const AcctResult result = co_await AcctService::categoryBookMap(phone_, ledgerId_);
    // The object may be gone after the wait, so alive is tested before any member is touched. An
    // overtaken answer leaves loading_ true, because the later load clears it.
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    errorText_ = result.success() ? QString() : result.message();
    // A failed read empties the rows as well, so no lines of an earlier read stand beside the
    // error text.
    wire_->rows = Json::array();
    if (result.success()) {
        for (const Json& row : result.list()) {
            if (row.is_object()) wire_->rows.push_back(row);
        }
    }
    choices_ = acctBookMapChoices(wire_->rows);
    emit changed();
}

QCoro::Task<std::optional<AcctBookMapSaveOutcome>> AcctCategoryBookMap::save() {
    if (saving_) co_return std::nullopt;
    auto alive = lifeGuard(this);
    // What is sent is fixed before the wait. The toast counts from this copy and so describes the
    // request even if choose() ran meanwhile.
    wire_->lastSent = acctBookMapSaveRows(wire_->rows, choices_);
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["rows"] = wire_->lastSent.rows;
    saving_ = true;
    emit changed();
    const AcctResult result = co_await AcctService::saveCategoryBookMap(std::move(body));
    // Built before the alive test, so the caller learns the result of the request even when this
    // object has gone; the toast is then left empty.
    AcctBookMapSaveOutcome outcome{.ok = result.success(), .message = result.message()};
    if (!alive) co_return outcome;
    if (outcome.ok) outcome.toast = acctBookMapSavedToast(wire_->lastSent);
    saving_ = false;
    // The next record of the ledger goes to the register just chosen.
    if (result.success()) AcctRecordDraftService::invalidate(phone_, ledgerId_);
    emit changed();
    co_return outcome;
}
