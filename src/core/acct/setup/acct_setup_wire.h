#pragma once

#include "base/json_util.h"
#include "core/acct/setup/acct_book_type_judge.h"
#include "core/acct/setup/acct_setup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The set-up wizard's wire: what the profile, opening and advice replies say, read once into the
// typed values, and the bodies it posts. Core only; pages see the typed values. Pure; none fails.

// The profile reply's data.
AcctSetupProfile acctReadSetupProfile(const Json& data);
// Items that are no maps, or whose trimmed code is empty, are skipped; an amount of 0 (or none)
// becomes "", any other its two-decimal text.
AcctSetupOpening acctReadSetupOpening(const Json& data);
// "thresholds" of the set-up advice reply: entries of the eight known keys whose value is a number
// or numeric text above 0. Nothing when it is not a map or nothing was kept.
std::optional<AcctThresholds> acctParseThresholds(const Json& data);

// The owner's capital subject of the chart as it names it ("21 业主资金" in simple books,
// "301 业主投资" in double-entry ones); "301 业主投资" when the list holds neither.
QString acctOpeningOwnerSubjectLabel(const Json& subjects);

// All rows as {"subject_code", "debit", "credit"} with the texts as typed.
Json acctOpeningRowsAsStrings(const QList<AcctOpeningRowText>& rows);
// The rows with a trimmed code and at least one trimmed amount, in the same form.
Json acctFilledOpeningRows(const QList<AcctOpeningRowText>& rows);

// {"phone", "ledger_id", "enabled", "book_type", "registered_capital", "monthly_sales", "filed",
// "filed_at" (now as yyyy-MM-dd HH:mm:ss when filed, else ""), "basic_forms", "start_year",
// "start_month"} in this order.
Json acctSetupProfileBody(const AcctSetupAnswers& answers, bool enabled, const QDateTime& now);
// {"phone", "ledger_id", "year", "rows": the filled rows as {"subject_code" as typed,
// "debit_balance", "credit_balance"}}.
Json acctSetupOpeningBody(const QString& phone, qint64 ledgerId, int year,
                          const QList<AcctOpeningRowText>& rows);
