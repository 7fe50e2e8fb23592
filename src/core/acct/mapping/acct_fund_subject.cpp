/*
 * Decides whether a record moves money and which money subjects its entry sheet offers. Everything
 * rests on one test, which climbs the chart from a code towards a fixed set of roots. The mapping
 * row supplies the code on the money side, the test tells whether the user needs to confirm it,
 * and the final choice pairs that code with the options. The functions keep no state between calls
 * and work on the chart and rows passed in.
 */
#include "core/acct/mapping/acct_fund_subject.h"

#include "core/acct/mapping/acct_record_draft_wire.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The code itself and at most three of its ancestors are compared with the roots.
constexpr int kAcctFundSubjectRounds = 4;

// The match is on the whole code, not a prefix: "10101" is no root and counts only if its parents
// lead to one.
bool isFundRoot(const QString& code) {
    static const std::array<QString, 5> roots{QStringLiteral("101"), QStringLiteral("102"),
                                              QStringLiteral("103"), QStringLiteral("01"),
                                              QStringLiteral("07")};
    return std::find(roots.begin(), roots.end(), code) != roots.end();
}

QString acctFundSubjectTrimmedText(const Json& row, const char* key) {
    return json::text(row, key).trimmed();
}

// Returns a pointer into `subjects`, valid only while that JSON lives unchanged. If a code occurs
// twice, the first row wins.
const Json* subjectOf(const Json& subjects, const QString& code) {
    if (!subjects.is_array()) return nullptr;
    for (const Json& subject : subjects) {
        if (subject.is_object() && acctFundSubjectTrimmedText(subject, "code") == code) return &subject;
    }
    return nullptr;
}

// Only the JSON value false turns a flag off.
bool acctFundSubjectNotFalse(const Json& row, const char* key) {
    const Json& flag = json::member(row, key);
    return !(flag.is_boolean() && !flag.get<bool>());
}

}  // namespace

// With rows 1010101 (parent 10101) and 10101 (parent 101), the first two rounds climb and the
// third finds the root 101. The limit on rounds also ends a loop in the chart, such as A under B
// and B under A.
bool acctIsFundSubjectCode(const QString& code, const Json& subjects) {
    QString current = code.trimmed();
    if (current.isEmpty()) return false;
    for (int round = 0; round < kAcctFundSubjectRounds; ++round) {
        // Tested before the chart lookup, so a root counts even when the chart has no row for it.
        if (isFundRoot(current)) return true;
        const Json* subject = subjectOf(subjects, current);
        if (!subject) return false;
        const QString parent = acctFundSubjectTrimmedText(*subject, "parent_code");
        if (parent.isEmpty() || parent == current) return false;
        current = parent;
    }
    return false;
}

QString acctFundSubjectOfMapping(const Json& row, bool isExpense) {
    if (row.is_null()) return QString();
    return acctFundSubjectTrimmedText(row, isExpense ? "counter_subject_code" : "subject_code");
}

bool acctNeedsFundConfirm(bool isBusinessLedger, bool isExpense, const Json& row, const Json& subjects) {
    if (!isBusinessLedger) return false;
    const QString fund = acctFundSubjectOfMapping(row, isExpense);
    return !fund.isEmpty() && acctIsFundSubjectCode(fund, subjects);
}

Json acctFundSubjectOptions(const Json& subjects) {
    // Pointers are sorted instead of whole rows; the rows are copied only into the final array,
    // while `subjects` is still alive.
    std::vector<const Json*> options;
    if (subjects.is_array()) {
        for (const Json& subject : subjects) {
            if (!subject.is_object()) continue;
            const QString code = acctFundSubjectTrimmedText(subject, "code");
            // A missing flag counts as true, so a row without "is_leaf" or "is_active" is still
            // offered.
            if (code.isEmpty() || !acctFundSubjectNotFalse(subject, "is_leaf") ||
                !acctFundSubjectNotFalse(subject, "is_active"))
                continue;
            if (acctIsFundSubjectCode(code, subjects)) options.push_back(&subject);
        }
    }
    // Codes compare as text, so "1012" comes before "102". Rows equal in code and name keep their
    // chart order.
    std::stable_sort(options.begin(), options.end(), [](const Json* a, const Json* b) {
        if (const int byCode = json::text(*a, "code").compare(json::text(*b, "code")); byCode != 0)
            return byCode < 0;
        return json::text(*a, "name").compare(json::text(*b, "name")) < 0;
    });
    Json sorted = Json::array();
    for (const Json* option : options) sorted.push_back(*option);
    return sorted;
}

AcctFundChoice acctRecordFundChoice(bool isBusinessLedger, bool isExpense, const QString& category,
                                    const Json& categoryMap, const Json& subjects, const Json& fundOptions) {
    const std::optional<Json> row = acctFindRecordMapping(categoryMap, category, isExpense);
    // The conditional produces a temporary Json, whose life the const reference extends to the end
    // of the function. Without a row it is null, which acctNeedsFundConfirm answers with false.
    const Json& mapping = row ? *row : Json();
    if (!acctNeedsFundConfirm(isBusinessLedger, isExpense, mapping, subjects)) return {};
    AcctFundChoice choice{fundOptions.is_array() ? fundOptions : Json::array(),
                          acctFundSubjectOfMapping(mapping, isExpense)};
    // With nothing to pick from, the mapping's own code stays as the draft's money subject.
    if (choice.options.empty()) return choice;
    const bool offered =
        std::any_of(choice.options.begin(), choice.options.end(),
                    [&choice](const Json& option) { return json::text(option, "code") == choice.code; });
    // The preselected code has to be one of the options: a mapping to 10102 with only 101 and 102
    // on offer becomes 101.
    if (!offered) choice.code = json::text(choice.options.front(), "code");
    return choice;
}
