#pragma once

#include "base/json_util.h"
#include "core/acct/mapping/acct_clarify.h"

#include <QString>
#include <QStringList>

// How the service mapped a record category to accounting subjects, read for the user: the mapping
// status of a reply, whether the service handled the mapping, the clarification questions it asks,
// the short forms of legal-basis citations and the one-line hints shown after a category is added.
// Every reader takes the "data" object of the category-add reply or of the AI suggestion and never
// throws: members that are missing or of another type count as absent. All pure.

// A row made by the AI: "is_ai" is true, the number 1 or the text "1", and "ai_source" (trimmed,
// lower-cased) is "ai". Rows of the service's rules carry "is_ai" false and are not AI work.
bool acctMappingIsAi(const Json& row);

// Legal-basis citations from an array (each element's text, trimmed, empty ones dropped), from a
// JSON text of such an array, or from one plain citation; empty for an absent or blank value.
QStringList acctDecodeBasis(const Json& value);

// "status", or "acct_mapping_source" when "status" is absent or null, as text, trimmed,
// lower-cased, with every "-" as "_"; "" when both are absent.
QString acctMappingStatusOf(const Json& reply);

// "acct_mapping_source" (trimmed, lower-cased) is one of "ai", "seed", "default", "existing",
// "none", "need_more_info", "book_ai", "book_map_seed": the service dealt with the mapping, so the
// client writes no default row.
bool acctMappingHandledByServer(const Json& reply);

// The clarification questions: "questions" when it is a non-empty array, else "questions" of
// "acct_mapping". Each usable element becomes exactly {"key", "question", "options", "reason"}:
// "key" trimmed, "q" + its 1-based place in the list when absent; "question" trimmed (elements
// that are not objects or have none are skipped, their places still counted); "options" the
// non-empty trimmed texts without repeats; "reason" trimmed. An array, possibly empty.
Json acctExtractQuestions(const Json& reply);

// The short form of one legal-basis citation: the order number with "号令" and the article for the
// personal income tax and book-keeping rules, the document number, subject and part for the
// accounting system, otherwise the citation cut to 24 UTF-16 code units with "…".
QString acctBasisShort(const QString& citation);

// The first `max` distinct non-empty short forms of the citations (an array, or one citation),
// joined with "；"; "" for none.
QString acctBasisShortList(const Json& citations, int max = 1);

// "借 " + the debit side + " / 贷 " + the credit side, each its code, with " " + its name when it
// has one: the codes of "debit_subject" and "credit_subject", else "subject_code" and
// "counter_subject_code".
QString acctMappingSubjects(const Json& mapping);

// The hint after a category was mapped to subjects by the service ("ai", "seed" or "default", as
// given): a lead, "：", the subjects and the first legal basis; "" for any other source or without
// a mapping.
QString acctCategoryAddHint(const Json& reply);

// The hint after a category of third-tier books was given a register ("book_ai" or
// "book_map_seed"): the register, its basis or reason, and where to change it; "" otherwise.
QString acctCategoryBookAddHint(const Json& reply);

// What the records tab reads of the "data" of an accepted category add.
struct AcctCategoryAddReading {
    // The service dealt with the mapping (acctMappingHandledByServer).
    bool handled = false;
    // acctCategoryAddHint, else acctCategoryBookAddHint; "" when there is nothing to say.
    QString hint;
    // The mapping came from the AI: "acct_mapping"."is_ai" is JSON true, or the source is "book_ai".
    bool isAi = false;
    // acctExtractQuestions.
    Json questions = Json::array();
};
AcctCategoryAddReading acctReadCategoryAdd(const Json& data);

// ---- the clarification questions and answers on the wire ----

// Each element of an array of questions (acctExtractQuestions) by the text form of its members,
// "reason" trimmed; empty for anything but an array.
QList<AcctClarifyQuestion> acctClarifyQuestionsFromJson(const Json& list);
// Each element of an array of {"question", "answer"} by the text form of both; empty for anything
// but an array.
QList<AcctClarifyAnswer> acctClarifyAnswersFromJson(const Json& list);
// [{"question", "answer"}, ...] in order.
Json acctClarifyAnswersToJson(const QList<AcctClarifyAnswer>& answers);
