/*
 * Shows which debit and credit subjects each ledger category posts to, and edits that map. The
 * free functions join three inputs, the categories, the mapping rows and the chart of subjects,
 * into tiles, headers, editor values and a save body; the class holds the inputs and passes them
 * in. load() replaces all three together, and saveEdit() queues an edit, sends the whole map with
 * it applied and reads it back. Preset names depend on business_, which loadLedgerType() sets, so
 * that has to finish before load() for the user's categories to be filtered by the right presets.
 */
#include "core/acct/mapping/acct_category_map.h"
#include "core/acct/mapping/acct_category_map_wire.h"
#include "core/acct/subjects/acct_chart_texts.h"

#include "base/ledger_categories.h"
#include "base/life_guard.h"
#include "core/acct/mapping/acct_mapping_rows.h"
#include "core/acct/mapping/acct_mapping_view.h"
#include "core/acct/subjects/acct_report_line.h"
#include "core/acct/subjects/acct_subject_tree_wire.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include "core/acct/reports/acct_tax_deductibility.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_type_store.h"

#include <algorithm>
#include <cmath>

namespace {

// Falls back to the older key on null only; an empty text under the newer key counts as a value
// and hides the older one. The result may refer into the row, which must outlive it.
const Json& orOlder(const Json& row, const char* key, const char* older) {
    const Json& value = json::member(row, key);
    return value.is_null() ? json::member(row, older) : value;
}

// Takes the confidence as a fraction: 0.876 becomes 87.6 and is shown as "88%". A missing,
// non-numeric, zero or negative value gives "", which callers take as nothing to show.
QString confidenceText(const Json& row) {
    const Json& value = json::member(row, "ai_confidence");
    if (!value.is_number()) return {};
    const double confidence = value.get<double>();
    if (!(confidence > 0)) return {};
    return QString::number(std::llround(confidence * 100)) + u'%';
}

}  // namespace

QStringList acctPresetCategoryNames(bool isBusiness, bool isExpense) {
    QStringList names;
    for (const LedgerCategory& category : presetCategories(isBusiness, isExpense))
        names.append(category.name.toString());
    return names;
}

// Keeps the user's own categories, in the order received. A name that is in presetNames is dropped
// whatever its type, as the preset already has a tile. Duplicates are judged by name and type
// together, so 运费 as "expense" and 运费 as "income" both stay, while a second 运费 as "expense" is
// skipped. Any type other than "expense" becomes income.
QList<AcctCustomCategory> acctCustomCategoriesOf(const Json& data, const QSet<QString>& presetNames) {
    QList<AcctCustomCategory> out;
    if (!data.is_array()) return out;
    QSet<QString> seen;
    for (const Json& item : data) {
        if (!item.is_object()) continue;
        if (json::integer(item, "is_system").value_or(0) != 0) continue;
        const QString name = json::text(item, "name").trimmed();
        const QString type = json::text(item, "type").trimmed();
        if (name.isEmpty() || type.isEmpty() || presetNames.contains(name)) continue;
        const QString key = name + u'|' + type;
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append({name, type == u"expense"});
    }
    return out;
}

// Only the JSON number 0 means income; an absent value or the text "0" reads as expense. Rows made
// here must therefore carry a number, as acctMapNewRow does.
bool acctMapRowIsExpense(const Json& row) {
    const Json& value = json::member(row, "is_expense");
    return !(value.is_number() && value == 0);
}

QString acctMapDebitCode(const Json& row) {
    return json::text(orOlder(row, "subject_code", "debit_subject"));
}

QString acctMapCreditCode(const Json& row) {
    return json::text(orOlder(row, "counter_subject_code", "credit_subject"));
}

// Name and direction must both match, since one name may exist as income and as expense. The name
// is compared untrimmed, the first match wins, and the result is a copy, so changing it leaves the
// map as it was.
std::optional<Json> acctMapRowFor(const Json& rows, const QString& name, bool isExpense) {
    if (!rows.is_array()) return std::nullopt;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        if (json::text(row, "category") == name && acctMapRowIsExpense(row) == isExpense) return row;
    }
    return std::nullopt;
}

