/*
 * Splits a record list into one day's rows and totals, writes the signature that reveals a changed
 * list, and merges a newly read day into the list. Sums go through heldSum, so that a total too
 * large for Money still shows a figure.
 */
#include "core/record/record_day.h"

#include <QSet>
#include <limits>

namespace {

// The amount with two decimals, rounded half away from zero, as Money::toFixed(2) writes it; the
// signature is made on every rebuild of the tab, so the common case is done on integers.
void appendTwoDecimals(QString& out, Money amount) {
    const qint64 micros = amount.micros();
    const qint64 magnitude = micros < 0 ? -micros : micros;
    constexpr qint64 kUnit = 10'000;
    // Adding half a unit below must not overflow, so amounts this close to the limit take the
    // slower toFixed.
    if (magnitude > std::numeric_limits<qint64>::max() - kUnit) {
        out += amount.toFixed(2);
        return;
    }
    // One unit is a cent in micros. For 12.345 this is (12'345'000 + 5'000) / 10'000 = 1235,
    // written as 12.35.
    const qint64 cents = (magnitude + kUnit / 2) / kUnit;
    // The sign is left out when the amount rounds to nothing: -0.004 is written as 0.00.
    if (micros < 0 && cents != 0) out += u'-';
    out += QString::number(cents / 100);
    out += u'.';
    const qint64 fraction = cents % 100;
    out += QChar(u'0' + char16_t(fraction / 10));
    out += QChar(u'0' + char16_t(fraction % 10));
}

}  // namespace

Money heldSum(Money a, Money b) {
    if (const std::optional<Money> sum = a.tryAdd(b)) return *sum;
    // With `a` in range the sum can only leave it in the direction of `b`, so the sign of `b`
    // picks the limit.
    return b.isNegative() ? Money::fromMicros(-Money::kMaxMicros) : Money::fromMicros(Money::kMaxMicros);
}

bool recordMatchesLedger(const RecordEntry& entry, const QString& currentLedger) {
    if (currentLedger.isEmpty() || currentLedger == ledger_names::kAll) return true;
    const QString& ledger = entry.ledger.isEmpty() ? ledger_names::kPersonal : entry.ledger;
    return ledger == currentLedger;
}

QString recordEntriesSignature(const QList<RecordEntry>& entries) {
    QString out;
    out.reserve(entries.size() * 32);
    bool first = true;
    for (const RecordEntry& entry : entries) {
        if (!first) out += u'|';
        first = false;
        if (entry.id)
            out += QString::number(*entry.id);
        else
            out += QLatin1String("null");
        out += u':';
        out += entry.category;
        out += u':';
        appendTwoDecimals(out, entry.amount);
        out += u':';
        out += entry.hasAttachment ? QLatin1String("true") : QLatin1String("false");
    }
    return out;
}

RecordDay recordDayOf(const QList<RecordEntry>& entries, QDate day, const QString& currentLedger,
                      StatsFilter expenseFilter, StatsFilter incomeFilter) {
    RecordDay result;
    for (const RecordEntry& entry : entries) {
        if (entry.date.date() != day) continue;
        const StatsFilter filter = entry.isExpense ? expenseFilter : incomeFilter;
        const bool passes = statsFilterPasses(filter, entry);
        if (passes) {
            Money& total = entry.isExpense ? result.totalExpense : result.totalIncome;
            total = heldSum(total, entry.amount);
        }
        // Must stay below the totals, which also count records of other ledgers.
        if (!recordMatchesLedger(entry, currentLedger)) continue;
        result.dayEntries.append(entry);
        if (passes) (entry.isExpense ? result.expenseEntries : result.incomeEntries).append(entry);
    }
    return result;
}

Money recordAmountSum(const QList<RecordEntry>& entries) {
    Money sum;
    // The sum is held at each step, so a negative amount that follows an overflow counts down from
    // the limit and not from the true sum.
    for (const RecordEntry& entry : entries) sum = heldSum(sum, entry.amount);
    return sum;
}

QList<RecordEntry> mergeFetchedDay(const QList<RecordEntry>& entries, QDate day,
                                   const QList<RecordEntry>& fetched) {
    QSet<QString> fetchedRequestIds;
    for (const RecordEntry& row : fetched)
        if (row.clientRequestId) fetchedRequestIds.insert(*row.clientRequestId);

    QList<RecordEntry> merged;
    merged.reserve(entries.size() + fetched.size());
    for (const RecordEntry& entry : entries) {
        // A record of this day with neither an id nor a request id could not be matched against
        // the fetched rows, so it is dropped rather than risk showing it twice.
        const bool unsaved = !entry.id && entry.clientRequestId && !entry.clientRequestId->isEmpty();
        const bool keep =
            entry.date.date() != day || (unsaved && !fetchedRequestIds.contains(*entry.clientRequestId));
        if (keep) merged.append(entry);
    }
    merged.append(fetched);
    return merged;
}
