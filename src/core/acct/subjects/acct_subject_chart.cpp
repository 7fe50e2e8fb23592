/*
 * Turns the service's subject rows into typed rows, decides from them what may be deleted or
 * disabled, and words the lines, menu entries and messages of the chart. The rule functions are
 * free of state: they take the list, an index into it and the set of codes used by the category
 * map. AcctSubjectChart holds that shared data. Its load() fills the subjects, then their tree
 * order, then the mapped codes, and emits changed() as each stage arrives. Its change methods send
 * a request and return the outcome without updating the loaded list, so a new load() is needed to
 * see the result.
 */
#include "core/acct/subjects/acct_subject_chart.h"

#include "base/life_guard.h"
#include "core/acct/acct_service.h"
#include "core/acct/subjects/acct_report_line.h"
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/acct/subjects/acct_subject_tree.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A missing or non-boolean flag matches neither true nor false, which lets each caller choose its
// default by the value it asks for.
bool isExactly(const Json& row, const char* key, bool value) {
    const Json& flag = json::member(row, key);
    return flag.is_boolean() && flag.get<bool>() == value;
}

// Truncates towards zero, so 2.9 gives 2. Non-numbers, NaN and infinities give the fallback.
int integerPart(const Json& value, int fallback) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? int(std::trunc(number)) : fallback;
    }
    return fallback;
}

QString blockSuffixOfEntries(int count) {
    return QStringLiteral("已被 %1 条凭证分录引用，不能删除；如不再使用请点「停用」").arg(count);
}

}  // namespace

// Keeps the code twice: `codeAsLoaded` exactly as sent, and `code` trimmed for comparisons, labels
// and set lookups.
AcctChartSubject acctChartSubjectOf(const Json& row) {
    AcctChartSubject s;
    s.codeAsLoaded = json::text(row, "code");
    s.code = s.codeAsLoaded.trimmed();
    s.name = json::text(row, "name");
    s.parentCode = json::text(row, "parent_code");
    const Json& level = json::member(row, "level");
    // A level that is absent or not a number is worked out from the code instead.
    s.level =
        level.is_null() ? acctSubjectLevelOfCode(s.code) : integerPart(level, acctSubjectLevelOfCode(s.code));
    s.category = json::text(row, "category");
    s.direction = json::text(row, "direction");
    s.subCategory = json::text(row, "sub_category");
    s.description = json::text(row, "description");
    // Testing for an explicit false makes a row without the flag active, and the same holds for
    // `isLeaf` below. The system and opening flags need an explicit true.
    s.isActive = !isExactly(row, "is_active", false);
    s.isSystemFlag = isExactly(row, "is_system", true);
    s.isLeaf = !isExactly(row, "is_leaf", false);
    s.entryCount = integerPart(json::member(row, "entry_count"), 0);
    s.hasOpening = isExactly(row, "has_opening_balance", true);
    s.reportLineText = acctSubjectReportLineText(row);
    s.fallbackReportLine = acctIsFallbackReportLine(row);
    return s;
}

// Rows that are not objects are dropped, so an index into the result may differ from the position
// in the JSON list.
AcctChartSubjects acctChartSubjectsOf(const Json& list) {
    AcctChartSubjects subjects;
    if (!list.is_array()) return subjects;
    for (const Json& row : list)
        if (row.is_object()) subjects.append(acctChartSubjectOf(row));
    return subjects;
}

bool acctChartIsSystem(const AcctChartSubject& subject) {
    return subject.isSystemFlag || acctIsBuiltInSubject(subject.code);
}

QString acctChartLabel(const AcctChartSubject& subject) {
    return (subject.code + u' ' + subject.name).trimmed();
}

// Any level other than 2 or 3 reads as the first level.
QString acctChartLevelText(int level) {
    if (level == 3) return QStringLiteral("三级科目");
    if (level == 2) return QStringLiteral("二级科目");
    return QStringLiteral("一级科目");
}

QString acctChartCategoryText(const QString& category) {
    if (category == u"ASSET") return QStringLiteral("资产类");
    if (category == u"LIABILITY") return QStringLiteral("负债类");
    if (category == u"EQUITY") return QStringLiteral("业主权益类");
    if (category == u"COST") return QStringLiteral("成本类");
    return QStringLiteral("损益类");
}

QString acctChartSideText(const QString& direction) {
    return direction == u"CREDIT" ? QStringLiteral("贷方") : QStringLiteral("借方");
}

