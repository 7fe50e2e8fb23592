/*
 * Sends the requests that add and delete a custom category and turns the service's answers into
 * small reply structs. An add takes its body ready-made, as categoryAddBody builds it, while a
 * delete builds its own. An add counts as accepted by HTTP status 200, a delete by the envelope
 * read without its success flag.
 */
#include "core/ledger/custom_categories_wire.h"

#include "base/app_error.h"
#include "base/result_codes.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"

#include <algorithm>

namespace {

const QString kAddPath = QStringLiteral("/mosstally/category/add");
const QString kCustomCategoriesDeletePath = QStringLiteral("/mosstally/category/delete");
const QString kDeleteFailed = QStringLiteral("删除失败，请稍后重试");

}  // namespace

Json categoryAddBody(const QString& phone, const QString& name, bool isExpense, const Json& ledgerFields) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["name"] = json::str(name);
    body["type"] = isExpense ? "expense" : "income";
    // Merged last, so a ledger field with the same key as one set above replaces it; a null or
    // other non-object adds nothing.
    if (ledgerFields.is_object()) body.update(ledgerFields);
    return body;
}

QCoro::Task<CategoryAddReply> postCategoryAdd(Json body) {
    // A refusal's code is a JSON number made integral; any other "code" counts as none.
    const ServiceResult result = co_await callService(
        ServiceMethod::post, kAddPath, std::move(body),
        {.reading = {.missingCode = CategoryAddReply::kUnreadableCode, .codeForm = CodeForm::anyNumber},
         .timeout = kCategoryAddTimeout});
    CategoryAddReply reply;
    // The untouched reply keeps kNoCode and an empty message, which tells a request that got no
    // answer from a refusal.
    if (result.isFailed()) co_return reply;
    if (result.httpStatus == 200) {
        reply.accepted = true;
        if (result.data.is_object()) reply.data = result.data;
        reply.id = json::integer(json::member(reply.data, "id"));
        co_return reply;
    }
    reply.code = result.code;
    reply.message = result.message.trimmed();
    co_return reply;
}

QCoro::Task<CategoryDeleteReply> postCategoryDelete(QString phone, qint64 id) {
    Json body = Json::object();
    body["id"] = id;
    body["phone"] = json::str(phone);
    const ServiceResult result =
        co_await callService(ServiceMethod::post, kCustomCategoriesDeletePath, std::move(body),
                             {.reading = {.successFlagCounts = false}});
    CategoryDeleteReply reply;
    reply.deleted = result.isOk();
    if (!reply.deleted) {
        // Only a refusal carries words of the service; a failed call or a blank refusal message
        // ends in the fixed text below.
        reply.message = result.isRefused() ? result.message.trimmed() : QString();
        if (reply.message.isEmpty()) reply.message = kDeleteFailed;
    }
    co_return reply;
}

