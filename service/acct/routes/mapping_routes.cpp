// The category-to-subject map and the category-to-register map.

#include "base/result_codes.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/acct_api.h"
#include "service/acct/engine/category_judge.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/mapping_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QSet>
#include <QStringList>
#include <vector>

namespace accounting::routes {

namespace {

// Compared exactly, letter case included. Empty text is accepted too, but by readMappingRow, which
// skips this list for it.
const QStringList kTaxDeductibilityKinds{QStringLiteral("deductible"), QStringLiteral("non_deductible"),
                                         QStringLiteral("limited"), QStringLiteral("no_impact")};

// A flag sent as a JSON bool or as the integer 0 or 1; a missing or null one is `fallback`.
bool mappingRoutesFlagOf(const Json& row, const char* key, std::optional<bool> fallback) {
    const Json& value = json::member(row, key);
    // A null without a fallback drops through both type checks to the refusal, so passing
    // std::nullopt makes a flag required: "is_expense" is, while "auto_post" falls back to false.
    if (value.is_null() && fallback) return *fallback;
    if (value.is_boolean()) return value.get<bool>();
    // The value is compared before it is narrowed to int: 4294967297 would otherwise be cut down
    // to 1 and pass as true. A 2, a 1.0 or a "1" is refused.
    if (value.is_number_integer() && (value == 0 || value == 1)) return value.get<int>() == 1;
    validate::malformed();
}

QString stringOf(const Json& row, const char* key, bool required) {
    // An optional member may be missing or null, but one that is present has to be a string: a
    // number is refused, not converted. The text comes back untrimmed, so each caller decides
    // where outer spaces count.
    const Json& value = json::member(row, key);
    if (value.is_null() && !required) return QStringLiteral("");
    if (!value.is_string()) validate::malformed();
    return json::text(value);
}

// One row of a saved map: every member of the right type, a category, two subjects of the
// ledger's chart and a known tax-deductibility kind; otherwise the whole save is refused.
store::MappingRow readMappingRow(Database& db, qint64 ledgerId, const Json& row) {
    if (!row.is_object()) validate::malformed();
    store::MappingRow out;
    // The category keeps its outer spaces, unlike the codes and the kind; trimming is used further
    // down just to refuse a blank one. Repeats and stored rows are therefore matched on the exact
    // text, so "Rent" and "Rent " are two categories here.
    out.category = stringOf(row, "category", true);
    out.isExpense = mappingRoutesFlagOf(row, "is_expense", std::nullopt);
    out.subjectCode = stringOf(row, "subject_code", true).trimmed();
    out.counterSubjectCode = stringOf(row, "counter_subject_code", true).trimmed();
    out.autoPost = mappingRoutesFlagOf(row, "auto_post", false);
    out.taxDeductibility = stringOf(row, "tax_deductibility", false).trimmed();
    if (out.category.trimmed().isEmpty()) refuse(codes::kInvalidInput);
    if (!out.taxDeductibility.isEmpty() && !kTaxDeductibilityKinds.contains(out.taxDeductibility))
        refuse(codes::kInvalidInput);
    // These lookups read the ledger's chart, so the caller must have seeded it with ensureChart
    // first; in a chart not yet filled, good codes would be refused as well.
    for (const QString& code : {out.subjectCode, out.counterSubjectCode}) {
        if (code.isEmpty() || !store::hasSubject(db, ledgerId, code)) refuse(codes::kInvalidInput);
    }
    return out;
}

QString directionText(bool isExpense) { return isExpense ? QStringLiteral("支出") : QStringLiteral("收入"); }

// One category and direction twice: refused (2003) with the name, so the map never holds doubles.
template <class Row>
void refuseRepeats(const std::vector<Row>& rows) {
    // The template touches just the category and isExpense of a row, which is why both the subject
    // map and the register map can use it.
    QSet<QString> seen;
    for (const Row& row : rows) {
        // The flag is always the last character, so two different pairs cannot give one key, even
        // when a category contains "|". "Rent" as an expense gives "Rent|1" and as income
        // "Rent|0", and both may stand in one map.
        const QString key = row.category + (row.isExpense ? QStringLiteral("|1") : QStringLiteral("|0"));
        if (seen.contains(key)) {
            // The first repeat found ends the save. Both texts go into one arg call, which fills
            // the places in a single pass, so a category that itself contains "%2" is shown as it
            // is.
            refuse(Reply::fail(codes::kInvalidInput, 200,
                               QStringLiteral("类别「%1」（%2）重复，每个类别与收支方向只能有一行")
                                   .arg(row.category, directionText(row.isExpense))));
        }
        seen.insert(key);
    }
}

// Reads back what basisText wrote. Text that does not parse or is no array gives an empty list,
// and items that are not strings are dropped, so ["a", 3] becomes ["a"]; one bad stored value does
// not fail the whole reply.
Json basisArray(const QString& stored) {
    Json out = Json::array();
    const std::optional<Json> parsed = json::parse(stored);
    if (!parsed || !parsed->is_array()) return out;
    for (const Json& item : *parsed) {
        if (item.is_string()) out.push_back(item);
    }
    return out;
}

QString basisText(const QStringList& basis) {
    Json out = Json::array();
    for (const QString& item : basis) out.push_back(json::str(item));
    return json::dump(out);
}

Json listData(Json list) {
    Json data = Json::object();
    data["list"] = std::move(list);
    return data;
}

}  // namespace

// The category-to-subject map in its saved order; "is_expense" and "auto_post" are 1 or 0.
Reply getCategoryMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    // Called for its refusal; the profile it returns is not needed here.
    requireEnabled(ctx.db, ledgerId);
    Json list = Json::array();
    for (const store::MappingRow& mapping : store::categoryMap(ctx.db, ledgerId)) {
        Json row = Json::object();
        row["category"] = json::str(mapping.category);
        row["is_expense"] = mapping.isExpense ? 1 : 0;
        row["subject_code"] = json::str(mapping.subjectCode);
        row["counter_subject_code"] = json::str(mapping.counterSubjectCode);
        row["auto_post"] = mapping.autoPost ? 1 : 0;
        row["tax_deductibility"] = json::str(mapping.taxDeductibility);
        row["is_ai"] = mapping.isAi ? 1 : 0;
        row["ai_source"] = json::str(mapping.aiSource);
        row["ai_reason"] = json::str(mapping.aiReason);
        // A missing confidence goes out as null, so that the client can tell it from a confidence
        // of 0.
        row["ai_confidence"] = mapping.aiConfidence ? Json(*mapping.aiConfidence) : Json();
        row["ai_basis"] = basisArray(mapping.aiBasis);
        list.push_back(std::move(row));
    }
    return Reply::ok(listData(std::move(list)));
}

