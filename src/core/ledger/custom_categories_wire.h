#pragma once

#include "base/json_util.h"
#include "core/ledger/custom_categories.h"
#include "core/ledger/ledger_record_query_wire.h"

// The add request of custom categories on the wire; acctAddCustomCategory reads it for screens.

// The body of "/mosstally/category/add", keys in this order: "phone", "name", "type" ("expense"
// or "income"), then `ledgerFields` (ledgerScopeBodyFields of the target ledger).
Json categoryAddBody(const QString& phone, const QString& name, bool isExpense, const Json& ledgerFields);

// What one add request came to.
struct CategoryAddReply {
    // Sentinel codes, not codes the service sends.
    static constexpr qint64 kNoCode = -2;
    static constexpr qint64 kUnreadableCode = -1;

    // HTTP 200: the service took the category; the envelope's "code" is not consulted.
    bool accepted = false;
    // The reply's "data" when accepted and it is an object; an empty object otherwise.
    Json data = Json::object();
    // The new category's service id ("data"."id"), when accepted and given.
    std::optional<qint64> id;
    // A refusal's "code" (a number, made integral; kUnreadableCode when missing or unreadable);
    // kNoCode when accepted or when no reply came.
    qint64 code = kNoCode;
    // A refusal's "message", trimmed; "" otherwise.
    QString message;
};

// Posts the body to "/mosstally/category/add" with a 60 s limit (the service may ask its AI) and
// reads the reply as CategoryAddReply says. A time-out or transport failure is a reply that is
// not accepted, with kNoCode and no message. Never throws.
QCoro::Task<CategoryAddReply> postCategoryAdd(Json body);
inline constexpr std::chrono::milliseconds kCategoryAddTimeout{60000};