QString acctChartSummaryLine(const AcctChartSubject& subject) {
    return acctChartLevelText(subject.level) + QStringLiteral(" · ") +
           acctChartCategoryText(subject.category) + QStringLiteral(" · ") +
           (subject.direction == u"CREDIT" ? QStringLiteral("贷") : QStringLiteral("借")) +
           QStringLiteral("方余额");
}

// The built-in test comes first, because a built-in subject may also carry the system flag and
// would otherwise be shown as statutory.
QString acctChartSourceText(const AcctChartSubject& subject) {
    if (acctIsBuiltInSubject(subject.code)) return QStringLiteral("系统预置（内置扩展）");
    if (subject.isSystemFlag) return QStringLiteral("法规定义");
    return QStringLiteral("用户自定义");
}

// Scans the whole list once for each code it walks. The starting subject is not part of the
// result, even when a cycle leads back to it: with A under B and B under A, asking for A gives
// only B.
QList<int> acctChartDescendants(const AcctChartSubjects& subjects, const QString& code) {
    QList<int> out;
    QSet<QString> visited;
    // Depth first; a code met again (a cycle in odd data) is not walked twice.
    const std::function<void(const QString&)> walk = [&](const QString& parent) {
        if (visited.contains(parent)) return;
        visited.insert(parent);
        for (int i = 0; i < subjects.size(); ++i) {
            // Checking the child before it is appended keeps a repeated code from being listed
            // twice.
            if (subjects[i].parentCode != parent || visited.contains(subjects[i].code)) continue;
            out.append(i);
            walk(subjects[i].code);
        }
    };
    walk(code.trimmed());
    return out;
}

// If A has children B and D, and B has child C, pre-order gives B, C, D. Reversed and with A
// appended this becomes D, C, B, A, so no subject is removed while one below it remains. `index`
// must be valid for the list.
QList<int> acctChartDeletionOrder(const AcctChartSubjects& subjects, int index) {
    QList<int> order = acctChartDescendants(subjects, subjects[index].code);
    std::reverse(order.begin(), order.end());
    order.append(index);
    return order;
}

// The text has no subject in it; callers put the quoted label in front. Only the first reason that
// applies is given.
std::optional<QString> acctChartBlockReason(const AcctChartSubject& subject,
                                            const QSet<QString>& mappedCodes) {
    if (acctChartIsSystem(subject)) return QStringLiteral("是系统预置科目，不能删除；如不再使用请点「停用」");
    if (subject.entryCount >= 1) return blockSuffixOfEntries(subject.entryCount);
    if (subject.hasOpening) return QStringLiteral("已录入期初余额，不能删除；请先清空该科目的期初余额");
    // The map would keep rows posting to a subject that is gone.
    if (mappedCodes.contains(subject.code))
        return QStringLiteral("已被「类别 → 科目映射」使用，不能删除；请先调整类别映射");
    return std::nullopt;
}

// Looks at the subject's own bindings first and then at those below it, since deleting takes the
// whole branch. It does not test whether the subject itself is a system one, so acctChartRowLines
// asks only for the others.
AcctDeleteHint acctChartDeleteHint(const AcctChartSubjects& subjects, int index,
                                   const QSet<QString>& mappedCodes) {
    const AcctChartSubject& s = subjects[index];
    const int n = s.entryCount;
    if (n > 0 && s.hasOpening)
        return {QStringLiteral("已绑定 %1 条凭证分录、且已录入期初余额，不能删除（可停用）").arg(n), true};
    if (n > 0) return {QStringLiteral("已绑定 %1 条凭证分录，不能删除（可停用）").arg(n), true};
    if (s.hasOpening) return {QStringLiteral("已录入期初余额，不能删除（请先清空该科目期初）"), true};
    if (mappedCodes.contains(s.code))
        return {QStringLiteral("已被「类别 → 科目映射」使用，不能删除（请先调整类别映射）"), true};
    const QList<int> below = acctChartDescendants(subjects, s.code);
    for (int i : below) {
        // One blocked sub-subject blocks the whole branch, and the first in pre-order is named.
        if (const auto reason = acctChartBlockReason(subjects[i], mappedCodes))
            return {
                QStringLiteral("下级科目「") + acctChartLabel(subjects[i]) + QStringLiteral("」") + *reason,
                true};
    }
    if (!below.isEmpty())
        return {QStringLiteral("未绑定凭证与期初，可删除（连同下级 %1 个科目一并删除）").arg(below.size()),
                false};
    return {QStringLiteral("未绑定凭证与期初，可删除"), false};
}