// Replaces the whole map with "rows", in their order. Every row is checked before anything is
// stored: one malformed row refuses the save (2003) and the map stays as it was.
Reply saveCategoryMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const Json& rows = json::member(request.body(), "rows");
    // An empty array is a valid save and leaves the ledger with an empty map; a missing "rows" is
    // refused, so the map cannot be emptied by leaving the member out.
    if (!rows.is_array()) validate::malformed();
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // Has to come before the rows are read, since readMappingRow looks both of their codes up in
    // the chart.
    store::ensureChart(ctx.db, ledgerId, profile.bookType);
    std::vector<store::MappingRow> checked;
    checked.reserve(rows.size());
    for (const Json& row : rows) checked.push_back(readMappingRow(ctx.db, ledgerId, row));
    refuseRepeats(checked);
    // A row keeps the judge's marks only while it is the row the judge left; a person's change
    // clears them.
    const std::vector<store::MappingRow> stored = store::categoryMap(ctx.db, ledgerId);
    for (store::MappingRow& row : checked) {
        for (const store::MappingRow& old : stored) {
            // Category and direction together identify a row, the same pair refuseRepeats works
            // on; the position in the list plays no part.
            if (old.category != row.category || old.isExpense != row.isExpense) continue;
            // The marks are copied from the stored row and never read from the request, so a
            // client cannot set them itself. When sameMapping fails, the row goes on with the
            // defaults it got in readMappingRow.
            if (old.sameMapping(row)) {
                row.isAi = old.isAi;
                row.aiSource = old.aiSource;
                row.aiReason = old.aiReason;
                row.aiConfidence = old.aiConfidence;
                row.aiBasis = old.aiBasis;
            }
            // The stored row for this pair has been found, so the search ends whether or not its
            // marks were kept.
            break;
        }
    }

    // The new map and its audit row share one transaction, so that neither is committed without
    // the other. All refusals of bad rows come earlier, before it is opened.
    Database::Transaction transaction(ctx.db);
    store::replaceCategoryMap(ctx.db, ledgerId, checked);
    audit(ctx.db, request, ledgerId, QStringLiteral("CATEGORY_MAP_SAVE"), QStringLiteral("category_map"), QString(),
          AuditDetail().add(QStringLiteral("rows"), qint64(checked.size())));
    transaction.commit();
    Json data = Json::object();
    data["count"] = qint64(checked.size());
    return Reply::ok(std::move(data));
}

