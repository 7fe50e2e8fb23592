/*
 * Edits a category-to-subject map by building a new array and leaving the given one untouched.
 * Both operations compare the key of each element, made of category and direction, with that of
 * the given row. An upsert changes the matches or appends a row; a removal copies all but the
 * matches.
 */
#include "core/acct/mapping/acct_mapping_rows.h"

#include <optional>

namespace {

// An empty optional never equals a key, so elements that are not objects are neither updated nor
// removed.
std::optional<QString> keyOfElement(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    return acctMappingRowKey(element);
}

void setSubjects(Json& row, const AcctMappingSubjects& subjects) {
    row["subject_code"] = json::str(subjects.subjectCode);
    row["counter_subject_code"] = json::str(subjects.counterSubjectCode);
}

}  // namespace

QString acctMappingRowKey(const Json& row) {
    const Json& flag = json::member(row, "is_expense");
    const bool income = flag.is_number() && flag.get<double>() == 0;
    return json::text(row, "category") + u'|' + (income ? QStringLiteral("false") : QStringLiteral("true"));
}

Json acctMappingUpsertRow(const Json& rows, const Json& row, const AcctMappingSubjects& subjects) {
    const QString key = acctMappingRowKey(row);
    Json result = Json::array();
    bool found = false;
    if (rows.is_array()) {
        // The loop does not stop at the first match, so duplicates of a key all receive the same
        // subjects.
        for (const Json& element : rows) {
            Json copy = element;
            if (keyOfElement(element) == key) {
                found = true;
                setSubjects(copy, subjects);
                copy["tax_deductibility"] = json::str(subjects.taxDeductibility);
            }
            result.push_back(std::move(copy));
        }
    }
    if (!found) {
        Json added = row.is_object() ? row : Json::object();
        setSubjects(added, subjects);
        // "auto_post" is defaulted only for an appended row; a matched row keeps whatever it had.
        const Json autoPost = json::member(row, "auto_post");
        added["auto_post"] = autoPost.is_null() ? Json(0) : autoPost;
        added["tax_deductibility"] = json::str(subjects.taxDeductibility);
        result.push_back(std::move(added));
    }
    return result;
}

Json acctMappingRemoveRow(const Json& rows, const Json& row) {
    const QString key = acctMappingRowKey(row);
    Json result = Json::array();
    if (!rows.is_array()) return result;
    for (const Json& element : rows) {
        if (keyOfElement(element) != key) result.push_back(element);
    }
    return result;
}