// Categories lead and rows are looked up for them, so a row whose category is in neither list gets
// no entry, and a category without a row stays in with an empty one. Presets keep their given
// order.
QList<AcctCategoryEntry> acctCategoryEntries(const QStringList& presets,
                                             const QList<AcctCustomCategory>& custom, const Json& rows,
                                             bool isExpense) {
    QList<AcctCategoryEntry> out;
    for (const QString& name : presets)
        out.append({name, isExpense, true, acctMapRowFor(rows, name, isExpense)});
    QStringList own;
    for (const AcctCustomCategory& category : custom) {
        if (category.isExpense == isExpense) own.append(category.name);
    }
    // QString's operator< compares code units, so Chinese names come in Unicode order, not by
    // pronunciation.
    std::sort(own.begin(), own.end());
    for (const QString& name : own)
        out.append({name, isExpense, false, acctMapRowFor(rows, name, isExpense)});
    return out;
}

std::optional<Json> acctMapSubjectOf(const Json& subjects, const QString& code) {
    if (code.isEmpty() || !subjects.is_array()) return std::nullopt;
    for (const Json& subject : subjects) {
        if (subject.is_object() && json::text(subject, "code") == code) return subject;
    }
    return std::nullopt;
}

QString acctMapSubjectName(const Json& subjects, const QString& code) {
    const std::optional<Json> subject = acctMapSubjectOf(subjects, code);
    return subject ? json::text(*subject, "name") : QString();
}

// An empty code gives a dash, and a code missing from the chart is shown bare, so the user still
// sees what the row holds.
QString acctMapSubjectLabel(const Json& subjects, const QString& code) {
    if (code.isEmpty()) return QStringLiteral("—");
    const std::optional<Json> subject = acctMapSubjectOf(subjects, code);
    if (!subject) return code;
    return (code + u' ' + json::text(*subject, "name")).trimmed();
}

// Without a chart nothing is reported as inactive; otherwise a failed read of the subjects would
// put the warning on every mapped tile. With a chart, a code it lacks does count as inactive, and
// a subject is taken as active unless "is_active" is the JSON value false.
bool acctMapSubjectInactive(const Json& subjects, const QString& code) {
    if (code.isEmpty() || !subjects.is_array() || subjects.empty()) return false;
    const std::optional<Json> subject = acctMapSubjectOf(subjects, code);
    if (!subject) return true;
    const Json& active = json::member(*subject, "is_active");
    return active.is_boolean() && !active.get<bool>();
}

// The helper takes the setting first and the code second, the reverse of this function. Both are
// strings, so a swap would still compile.
QString acctMapTaxText(const QString& code, const QString& setting) {
    const QString kind = acctTaxDeductibilityKind(setting, code);
    if (kind == u"deductible") return QStringLiteral("可税前扣除");
    if (kind == u"non_deductible") return QStringLiteral("税后列支（不得税前扣除）");
    if (kind == u"limited") return QStringLiteral("限额扣除（年度按税法限额调整）");
    return QStringLiteral("不影响损益");
}

// Branches on the same kinds as acctMapTaxText; a new kind needs a case in both, or wording and
// tone drift apart.
AcctTaxTone acctMapTaxTone(const QString& code, const QString& setting) {
    const QString kind = acctTaxDeductibilityKind(setting, code);
    if (kind == u"deductible") return AcctTaxTone::deductible;
    if (kind == u"non_deductible") return AcctTaxTone::nonDeductible;
    if (kind == u"limited") return AcctTaxTone::limited;
    return AcctTaxTone::neutral;
}

