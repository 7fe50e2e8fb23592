/*
 * Sends a new custom category to the ledger service and asks the accounting service for its
 * subjects, turning both JSON replies into typed outcomes. The readers of acct_mapping_view do the
 * interpreting, so both paths build their questions and hints the same way. An add may come back
 * with questions; their answers then travel in a suggestion round, which may ask again.
 */
#include "core/acct/mapping/acct_custom_category.h"

#include "core/acct/acct_service.h"
#include "core/acct/mapping/acct_mapping_view.h"
#include "core/ledger/custom_categories_wire.h"

QCoro::Task<AcctCustomCategoryAdd> acctAddCustomCategory(QString phone, QString name, bool isExpense,
                                                         std::optional<qint64> sharedLedgerId,
                                                         QString ledgerName) {
    const CategoryAddReply reply = co_await postCategoryAdd(
        categoryAddBody(phone, name, isExpense, ledgerScopeBodyFields(sharedLedgerId, ledgerName)));
    AcctCustomCategoryAdd add{
        .accepted = reply.accepted, .id = reply.id, .code = reply.code, .message = reply.message};
    // A refused add ends here, so handled, hint, isAi and questions keep their defaults.
    if (!reply.accepted) co_return add;
    const AcctCategoryAddReading reading = acctReadCategoryAdd(reply.data);
    add.handled = reading.handled;
    add.hint = reading.hint;
    add.isAi = reading.isAi;
    add.questions = acctClarifyQuestionsFromJson(reading.questions);
    co_return add;
}

QCoro::Task<AcctClarifyRound> acctSuggestCategoryMapping(QString phone, qint64 ledgerId, QString name,
                                                         bool isExpense, QList<AcctClarifyAnswer> answers) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["category"] = json::str(name);
    body["is_expense"] = isExpense;
    body["apply"] = true;
    body["clarifications"] = acctClarifyAnswersToJson(answers);
    const AcctResult result = co_await AcctService::suggestCategoryMap(std::move(body));
    if (!result.success())
        co_return AcctClarifyRound{
            .kind = AcctClarifyRound::Kind::refused, .code = result.code(), .message = result.message()};
    const Json& data = result.data();
    // The status is compared after lower-casing and turning hyphens into underscores, so
    // "Need-More-Info" matches too. This test must precede the hint, since nothing is decided yet
    // in such a round.
    if (acctMappingStatusOf(data) == u"need_more_info")
        co_return AcctClarifyRound{.kind = AcctClarifyRound::Kind::needMoreInfo,
                                   .questions = acctClarifyQuestionsFromJson(acctExtractQuestions(data))};
    // The hint reads the mapping as the category add reply carries it.
    const Json& source = json::member(data, "source");
    // A missing source is taken as "ai"; without that default acctCategoryAddHint would read it as
    // "none" and return an empty hint.
    Json reply = Json::object();
    reply["acct_mapping_source"] = json::str(source.is_null() ? QStringLiteral("ai") : json::text(source));
    reply["acct_mapping"] = data;
    co_return AcctClarifyRound{.kind = AcctClarifyRound::Kind::decided,
                               .hint = acctCategoryAddHint(reply),
                               .isAi = json::isTrue(data, "is_ai")};
}