std::optional<QString> acctChartDeleteRefusal(const AcctChartSubjects& subjects, int index,
                                              const QSet<QString>& mappedCodes) {
    // Checks the chain in the order it would be deleted, so with several blocked sub-subjects the
    // one named here can differ from the one in acctChartDeleteHint, which goes in pre-order.
    for (int i : acctChartDeletionOrder(subjects, index)) {
        const auto reason = acctChartBlockReason(subjects[i], mappedCodes);
        if (!reason) continue;
        if (i == index)
            return QStringLiteral("「") + acctChartLabel(subjects[i]) + QStringLiteral("」") + *reason;
        return QStringLiteral("下级科目「") + acctChartLabel(subjects[i]) + QStringLiteral("」") + *reason;
    }
    return std::nullopt;
}

QString acctChartDescendantLabelText(const AcctChartSubjects& subjects, const QString& code) {
    QStringList labels;
    for (int i : acctChartDescendants(subjects, code)) {
        if (!subjects[i].code.isEmpty()) labels.append(acctChartLabel(subjects[i]));
    }
    // Five labels therefore show as the first four followed by " 等".
    if (labels.size() > 4) return labels.mid(0, 4).join(QStringLiteral("、")) + QStringLiteral(" 等");
    return labels.join(QStringLiteral("、"));
}

// The wording promises that nothing is bound to these subjects, so ask only after
// acctChartDeleteRefusal has returned nothing.
QString acctChartDeleteQuestion(const AcctChartSubjects& subjects, int index) {
    const AcctChartSubject& s = subjects[index];
    // The count takes in sub-subjects without a code, which the label text leaves out.
    const qsizetype k = acctChartDescendants(subjects, s.code).size();
    const QString suffix = k == 0 ? QString()
                                  : QStringLiteral("及其下 %1 个下级科目（").arg(k) +
                                        acctChartDescendantLabelText(subjects, s.code) + QStringLiteral("）");
    return QStringLiteral("将删除科目「") + acctChartLabel(s) + QStringLiteral("」") + suffix +
           QStringLiteral(
               "。\n删除后不可恢复；这些科目都尚未绑定任何凭证分录与期初余额，删除不影响已记账数据。");
}

// Needs the list as it was before the deletion; after a reload `index` could point at another
// subject and the branch would no longer be found.
QString acctChartDeletedText(const AcctChartSubjects& subjects, int index) {
    const AcctChartSubject& s = subjects[index];
    const qsizetype k = acctChartDescendants(subjects, s.code).size();
    const QString head = QStringLiteral("已删除科目「") + acctChartLabel(s) + QStringLiteral("」");
    return k == 0 ? head : head + QStringLiteral("及其下 %1 个下级科目").arg(k);
}

// An opening balance does not count as use, so it prevents deleting but not disabling.
bool acctChartIsUsed(const AcctChartSubject& subject, const QSet<QString>& mappedCodes) {
    return subject.entryCount >= 1 || mappedCodes.contains(subject.code);
}

QString acctChartUsedReason(const AcctChartSubject& subject, const QSet<QString>& mappedCodes) {
    QStringList parts;
    if (subject.entryCount >= 1)
        parts.append(QStringLiteral("已被 %1 条凭证分录引用").arg(subject.entryCount));
    if (mappedCodes.contains(subject.code)) parts.append(QStringLiteral("已被「类别 → 科目映射」使用"));
    // acctChartDisableRefusal asks only for used subjects, so it does not reach the general
    // wording.
    return parts.isEmpty() ? QStringLiteral("已被使用") : parts.join(QStringLiteral("，"));
}

std::optional<QString> acctChartDisableRefusal(const AcctChartSubject& subject,
                                               const QSet<QString>& mappedCodes) {
    if (!acctChartIsUsed(subject, mappedCodes)) return std::nullopt;
    return QStringLiteral("「") + acctChartLabel(subject) + QStringLiteral("」") +
           acctChartUsedReason(subject, mappedCodes) +
           QStringLiteral("，不能停用；如不再使用，请先解除凭证与类别映射对它的引用");
}

QSet<QString> acctChartExistingCodes(const AcctChartSubjects& subjects) {
    QSet<QString> codes;
    for (const AcctChartSubject& s : subjects) codes.insert(s.code);
    return codes;
}