// One code is enough to count as mapped. hasRow is kept apart from mapped because a row can exist
// with both codes empty; such a tile shows dashes and the invitation to configure it.
AcctCategoryTile acctCategoryTileOf(const AcctCategoryEntry& entry, const Json& subjects) {
    AcctCategoryTile tile;
    tile.name = entry.name;
    tile.isExpense = entry.isExpense;
    const Json row = entry.row.value_or(Json());
    const QString debit = entry.row ? acctMapDebitCode(row) : QString();
    const QString credit = entry.row ? acctMapCreditCode(row) : QString();
    const QString setting = json::text(row, "tax_deductibility").trimmed();
    tile.mapped = !debit.isEmpty() || !credit.isEmpty();
    tile.hasRow = entry.row.has_value();
    tile.isAi = entry.row && acctMappingIsAi(row);
    if (tile.isAi) tile.aiTooltip = acctMappingAiTooltip(row);
    // With a mapped tile the side that has no code shrinks to its bare word: debit "504" and no
    // credit give "贷" on the credit line. The dash appears only when both sides are empty.
    const auto side = [&](const QString& word, const QString& code) {
        return tile.mapped ? (word + u' ' + code + u' ' + acctMapSubjectName(subjects, code)).trimmed()
                           : word + QStringLiteral(" —");
    };
    tile.debitLine = side(QStringLiteral("借"), debit);
    tile.creditLine = side(QStringLiteral("贷"), credit);
    tile.sourceLine = QStringLiteral("类别来源：") +
                      (entry.isSystem ? QStringLiteral("系统预置") : QStringLiteral("用户自定义"));
    if (tile.mapped) {
        // The tax wording and tone follow the debit code for income and expense alike, whereas the
        // inactive check below looks at both sides.
        tile.statusLine = QStringLiteral("能否税前扣除：") + acctMapTaxText(debit, setting);
        if (acctTaxDeductibilityIsManual(setting)) tile.statusLine += QStringLiteral("（手动设定）");
        tile.statusTone = acctMapTaxTone(debit, setting);
        if (acctMapSubjectInactive(subjects, debit) || acctMapSubjectInactive(subjects, credit)) {
            tile.inactiveNote = QStringLiteral(
                "提示：上述科目已停用或不存在，请点本行改选科目，或到「会计科目」页把该科目“再次启用”。");
        }
    } else {
        tile.statusLine = QStringLiteral("尚未配置映射：点本行选择借方与贷方科目");
    }
    return tile;
}

// Joins the parts in a fixed order and leaves out the empty ones, so a row without reason,
// confidence and basis still gives the first and last part.
QString acctMappingAiTooltip(const Json& row) {
    QStringList parts{QStringLiteral("AI 判定")};
    const QString reason = json::text(row, "ai_reason").trimmed();
    // Cuts by UTF-16 units: 40 are shown in full, while 41 become the first 40 plus the ellipsis.
    if (!reason.isEmpty()) parts.append(reason.size() > 40 ? reason.left(40) + u'…' : reason);
    const QString confidence = confidenceText(row);
    if (!confidence.isEmpty()) parts.append(QStringLiteral("置信度 ") + confidence);
    // The decoded basis is wrapped into an array again because acctBasisShortList takes JSON.
    Json basis = Json::array();
    for (const QString& item : acctDecodeBasis(json::member(row, "ai_basis")))
        basis.push_back(json::str(item));
    const QString shortBasis = acctBasisShortList(basis, 2);
    if (!shortBasis.isEmpty()) parts.append(QStringLiteral("依据：") + shortBasis);
    parts.append(QStringLiteral("点击查看详情"));
    return parts.join(u'｜');
}

// Reason, confidence and basis stay empty when the row has none, label included, so a view can
// skip a field by testing it for emptiness.
AcctAiDetailTexts acctMappingAiDetail(const Json& row, const Json& subjects) {
    AcctAiDetailTexts texts;
    texts.title = QStringLiteral("AI 判定详情：") + json::text(row, "category");
    texts.subjects = QStringLiteral("借 ") + acctMapSubjectLabel(subjects, json::text(row, "subject_code")) +
                     QStringLiteral("　贷 ") +
                     acctMapSubjectLabel(subjects, json::text(row, "counter_subject_code"));
    const QString reason = json::text(row, "ai_reason").trimmed();
    if (!reason.isEmpty()) texts.reason = QStringLiteral("判定理由：") + reason;
    const QString confidence = confidenceText(row);
    if (!confidence.isEmpty()) texts.confidence = QStringLiteral("置信度：") + confidence;
    const QStringList basis = acctDecodeBasis(json::member(row, "ai_basis"));
    for (int i = 0; i < basis.size(); ++i)
        texts.basis.append(QString::number(i + 1) + QStringLiteral(". ") + basis[i]);
    return texts;
}