namespace {

std::vector<JudgeAnswer> clarificationsOf(const Request& request) {
    std::vector<JudgeAnswer> answers;
    const Json& clarifications = json::member(request.body(), "clarifications");
    // Leaving "clarifications" out is normal on a first call and means no answers. Anything else
    // must be an array of objects, and the answers keep the order in which they were sent.
    if (clarifications.is_null()) return answers;
    if (!clarifications.is_array()) validate::malformed();
    for (const Json& item : clarifications) {
        if (!item.is_object()) validate::malformed();
        answers.push_back({json::text(item, "question").trimmed(), json::text(item, "answer").trimmed()});
    }
    return answers;
}

Json questionsJson(const std::vector<JudgeQuestion>& questions) {
    Json out = Json::array();
    for (const JudgeQuestion& q : questions) {
        Json options = Json::array();
        for (const QString& option : q.options) options.push_back(json::str(option));
        out.push_back(Json{{"key", json::str(q.key)},
                           {"question", json::str(q.question)},
                           {"options", std::move(options)},
                           {"reason", json::str(q.reason)}});
    }
    return out;
}

// The decided mapping as the reply shows it; refuses when a subject is missing from the chart.
Json decidedMappingJson(Database& db, qint64 ledgerId, const JudgeDecision& d) {
    // judgeCategory is given the book type but not the ledger's chart, so its codes are checked
    // here. The caller builds this reply before it opens its transaction, so a refusal leaves no
    // mapping and no audit row behind.
    for (const QString& code : {d.debitCode, d.creditCode}) {
        if (!store::hasSubject(db, ledgerId, code))
            refuse(Reply::fail(codes::kInvalidInput, 200,
                               QStringLiteral("科目 %1 不在本账套的科目表中").arg(code)));
    }
    Json basis = Json::array();
    for (const QString& item : d.basis) basis.push_back(json::str(item));
    Json mapping = Json::object();
    // The debit code always becomes the subject and the credit code the counter subject, for
    // income as for expense. These flat members carry the names that saveCategoryMap reads, while
    // the two objects below repeat the codes with their names for display.
    mapping["subject_code"] = json::str(d.debitCode);
    mapping["counter_subject_code"] = json::str(d.creditCode);
    mapping["debit_subject"] = Json{{"code", json::str(d.debitCode)},
                                    {"name", json::str(store::subjectName(db, ledgerId, d.debitCode))}};
    mapping["credit_subject"] = Json{{"code", json::str(d.creditCode)},
                                     {"name", json::str(store::subjectName(db, ledgerId, d.creditCode))}};
    mapping["tax_deductibility"] = json::str(d.taxDeductibility);
    mapping["is_ai"] = false;
    mapping["ai_source"] = "rules";
    mapping["reason"] = json::str(d.reason);
    mapping["basis"] = std::move(basis);
    return mapping;
}

}  // namespace

// The rule-based judge of one category: questions while it cannot place the name, else the
// debit and credit subjects with a tax-deductibility kind; with "apply" the decided row is
// upserted into the map. Third-tier books keep no subjects (3816).
Reply suggestCategoryMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const QString category = validate::string(request, "category").trimmed();
    const bool isExpense = validate::boolean(request, "is_expense");
    const bool apply = validate::optionalBoolean(request, "apply").value_or(false);
    // The judge is handed no other record of earlier rounds, so the client has to send all its
    // answers again with each call, not just the latest.
    const std::vector<JudgeAnswer> answers = clarificationsOf(request);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // Tested before ensureChart, so that no chart is asked for on books that keep no subjects.
    if (profile.bookType == BookType::basic)
        refuse(Reply::fail(codes::kAcctNotEnabled, 200, QStringLiteral("第三档账册不设会计科目，无需配置科目映射")));
    if (category.isEmpty()) refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("类别名称不能为空")));
    store::ensureChart(ctx.db, ledgerId, profile.bookType);

    const JudgeOutcome outcome = judgeCategory(profile.bookType, category, isExpense, answers);
    // Points into outcome, which must therefore stay alive and unchanged for as long as decision
    // is used.
    const JudgeDecision* decision = outcome.decision ? &*outcome.decision : nullptr;
    const QString source = decision ? decision->source : QStringLiteral("need_more_info");
    // Asking for "apply" is not enough: while the judge still has questions, the reply has status
    // "need_more_info", the questions and applied false, and the map is not touched.
    const bool applied = decision && apply;
    Json data = Json::object();
    data["status"] = json::str(source);
    data["acct_mapping_source"] = json::str(source);
    if (decision)
        data["acct_mapping"] = decidedMappingJson(ctx.db, ledgerId, *decision);
    else
        data["questions"] = questionsJson(outcome.questions);
    data["applied"] = applied;

    // Opened even when nothing is applied, because the audit row below is written for a preview
    // and for a round of questions too.
    Database::Transaction transaction(ctx.db);
    if (applied) {
        // Filled by position, so this depends on the order of MappingRow's members. The debit and
        // credit codes go in the same places as in the reply, and the marks are set by name
        // afterwards.
        store::MappingRow row{category,
                              isExpense,
                              decision->debitCode,
                              decision->creditCode,
                              false,
                              decision->taxDeductibility};
        row.aiSource = QStringLiteral("rules");
        row.aiReason = decision->reason;
        // Stored as JSON text, the form basisArray expects when getCategoryMap shows the row.
        row.aiBasis = basisText(decision->basis);
        store::upsertMapping(ctx.db, ledgerId, row);
    }
    audit(ctx.db, request, ledgerId, QStringLiteral("CATEGORY_MAP_AI_SUGGEST"), QStringLiteral("category_map"),
          category,
          AuditDetail()
              .add(QStringLiteral("source"), source)
              .add(QStringLiteral("applied"), applied)
              .add(QStringLiteral("clarifications"), qint64(answers.size())));
    transaction.commit();
    return Reply::ok(std::move(data));
}