// "01" marks a simple book, while "0101" and "1001" do not.
bool acctChartIsSimpleBook(const AcctChartSubjects& subjects) {
    return std::any_of(subjects.begin(), subjects.end(), [](const AcctChartSubject& s) {
        return s.code.size() == 2 && s.code.startsWith(u'0');
    });
}

// Inactive subjects count as taken too, so their codes are not offered again.
QString acctChartNextChildCode(const AcctChartSubjects& subjects, const AcctChartSubject& subject) {
    return acctNextChildCode(subject.code, acctChartExistingCodes(subjects));
}

// Gives two to five lines. A system subject gets neither the reminder about a missing description
// nor a delete hint.
QList<AcctChartRowLine> acctChartRowLines(const AcctChartSubjects& subjects, int index,
                                          const QSet<QString>& mappedCodes) {
    using Tone = AcctChartRowLine::Tone;
    const AcctChartSubject& s = subjects[index];
    const bool system = acctChartIsSystem(s);
    QList<AcctChartRowLine> lines{{acctChartSummaryLine(s), Tone::secondary},
                                  {QStringLiteral("科目来源：") + acctChartSourceText(s), Tone::secondary}};
    if (!s.reportLineText.isEmpty())
        lines.append({s.reportLineText, s.fallbackReportLine ? Tone::fallbackReportLine : Tone::reportLine});
    if (!s.description.isEmpty()) {
        lines.append({QStringLiteral("核算内容：") + s.description, Tone::description});
    } else if (!system) {
        lines.append({QStringLiteral("核算内容：未填写（新增科目时可填写）"), Tone::missingDescription});
    }
    if (!system) {
        const AcctDeleteHint hint = acctChartDeleteHint(subjects, index, mappedCodes);
        lines.append({hint.text, hint.blocked ? Tone::deleteBlocked : Tone::deleteAllowed});
    }
    return lines;
}

QList<AcctChartMenuEntry> acctChartMenuEntries(const AcctChartSubjects& subjects, int index, bool editors) {
    const AcctChartSubject& s = subjects[index];
    const bool system = acctChartIsSystem(s);
    QList<AcctChartMenuEntry> entries;
    // Level 3 is the deepest, so it offers no sub-subject.
    if (editors && s.level < 3)
        entries.append({QStringLiteral("child"), QStringLiteral("新增下级科目（自动编码 ") +
                                                     acctChartNextChildCode(subjects, s) +
                                                     QStringLiteral("）")});
    if (!s.isActive) entries.append({QStringLiteral("enable"), QStringLiteral("再次启用")});
    // Offered even when the row's hint says deletion is blocked; acctChartDeleteRefusal then
    // supplies the reason.
    if (!system) entries.append({QStringLiteral("delete"), QStringLiteral("删除"), true});
    if (editors && !system) entries.append({QStringLiteral("pairing"), QStringLiteral("维护可搭配科目")});
    return entries;
}

// Parent, level, sub-category and description keep their defaults, so acctSubjectSaveBody leaves
// those keys out and sends only code, name, category, direction and the active flag.
AcctSubjectSave acctChartActiveSave(const AcctChartSubject& subject, bool active) {
    return {.code = active ? subject.codeAsLoaded : subject.code,
            .name = subject.name,
            .category = subject.category,
            .direction = subject.direction,
            .isActive = active};
}

Json acctSubjectSaveBody(const AcctSubjectSave& subject) {
    Json body = Json::object();
    body["code"] = json::str(subject.code);
    body["name"] = json::str(subject.name);
    body["category"] = json::str(subject.category);
    body["direction"] = json::str(subject.direction);
    if (!subject.subCategory.isEmpty()) body["sub_category"] = json::str(subject.subCategory);
    // Tests whether a parent was set, not whether it has text, so an empty parent code can still
    // be sent on purpose.
    if (subject.parentCode) body["parent_code"] = json::str(*subject.parentCode);
    if (subject.level) body["level"] = *subject.level;
    body["is_active"] = subject.isActive;
    if (!subject.description.isEmpty()) body["description"] = json::str(subject.description);
    return body;
}

Json acctChartActiveBody(const AcctChartSubject& subject, bool active) {
    return acctSubjectSaveBody(acctChartActiveSave(subject, active));
}