// The note counts entries without a row, so a row with empty codes is not included. For 20
// entries, 18 of them presets and 3 without a row, the title says 20, 18 and 2 and the note says
// 3; with no such entry the note stays empty.
AcctSectionHeader acctCategorySectionHeader(const QString& title, const QList<AcctCategoryEntry>& entries) {
    const qsizetype n = entries.size();
    const qsizetype s =
        std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.isSystem; });
    const qsizetype m = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.row; });
    AcctSectionHeader header;
    header.title =
        QStringLiteral("%1（共 %2 个：系统预置 %3 · 用户自定义 %4）").arg(title).arg(n).arg(s).arg(n - s);
    if (m > 0) header.note = QStringLiteral("其中 %1 个类别尚未配置映射，点对应行即可配置").arg(m);
    return header;
}

// Tells simple books by their codes: a single two-character code starting with 0, such as "01", is
// enough. The pair is debit then credit, so an expense gets 32/01 in simple books and 504/101 in
// others. An empty or unread chart gives the non-simple codes, and no check is made that the chart
// has them.
std::pair<QString, QString> acctMapDefaultCodes(bool isExpense, const Json& subjects) {
    bool simple = false;
    if (subjects.is_array()) {
        for (const Json& s : subjects) {
            const QString code = json::text(s, "code").trimmed();
            if (code.size() == 2 && code.startsWith(u'0')) simple = true;
        }
    }
    if (simple) return isExpense ? std::pair{u"32"_qs, u"01"_qs} : std::pair{u"01"_qs, u"31"_qs};
    return isExpense ? std::pair{u"504"_qs, u"101"_qs} : std::pair{u"102"_qs, u"501"_qs};
}

// Each side gets its default on its own, so a row with just a debit keeps it and has the credit
// filled in. These are values for the editor; the row changes only through a later edit.
AcctMapEditor acctMapEditorOf(const Json& row, const Json& subjects) {
    AcctMapEditor editor;
    editor.category = json::text(row, "category");
    editor.isExpense = acctMapRowIsExpense(row);
    editor.debit = acctMapDebitCode(row).trimmed();
    editor.credit = acctMapCreditCode(row).trimmed();
    const auto [debit, credit] = acctMapDefaultCodes(editor.isExpense, subjects);
    if (editor.debit.isEmpty()) editor.debit = debit;
    if (editor.credit.isEmpty()) editor.credit = credit;
    editor.setting = json::text(row, "tax_deductibility").trimmed();
    // Clears a setting that was not made by hand, because an empty setting is what
    // acctMapStatusLine reads as judged automatically from the debit subject.
    if (!acctTaxDeductibilityIsManual(editor.setting)) editor.setting.clear();
    return editor;
}

AcctMapStatusLine acctMapStatusLine(const QString& debit, const QString& setting) {
    if (!setting.isEmpty())
        return {QStringLiteral("已手动标注：") + acctMapTaxText(debit, setting),
                acctMapTaxTone(debit, setting)};
    return {QStringLiteral("将按借方科目自动判定：") + acctMapTaxText(debit), acctMapTaxTone(debit)};
}

// When given, the flag is written in every case, false for an unknown code, so the caller need not
// set it beforehand.
QString acctMapReportLineHint(const Json& subjects, const QString& code, bool* fallback) {
    const std::optional<Json> subject = acctMapSubjectOf(subjects, code);
    if (fallback) *fallback = subject && acctIsFallbackReportLine(*subject);
    return subject ? acctSubjectReportLineText(*subject) : QString();
}

// Sends the complete map in a fixed set of fields; anything else a row holds, such as the AI
// reason, is left out. Codes found under the older keys go out under the newer ones, and a missing
// "auto_post" becomes 0.
Json acctMapSaveBody(const QString& phone, qint64 ledgerId, const Json& rows) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    Json out = Json::array();
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            Json sent = Json::object();
            sent["category"] = json::member(row, "category");
            sent["is_expense"] = json::member(row, "is_expense");
            const auto orOld = [&row](const char* key, const char* older) {
                const Json& value = json::member(row, key);
                return value.is_null() ? json::member(row, older) : value;
            };
            sent["subject_code"] = orOld("subject_code", "debit_subject");
            sent["counter_subject_code"] = orOld("counter_subject_code", "credit_subject");
            const Json& autoPost = json::member(row, "auto_post");
            sent["auto_post"] = autoPost.is_null() ? Json(0) : autoPost;
            sent["tax_deductibility"] = json::str(json::text(row, "tax_deductibility"));
            out.push_back(std::move(sent));
        }
    }
    body["rows"] = std::move(out);
    return body;
}

