/*
 * Turns edited cell texts into records, checks them, and loads the choices offered beside them.
 * Cell texts pass through copyRowTexts, which lets nothing fail: an amount that does not read
 * becomes 0, and recognizedRowError refuses it afterwards. The loads are coroutines that build
 * their answer from service replies. Without a usable reply the ledger and category loads fall
 * back to presets, while the fund load tells its caller to keep what it has.
 */
#include "core/recognition/recognized_info.h"

#include "base/ledger_categories.h"
#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_fund_subject.h"
#include "core/acct/mapping/acct_record_draft_wire.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/offline/record_request_id.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/recognized_info_wire.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

// The id is drawn here only, so a copied record carries the same id as its source. A row that is
// to be saved as a record of its own must be constructed afresh.
RecognizedInfo::RecognizedInfo() : clientRequestId(newRecordRequestId()) {}

QString amountCellText(double amount) {
    if (std::isnan(amount)) return QStringLiteral("NaN");
    return QString::number(amount, 'f', 2);
}

double amountOfCell(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    const QString t = text.trimmed();
    if (!decimal.match(t).hasMatch()) return 0;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? value : 0;
}

namespace {
QString folded(const QString& text) {
    static const QRegularExpression runs(QStringLiteral(R"(\s+)"));
    return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}
}  // namespace

void copyRowTexts(RecognizedInfo& record, const RecognizedRowTexts& texts) {
    record.category = folded(texts.category);
    record.amount = amountOfCell(texts.amount);
    record.description = folded(texts.description);
    record.date = texts.date.trimmed();
    record.time = texts.time.trimmed();
}

std::optional<QString> recognizedRowError(const QList<RecognizedInfo>& records) {
    static const QRegularExpression datePattern(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    static const QRegularExpression timePattern(QStringLiteral(R"(^\d{2}:\d{2}$)"));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const RecognizedInfo& r = records[i];
        const QString row = QStringLiteral("第 %1 行：").arg(i + 1);
        if (r.category.isEmpty()) return row + QStringLiteral("类别不能为空");
        // Written as a negated comparison so that NaN is refused too; `r.amount <= 0` would let it
        // through.
        if (!(r.amount > 0)) return row + QStringLiteral("金额需为大于 0 的数字");
        // The shape alone would let 2026-13-45 through, which a save rolls into another year.
        if (!r.date.isEmpty() && (!datePattern.match(r.date).hasMatch() ||
                                  !QDate::fromString(r.date, QStringLiteral("yyyy-MM-dd")).isValid()))
            return row + QStringLiteral("日期格式应为 YYYY-MM-DD");
        // The pattern fixes the two-digit shape and QTime checks the range: "9:05" fails the
        // first, "24:10" only the second.
        if (!r.time.isEmpty() && (!timePattern.match(r.time).hasMatch() ||
                                  !QTime::fromString(r.time, QStringLiteral("HH:mm")).isValid()))
            return row + QStringLiteral("时间格式应为 HH:mm");
    }
    return std::nullopt;
}

bool hasViewableSource(const RecognizedInfo& record) {
    const QString path = record.sourceAttachmentPath.value_or(QString()).trimmed();
    const QString text = record.sourceText.trimmed();
    // With no kind recorded, either a path or a text is enough; with a kind, only the part
    // belonging to that kind counts.
    if (!record.sourceKind) return !path.isEmpty() || !text.isEmpty();
    switch (*record.sourceKind) {
        case AiPendingKind::voice:
        case AiPendingKind::text:
            return !text.isEmpty();
        case AiPendingKind::image:
            return !path.isEmpty();
    }
    return false;
}

// The kind decides before the content does: a voice record gives voiceText even when its text is
// empty. An image record without a path falls through to its text. `isPicture` is asked only when
// there is a path but no kind, and `fileExists` only once the path is taken for a picture.
SourceView sourceViewOf(const RecognizedInfo& record, const std::function<bool(const QString&)>& fileExists,
                        const std::function<bool(const QString&)>& isPicture) {
    const QString path = record.sourceAttachmentPath.value_or(QString()).trimmed();
    const QString text = record.sourceText.trimmed();
    if (record.sourceKind == AiPendingKind::voice) return SourceView::voiceText;
    if (!path.isEmpty() &&
        (record.sourceKind == AiPendingKind::image || (!record.sourceKind && isPicture(path))))
        return fileExists(path) ? SourceView::picture : SourceView::missingPicture;
    if (!text.isEmpty()) return SourceView::text;
    return SourceView::nothing;
}

