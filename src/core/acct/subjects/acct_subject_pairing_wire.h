#pragma once

#include "base/json_util.h"
#include "core/acct/subjects/acct_subject_pairing.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The ledger's pairings as the service sends them, and the partner labels over its subject rows.

// The rows of a pairing reply by trimmed code: maps with a non-empty trimmed "code" (others are
// skipped), "debit_partners" / "credit_partners" as JSON lists or comma texts, trimmed, empty ones
// dropped; a later row of a code replaces an earlier one.
QHash<QString, AcctSubjectPairing> acctSubjectPairingsOf(const Json& list);

// acctPartnerSubjectLabels, acctReversedPartnerSubjectLabels and acctSideSubjectLabels over the
// subject rows of AcctService::subjects.
QStringList acctPartnerSubjectLabels(const Json& subjects, const QString& code, const QString& side);
QStringList acctReversedPartnerSubjectLabels(const Json& subjects, const QString& code, const QString& side);
QStringList acctSideSubjectLabels(const Json& subjects, const QString& side);
