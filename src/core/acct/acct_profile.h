#pragma once

#include "base/json_util.h"
#include "core/acct/acct_books_start.h"

#include <QString>
#include <optional>

// Readers of a ledger's accounting profile (the "data" of AcctService::profile), which the
// service types loosely. None of them fails: odd values read as false or absent.

// "registered" when it is a boolean; otherwise its text form, trimmed and lower-cased, is "true" or
// "1".
bool acctProfileRegistered(const Json& profile);
// The same rule on "enabled".
bool acctProfileEnabled(const Json& profile);
// "FULL", "SIMPLE" or "BASIC": "book_type" upper-cased (not trimmed) of a registered profile; absent
// otherwise.
std::optional<QString> acctProfileBookType(const Json& profile);
// "尚未建账" without a book type, "简易账", "第三档账册", else "复式账".
QString acctProfileBookTypeText(const Json& profile);

// "start_year" and "start_month" (numbers or numeric text) of a registered profile with a positive
// start year; a month outside 1..12 reads as January. Nothing otherwise.
std::optional<AcctBooksStart> acctProfileBooksStart(const Json& profile);