// Compares by name alone, so a row of either direction makes the name count as mapped. The set
// drops a name held in both directions, and the sort is needed because a QSet has no fixed order.
QStringList acctMapUnmappedCustomNames(const QList<AcctCustomCategory>& custom, const Json& rows) {
    QSet<QString> mapped;
    if (rows.is_array()) {
        for (const Json& row : rows) mapped.insert(json::text(row, "category"));
    }
    QSet<QString> names;
    for (const AcctCustomCategory& c : custom) {
        if (!mapped.contains(c.name)) names.insert(c.name);
    }
    QStringList out(names.begin(), names.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Carries just the category and direction. It serves to point out the row to an upsert or removal
// and as the blank row behind the editor.
Json acctMapNewRow(const QString& category, bool isExpense) {
    Json row = Json::object();
    row["category"] = json::str(category);
    row["is_expense"] = isExpense ? 1 : 0;
    return row;
}

Json acctMapAddedRow(const AcctMapEditor& editor) {
    Json row = acctMapNewRow(editor.category, editor.isExpense);
    row["subject_code"] = json::str(editor.debit);
    row["counter_subject_code"] = json::str(editor.credit);
    row["auto_post"] = 0;
    row["tax_deductibility"] = json::str(editor.setting);
    return row;
}

// Tree order takes its entries from the subject tree, where some may not be selectable. The flat
// list keeps the chart's order and marks every subject selectable.
QList<AcctMapSubjectOption> acctMapSubjectOptions(const Json& subjects, bool treeOrder) {
    QList<AcctMapSubjectOption> out;
    if (treeOrder) {
        for (const AcctSubjectDropdownEntry& entry : acctSubjectDropdownEntries(subjects)) {
            const QString code = json::text(entry.subject, "code");
            out.append({code, (code + u' ' + json::text(entry.subject, "name")).trimmed(), entry.selectable});
        }
        return out;
    }
    if (!subjects.is_array()) return out;
    for (const Json& s : subjects) {
        const QString code = json::text(s, "code");
        out.append({code, (code + u' ' + json::text(s, "name")).trimmed(), true});
    }
    return out;
}

// Returns a new map and leaves the given one untouched, so saveEdit can apply several edits in
// turn and drop them all if the save fails.
Json acctMapApplyEdit(const Json& rows, const AcctMapEdit& edit) {
    const AcctMapEditor& values = edit.values;
    switch (edit.kind) {
        case AcctMapEdit::Kind::set:
            // Bound by name: an edit never swaps the two sides.
            return acctMappingUpsertRow(rows, acctMapNewRow(values.category, values.isExpense),
                                        {.subjectCode = values.debit.trimmed(),
                                         .counterSubjectCode = values.credit.trimmed(),
                                         .taxDeductibility = values.setting});
        case AcctMapEdit::Kind::remove:
            return acctMappingRemoveRow(rows, acctMapNewRow(values.category, values.isExpense));
        // Appends without looking for a row of the same category and direction; the caller chooses
        // this kind only for a category that has none. Rows that are not an array count as an
        // empty map.
        case AcctMapEdit::Kind::add: {
            AcctMapEditor trimmed = values;
            trimmed.debit = values.debit.trimmed();
            trimmed.credit = values.credit.trimmed();
            Json next = rows.is_array() ? rows : Json::array();
            next.push_back(acctMapAddedRow(trimmed));
            return next;
        }
    }
    return rows;
}

bool acctMapIsCustom(const QList<AcctCustomCategory>& custom, const QString& name, bool isExpense) {
    for (const AcctCustomCategory& c : custom) {
        if (c.name == name && c.isExpense == isExpense) return true;
    }
    return false;
}

// One queued edit and the promise its caller waits on. It is held by shared_ptr because QPromise
// can be moved but not copied, while the queue and the batch are lists that copy their items.
struct AcctCategoryMap::Waiting {
    AcctMapEdit edit;
    QPromise<AcctMapSaveOutcome> promise;
};

// The first caller becomes the one that sends; those arriving while saving_ is set just queue and
// wait on their future. If B and C arrive during A's request, they go out together in the next
// one. A's task also runs that round, so it returns only when the queue is empty.
QCoro::Task<AcctMapSaveOutcome> AcctCategoryMap::saveEdit(AcctMapEdit edit) {
    auto waiting = std::make_shared<Waiting>();
    waiting->edit = std::move(edit);
    waiting->promise.start();
    QFuture<AcctMapSaveOutcome> done = waiting->promise.future();
    waiting_.append(waiting);
    if (!saving_) {
        auto alive = lifeGuard(this);
        saving_ = true;
        emit changed();
        // One save at a time: each takes every edit waiting when it starts, over the map as last read.
        while (!waiting_.isEmpty()) {
            // The queue is emptied before the wait, so an edit arriving during the request lands
            // in the next round and is not marked done by this one.
            const QList<std::shared_ptr<Waiting>> batch = std::exchange(waiting_, {});
            Json rows = wire_->rows;
            // Applied in order of arrival, each on the result of the one before, so of two edits
            // that set the same category the later one stands.
            for (const auto& w : batch) rows = acctMapApplyEdit(rows, w->edit);
            const AcctResult result =
                co_await AcctService::saveCategoryMap(acctMapSaveBody(phone_, ledgerId_, rows));
            const AcctMapSaveOutcome outcome{result.success(),
                                             result.success() ? QString() : result.message()};
            // With the object gone no member may be touched, yet the callers of this batch still
            // wait, so they get their answer from local data before the coroutine ends.
            if (!alive) {
                for (const auto& w : batch) {
                    w->promise.addResult(outcome);
                    w->promise.finish();
                }
                co_return outcome;
            }
            // Reads the map back before answering, so callers normally find the saved rows when
            // their wait ends, and the next round builds on them. A failed save skips this and
            // leaves the rows as last read, without its edits.
            if (outcome.ok) co_await load();
            for (const auto& w : batch) {
                w->promise.addResult(outcome);
                w->promise.finish();
            }
            // Tested again because load() waits too and the object can go in that time; the loop
            // condition and saving_ are members.
            if (!alive) co_return outcome;
        }
        saving_ = false;
        emit changed();
    }
    // Waits on a local future, so a caller that merely queued touches no member after resuming.
    co_return co_await done;
}

AcctCategoryMap::AcctCategoryMap(QString phone, qint64 ledgerId, QString ledgerName, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      ledgerName_(std::move(ledgerName)),
      wire_(std::make_unique<Wire>()) {}

AcctCategoryMap::~AcctCategoryMap() = default;

namespace {

// Tiles and section header both take their entries from here, which keeps the counts in the header
// in step with the tiles below it.
QList<AcctCategoryEntry> acctCategoryMapEntriesOf(const AcctCategoryMap& map, bool isExpense) {
    return acctCategoryEntries(acctPresetCategoryNames(map.isBusiness(), isExpense), map.customCategories(),
                               map.wire().rows, isExpense);
}

}  // namespace

QList<AcctCategoryTile> AcctCategoryMap::tiles(bool isExpense) const {
    QList<AcctCategoryTile> out;
    for (const AcctCategoryEntry& entry : acctCategoryMapEntriesOf(*this, isExpense))
        out.append(acctCategoryTileOf(entry, wire_->subjects));
    return out;
}

AcctSectionHeader AcctCategoryMap::sectionHeader(bool isExpense) const {
    return acctCategorySectionHeader(isExpense ? QStringLiteral("支出类别") : QStringLiteral("收入类别"),
                                     acctCategoryMapEntriesOf(*this, isExpense));
}

std::optional<AcctAiDetailTexts> AcctCategoryMap::aiDetail(const QString& name, bool isExpense) const {
    const std::optional<Json> row = acctMapRowFor(wire_->rows, name, isExpense);
    if (!row) return std::nullopt;
    return acctMappingAiDetail(*row, wire_->subjects);
}

// A category without a row opens on a blank one, so the editor shows the default codes of its
// direction.
AcctMapEditor AcctCategoryMap::editorOf(const QString& name, bool isExpense) const {
    const std::optional<Json> row = acctMapRowFor(wire_->rows, name, isExpense);
    return acctMapEditorOf(row.value_or(acctMapNewRow(name, isExpense)), wire_->subjects);
}

QList<AcctMapSubjectOption> AcctCategoryMap::subjectOptions(bool treeOrder) const {
    return acctMapSubjectOptions(wire_->subjects, treeOrder);
}

// The book type is worked out from the chart itself: subjects without a parent are its top level,
// and their codes go to acctBookTypeOfChart.
QString AcctCategoryMap::taxNote() const {
    QStringList topLevel;
    if (wire_->subjects.is_array()) {
        for (const Json& subject : wire_->subjects)
            if (json::text(subject, "parent_code").trimmed().isEmpty())
                topLevel.append(json::text(subject, "code").trimmed());
    }
    return acctCategoryMapTaxNote(acctBookTypeOfChart(topLevel));
}

QString AcctCategoryMap::reportLineHint(const QString& code, bool* fallback) const {
    return acctMapReportLineHint(wire_->subjects, code, fallback);
}

QStringList AcctCategoryMap::unmappedCustomNames() const {
    return acctMapUnmappedCustomNames(custom_, wire_->rows);
}

// Three reads run one after the other, and nothing of their results is stored until the last has
// come. Map, chart and user categories therefore change together, with one changed() after them.
QCoro::Task<> AcctCategoryMap::load() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    emit changed();
    const AcctResult map = co_await AcctService::categoryMap(phone_, ledgerId_);
    // Needed after each wait, since the next request reads members. The generation is compared
    // only at the end, so an overtaken load still finishes its requests but stores nothing.
    if (!alive) co_return;
    const AcctResult subjects = co_await AcctService::subjects(phone_, ledgerId_);
    if (!alive) co_return;
    QList<AcctCustomCategory> custom = co_await loadUserCategories();
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    mapRead_ = map.success();
    // Only the map's failure becomes an error text. If the subjects fail, the chart is empty and
    // tiles show codes without names.
    errorText_ = map.success() ? QString() : map.message();
    wire_->rows = Json::array();
    if (map.success()) {
        for (const Json& row : map.list()) {
            if (row.is_object()) wire_->rows.push_back(row);
        }
    }
    wire_->subjects = Json::array();
    if (subjects.success()) {
        for (const Json& row : subjects.list()) {
            if (row.is_object()) wire_->subjects.push_back(row);
        }
    }
    custom_ = std::move(custom);
    emit changed();
}

// A reply whose data is not an array gives an empty list and no error, so load() goes on with the
// presets alone.
QCoro::Task<QList<AcctCustomCategory>> AcctCategoryMap::loadUserCategories() {
    auto alive = lifeGuard(this);
    ServiceCallOptions options;
    options.reading.successFlagCounts = false;
    const QString ledger = ledgerName_.trimmed();
    options.query = QList<QPair<QString, QString>>{};
    if (!ledger.isEmpty()) options.query->append({QStringLiteral("ledger"), ledger});
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::categoryListPath(phone_), nullptr, options);
    if (!alive) co_return {};
    // The reply's code is not looked at: a list that came is used.
    QSet<QString> presets;
    // Both directions go into one set, so a user category named like a preset of the other
    // direction is filtered out as well.
    for (bool isExpense : {true, false}) {
        for (const QString& name : acctPresetCategoryNames(business_, isExpense)) presets.insert(name);
    }
    co_return acctCustomCategoriesOf(json::member(reply.body, "data"), presets);
}

// The store is asked to load first, because isBusiness() answers at once without waiting. An empty
// phone skips that step.
QCoro::Task<> AcctCategoryMap::loadLedgerType() {
    auto alive = lifeGuard(this);
    if (!phone_.isEmpty()) co_await LedgerTypeStore::ensureLoaded(phone_);
    if (!alive) co_return;
    const QString name = ledgerName_.isEmpty() ? QStringLiteral("个体户") : ledgerName_;
    const bool business = LedgerTypeStore::isBusiness(phone_, name);
    // Signals only a real change, so views do not rebuild their tiles for the same preset list.
    if (business == business_) co_return;
    business_ = business;
    emit changed();
}