AcctSubjectChart::AcctSubjectChart(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {}

// Each call takes a new generation number, and results are stored only while that number is still
// the latest. If load() runs twice in quick succession, the first run's subjects are dropped and
// `loading_` stays true until the second one's arrive.
QCoro::Task<> AcctSubjectChart::load() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    emit changed();
    co_await AcctPairingStore::ensureLoaded(phone_, ledgerId_);
    // The object may be destroyed during any wait, so `alive` is tested before a member is
    // touched.
    if (!alive) co_return;
    const AcctResult result = co_await AcctService::subjects(phone_, ledgerId_);
    // The order matters: `generation_` is itself a member and may be read only once `alive` holds.
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    errorText_ = result.success() ? QString() : result.message();
    subjects_ = acctChartSubjectsOf(result.list());
    // The tree order holds indexes into `subjects_`, so the two must be replaced together, before
    // changed() is emitted.
    treeOrder_ = acctSubjectTreeOrder(subjects_);
    // The chart can be shown now, but `mapped_` still holds the earlier set, empty on a first
    // load. Delete and disable rules need evaluating again at the second signal.
    emit changed();

    const AcctResult map = co_await AcctService::categoryMap(phone_, ledgerId_);
    // If the map cannot be read, the earlier mapped codes stay and no error text is set.
    if (!alive || generation != generation_ || !map.success()) co_return;
    QSet<QString> mapped;
    for (const Json& row : map.list()) {
        if (!row.is_object()) continue;
        // Both sides of a mapping protect their subject. Codes are trimmed to match the trimmed
        // `code` of the rows.
        for (const char* key : {"subject_code", "counter_subject_code"}) {
            const QString code = json::text(row, key).trimmed();
            if (!code.isEmpty()) mapped.insert(code);
        }
    }
    mapped_ = std::move(mapped);
    emit changed();
}

namespace {

// "phone", "ledger_id", then the fields in order.
Json acctSubjectChartScoped(const QString& phone, qint64 ledgerId, const Json& fields) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    if (fields.is_object()) {
        // Fields are written last, so one named like a scope key would replace it.
        for (const auto& [key, value] : fields.items()) body[key] = value;
    }
    return body;
}

// Takes the task by value so that it lives in this coroutine's frame, and moves it because a task
// cannot be copied.
QCoro::Task<AcctSubjectOutcome> acctSubjectOutcomeOf(QCoro::Task<AcctResult> request) {
    const AcctResult result = co_await std::move(request);
    co_return AcctSubjectOutcome{result.success(), result.message()};
}

}  // namespace

// Not a coroutine itself: the body is built from the members before the call returns, and the
// waiting part uses only the request. The chart may therefore be destroyed meanwhile without a
// life guard.
QCoro::Task<AcctSubjectOutcome> AcctSubjectChart::saveSubject(AcctSubjectSave subject) {
    return acctSubjectOutcomeOf(
        AcctService::saveSubject(acctSubjectChartScoped(phone_, ledgerId_, acctSubjectSaveBody(subject))));
}

QCoro::Task<AcctSubjectOutcome> AcctSubjectChart::deleteSubject(QString code) {
    Json fields = Json::object();
    fields["code"] = json::str(code.trimmed());
    return acctSubjectOutcomeOf(
        AcctService::deleteSubject(acctSubjectChartScoped(phone_, ledgerId_, fields)));
}

// The parameters are taken by value because they are used again after the wait, when the caller's
// own strings may be gone.
QCoro::Task<AcctSubjectOutcome> AcctSubjectChart::savePairing(QString code, QStringList debitPartners,
                                                              QStringList creditPartners) {
    Json fields = Json::object();
    fields["code"] = json::str(code.trimmed());
    // Starting from an array means that no partners are sent as an empty list rather than null.
    Json debit = Json::array();
    for (const QString& c : debitPartners) debit.push_back(json::str(c));
    Json credit = Json::array();
    for (const QString& c : creditPartners) credit.push_back(json::str(c));
    fields["debit_partners"] = std::move(debit);
    fields["credit_partners"] = std::move(credit);
    auto alive = lifeGuard(this);
    const AcctResult result =
        co_await AcctService::saveSubjectPairing(acctSubjectChartScoped(phone_, ledgerId_, fields));
    // Kept only while the chart that asked is still open, like the rest of its answer.
    if (alive && result.success()) AcctPairingStore::put(code, debitPartners, creditPartners);
    // Uses only the local result, so the caller gets its answer even if the chart has been
    // destroyed.
    co_return AcctSubjectOutcome{result.success(), result.message()};
}

// Reads the shared store rather than a member; load() asks for it to be filled and savePairing()
// adds to it.
std::optional<AcctSubjectPairing> AcctSubjectChart::pairing(const QString& code) const {
    return AcctPairingStore::lookup(code);
}
