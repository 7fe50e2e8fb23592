#pragma once

#include "core/acct/subjects/acct_subject_pairs.h"
#include "core/acct/subjects/acct_subject_row.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Which subjects may stand opposite a subject in an entry: the ledger's own pairings, kept by the
// service, and the built-in table that applies where the ledger has none.

// The pairings of the ledger in use, process-wide, on the UI thread only.
//
// Unlike a plain cache it never lends one ledger's (or one user's) pairings to another: the store
// is emptied when a load of a new phone#ledger key starts and when the session ends, so after a
// failed load lookups fall back to the built-in table until a load succeeds.
class AcctPairingStore {
public:
    AcctPairingStore() = delete;

    // Loads the ledger's pairings once per phone#ledger key. Returns at once while a load runs
    // (that caller does not wait; see loaded()); a failed load is retried by the next call.
    static QCoro::Task<> ensureLoaded(QString phone, qint64 ledgerId);
    // Resolves when the running load ends; at once when none runs.
    static QCoro::Task<> loaded();
    // Replaces the pairings with those of a pairing reply (acctSubjectPairingsOf), by trimmed code.
    static void replaceAll(QHash<QString, AcctSubjectPairing> pairings);
    // The ledger's pairing of the trimmed code, else the built-in one, else nothing.
    static std::optional<AcctSubjectPairing> lookup(const QString& code);
    // lookup, and whether the pairing found is the built-in one.
    struct Found {
        AcctSubjectPairing pairing;
        bool builtIn = false;
    };
    static std::optional<Found> find(const QString& code);
    // An edit the service accepted, with an empty reason; the loaded key stays.
    static void put(const QString& code, QStringList debitPartners, QStringList creditPartners);
    // Forgets every pairing and the loaded key; a load on its way is dropped. Called when the
    // session ends.
    static void clear();
    // The key of the last successful load ("" when none).
    static QString loadedKey() { return loadedKey_; }
    static bool isLoading() { return loading_; }

    static void resetForTesting();

private:
    static QHash<QString, AcctSubjectPairing> server_;
    static QString loadedKey_;
    // The key whose pairings server_ may hold (loaded or loading).
    static QString ownerKey_;
    static bool loading_;
    static quint64 generation_;
    static QFuture<void> running_;
};

// The credit partners of the code's pairing for side "credit", else its debit partners; empty
// when lookup finds nothing.
QStringList acctPartnerCodes(const QString& code, const QString& side);

// Labels (code + " " + name) of the active leaf partners whose direction suits the side (an
// unknown direction suits both); without a pairing all subjects of the side
// (acctSideSubjectLabels).
QStringList acctPartnerSubjectLabels(const AcctChartSubjects& subjects, const QString& code,
                                     const QString& side);
// Labels of the active leaf partners whose known direction is the other side; none without a
// pairing.
QStringList acctReversedPartnerSubjectLabels(const AcctChartSubjects& subjects, const QString& code,
                                             const QString& side);
// Trimmed labels of every active leaf whose upper-cased direction is "CREDIT" for side "credit",
// else "DEBIT", in list order.
QStringList acctSideSubjectLabels(const AcctChartSubjects& subjects, const QString& side);

// Whether the pairing table lets `code`, entered on `side` ("debit" or "credit"), stand opposite
// `other` entered on the other side of the same voucher. Either subject's pairing may say so: its
// own, else that of its nearest parent, naming the other subject or one of its parents. A subject
// whose pairing is missing, or whose list for that use is empty, pairs with any subject (as the hint
// then lists every subject of the side). The ledger's own pairings read as their editor asks:
// "debit" the subjects that may go on the debit side opposite it, "credit" those on the credit side.
// The built-in rows of the credit-side subjects of both charts (152 aside) are written the other
// way round, as their reasons say (应付工资: 借方＝发放工资 with 101, 102 under "debit"), and are
// read that way.
bool acctPairingAllows(const AcctChartSubjects& subjects, const QString& code, const QString& side,
                       const QString& other);