// The category-to-register map of third-tier books; "is_expense" 1 or 0, "book" "" for none. A
// BASIC ledger registered before the map was seeded gets it on this first read.
Reply getCategoryBookMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // This read may write. The seeding is committed before the list is fetched, so the first reply
    // already holds the seeded rows; for other book types nothing is seeded and the stored rows
    // are listed as they are.
    if (profile.bookType == BookType::basic) {
        Database::Transaction transaction(ctx.db);
        acct_api::ensureCategoryBooks(ctx.db, ctx.hooks, ledgerId);
        transaction.commit();
    }
    Json list = Json::array();
    for (const store::CategoryBookRow& book : store::categoryBooks(ctx.db, ledgerId)) {
        Json row = Json::object();
        row["category"] = json::str(book.category);
        row["is_expense"] = book.isExpense ? 1 : 0;
        // A JSON bool, unlike "is_expense" above, which goes out as a number.
        row["is_system"] = book.isSystem;
        row["book"] = json::str(book.book);
        list.push_back(std::move(row));
    }
    return Reply::ok(listData(std::move(list)));
}

// Replaces the register map of third-tier books whole, in the order sent; each row keeps the
// "is_system" of its stored row (false for a new one). A malformed row, an unknown register or a
// repeated category and direction refuses the save (2003) and the map stays.
Reply saveCategoryBookMap(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const Json& rows = json::member(request.body(), "rows");
    if (!rows.is_array()) validate::malformed();
    // These rows need no chart, so they are checked before the profile is read: a malformed body
    // is refused as such even when the ledger is not enabled or keeps other books.
    std::vector<store::CategoryBookRow> checked;
    for (const Json& row : rows) {
        if (!row.is_object()) validate::malformed();
        store::CategoryBookRow out;
        out.category = stringOf(row, "category", true);
        out.isExpense = mappingRoutesFlagOf(row, "is_expense", std::nullopt);
        // "book" may be missing or null and then counts as empty text; isCategoryBook has the last
        // word on that value as on the others.
        out.book = stringOf(row, "book", false).trimmed();
        if (out.category.trimmed().isEmpty()) refuse(codes::kInvalidInput);
        if (!isCategoryBook(out.book))
            refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("未知的账册：%1").arg(out.book)));
        checked.push_back(out);
    }
    refuseRepeats(checked);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    if (profile.bookType != BookType::basic) refuseNotBasicBooks();

    Database::Transaction transaction(ctx.db);
    // The seeding must come before the stored rows are read. On a ledger whose map was never
    // opened, the loop below would otherwise find nothing to match, and the seeded categories
    // would lose their "is_system" in this save.
    acct_api::ensureCategoryBooks(ctx.db, ctx.hooks, ledgerId);
    const std::vector<store::CategoryBookRow> stored = store::categoryBooks(ctx.db, ledgerId);
    for (store::CategoryBookRow& row : checked) {
        for (const store::CategoryBookRow& old : stored) {
            // Matched on the exact category and direction. An "is_system" sent by the client is
            // not read, so a row cannot be made a system row, or stop being one, through the
            // request.
            if (old.category == row.category && old.isExpense == row.isExpense) {
                row.isSystem = old.isSystem;
                break;
            }
        }
    }
    store::replaceCategoryBooks(ctx.db, ledgerId, checked);
    // The action and target are the same as for the subject map, and the "kind" of "book" is what
    // tells the two saves apart in the log.
    audit(ctx.db, request, ledgerId, QStringLiteral("CATEGORY_MAP_SAVE"), QStringLiteral("category_map"), QString(),
          AuditDetail().add(QStringLiteral("rows"), qint64(checked.size())).add(QStringLiteral("kind"), QStringLiteral("book")));
    transaction.commit();
    Json data = Json::object();
    data["count"] = qint64(checked.size());
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