namespace recognize_confirm {

namespace {
bool ok(const ServiceResult& reply) {
    return reply.answered() && reply.hasCode && reply.code == 1000;
}
}  // namespace

LedgerChoices ledgerChoicesOf(const Json& list, const QString& chosen) {
    LedgerChoices choices;
    // The presets are offered whatever the list says, even when the list has such a name only as a
    // read-only share.
    choices.names = {ledger_names::kPersonal, ledger_names::kBusiness};
    // Which of two ledgers of one name a save by that name is meant for: the user's own, else one
    // the user may write to.
    const auto rank = [](const LedgerScopeInfo& scope) {
        return !scope.isShared ? 2 : scope.isReadOnlyShared() ? 0 : 1;
    };
    // Keeps the order of the list, which the hash in `scopes` does not.
    QStringList listed;
    for (const Json& row : list.is_array() ? list : Json::array()) {
        if (!row.is_object()) continue;
        const QString name = json::text(row, "name").trimmed();
        if (name.isEmpty()) continue;
        const bool shared = json::isTrue(row, "is_shared");
        const LedgerScopeInfo scope{
            ledgerListRowId(row), shared,
            shared ? sharePermissionFromText(json::text(row, "share_permission")) : SharePermission::none};
        const auto known = choices.scopes.constFind(name);
        // The strict comparison keeps the first row among equals. A read-only share (0) followed
        // by the user's own ledger (2) of the same name ends as the own one, and a later writable
        // share (1) changes nothing.
        if (known == choices.scopes.constEnd() || rank(scope) > rank(*known))
            choices.scopes.insert(name, scope);
        if (!listed.contains(name)) listed << name;
    }
    // Runs only after the whole list is read, because a later row can replace a read-only scope
    // with a writable one.
    for (const QString& name : std::as_const(listed))
        if (!choices.names.contains(name) &&
            (name == chosen || !choices.scopes.value(name).isReadOnlyShared()))
            choices.names << name;
    // `chosen` is taken as given, untrimmed and even when empty, while the listed names are
    // trimmed.
    if (!choices.names.contains(chosen)) choices.names << chosen;
    return choices;
}

QCoro::Task<LedgerChoices> loadLedgerChoices(QString phone, QString chosen) {
    // A null Json is no array, so this gives the presets and `chosen` without a request.
    if (phone.isEmpty()) co_return ledgerChoicesOf(Json(), chosen);
    // Through the one road to the list, so that the shares it brings reach the ledger store
    // (and the session's current ledger follows a permission changed since).
    const LedgerListReply list = co_await LedgerDirectory::read(
        phone, {.reading = {.successFlagCounts = false}, .sharing = LedgerListSharing::fresh});
    co_return ledgerChoicesOf(ok(list.result) ? list.rows() : Json(), chosen);
}

QCoro::Task<QStringList> loadCategoryOptions(QString phone, QString ledger, bool isExpense,
                                             std::optional<qint64> ledgerId) {
    // Must come before isBusiness, whose answer picks the set of presets.
    if (!phone.isEmpty()) co_await LedgerTypeStore::ensureLoaded(phone);
    const bool business = LedgerTypeStore::isBusiness(phone, ledger);
    QStringList names;
    for (const LedgerCategory& preset : presetCategories(business, isExpense))
        names << preset.name.toString();
    if (phone.isEmpty()) co_return names;
    try {
        const ServiceResult reply =
            co_await callService(ServiceMethod::get, ApiConfig::categoryListPath(phone), nullptr,
                                 {.query = ledgerRecordQueryParams(ledgerId.has_value(), ledgerId, ledger)});
        if (ok(reply) && reply.data.is_array()) {
            const QString type = isExpense ? QStringLiteral("expense") : QStringLiteral("income");
            for (const Json& row : reply.data) {
                const QString name = json::text(row, "name");
                // Presets are already in `names`, so a service category of the same name adds no
                // second entry and the presets stay in front.
                if (!name.isEmpty() && json::text(row, "type") == type && !names.contains(name))
                    names << name;
            }
        }
    } catch (const std::exception&) {
        // The presets stay.
    }
    co_return names;
}

// Tells "no fund account applies" from "could not find out". An empty phone, a ledger that is not
// a business one, or records without a usable mapping give `clear`; a failed call, an unknown
// ledger id or an empty option list gives `keep`, so a passing failure does not wipe the user's
// selection.
QCoro::Task<FundLoad> loadFundSubjects(QString phone, QString ledgerName,
                                       QList<QPair<QString, bool>> records) {
    const QString ledger = acctNormalizeLedgerName(ledgerName);
    if (phone.isEmpty() || !LedgerTypeStore::isBusiness(phone, ledger))
        co_return FundLoad{FundLoad::Effect::clear};
    try {
        const std::optional<qint64> id = co_await AcctRecordDraftService::ledgerIdForName(phone, ledger);
        if (!id) co_return FundLoad{};
        const AcctResult subjects = co_await AcctService::subjects(phone, *id);
        if (!subjects.success()) co_return FundLoad{};
        const AcctResult map = co_await AcctService::categoryMap(phone, *id);
        if (!map.success()) co_return FundLoad{};
        const Json options = acctFundSubjectOptions(subjects.list());
        if (!options.is_array() || options.empty()) co_return FundLoad{};
        QString proposed;
        // The first record with a valid fund code decides for the whole table. If row 1 has no
        // mapping and rows 2 and 3 lead to different codes, row 2's is proposed.
        for (const auto& [category, isExpense] : records) {
            const std::optional<Json> row = acctFindRecordMapping(map.list(), category, isExpense);
            const QString code = acctFundSubjectOfMapping(row.value_or(Json()), isExpense);
            if (!code.isEmpty() && acctIsFundSubjectCode(code, subjects.list())) {
                proposed = code;
                break;
            }
        }
        if (proposed.isEmpty()) co_return FundLoad{FundLoad::Effect::clear};
        // Starts from the first option, which exists because an empty list returned above. The
        // loop replaces it only when the proposed code is among the options, so `code` is one the
        // user can see in the list.
        FundLoad load{FundLoad::Effect::set, {}, json::text(options[0], "code")};
        for (const Json& option : options) {
            load.options << FundOption{json::text(option, "code"), json::text(option, "name")};
            if (load.options.last().code == proposed) load.code = proposed;
        }
        co_return load;
    } catch (const std::exception&) {
        co_return FundLoad{};
    }
}

}  // namespace recognize_confirm
