/*
 * Filters audit-log rows on the client and collects the subject and action choices they offer. A
 * JSON row is first turned into an entry that holds its view, action, subject codes, lower-cased
 * search text and time; the filter and the choice lists then work on entries alone. The JSON
 * overloads convert and hand over to the entry versions, so both kinds of caller get the same
 * rules. Input that is not an array counts as no rows.
 */
#include "core/acct/archives/acct_audit_filter.h"

#include "base/acct_audit_subjects.h"
#include "core/acct/archives/acct_audit_filter_wire.h"
#include "core/acct/archives/acct_audit_view_wire.h"

#include <QSet>
#include <algorithm>

namespace {

QString rawText(const Json& row, const char* key) {
    return json::text(json::member(row, key));
}

// The code stands in the text on its own: no digit or "." right before or after it.
bool acctAuditFilterContainsWholeCode(const QString& text, const QString& code) {
    const auto joins = [](QChar c) { return c.isDigit() || c == u'.'; };
    for (qsizetype at = text.indexOf(code); at >= 0; at = text.indexOf(code, at + 1)) {
        const qsizetype end = at + code.size();
        if ((at == 0 || !joins(text.at(at - 1))) && (end >= text.size() || !joins(text.at(end)))) return true;
    }
    return false;
}

}  // namespace

QStringList acctAuditSubjectCodesOf(const Json& row) {
    return acct_audit::subjectCodes(rawText(row, "target_type"), rawText(row, "target_id"),
                                    rawText(row, "detail"));
}

QStringList acctAuditSubjectOptions(const Json& rows) {
    QList<AcctAuditEntry> entries;
    if (rows.is_array())
        for (const Json& row : rows) entries.append(acctAuditEntryOf(row));
    return acctAuditSubjectOptions(entries);
}

QStringList acctAuditSubjectOptions(const QList<AcctAuditEntry>& entries) {
    // The set removes duplicates but has no dependable order, hence the sort. Codes compare as
    // text, which puts "1001.01" between "1001" and "1002".
    QSet<QString> codes;
    for (const AcctAuditEntry& entry : entries)
        for (const QString& code : entry.subjectCodes) codes.insert(code);
    QStringList sorted(codes.begin(), codes.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList acctAuditActionOptions(const Json& rows) {
    QList<AcctAuditEntry> entries;
    if (rows.is_array())
        for (const Json& row : rows) entries.append(acctAuditEntryOf(row));
    return acctAuditActionOptions(entries);
}

QStringList acctAuditActionOptions(const QList<AcctAuditEntry>& entries) {
    QSet<QString> actions;
    for (const AcctAuditEntry& entry : entries)
        if (!entry.action.isEmpty()) actions.insert(entry.action);
    QStringList sorted(actions.begin(), actions.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const QString titleA = acctAuditActionTitle(a);
        const QString titleB = acctAuditActionTitle(b);
        // The code breaks ties because two actions can share a title; without it their order would
        // depend on the set's hashing.
        return titleA != titleB ? titleA < titleB : a < b;
    });
    return sorted;
}

// Raw texts join the displayed ones so that a keyword finds a row by its code as well as by its
// title. The blank between parts also keeps digits of neighbouring parts from running together,
// which the whole-code test relies on.
QString acctAuditSearchText(const Json& row) {
    const AcctAuditView view = acctBuildAuditView(row);
    QStringList parts = {view.title, view.objectText, view.detailText()};
    for (const char* key : {"action", "target_type", "target_id", "detail", "created_at"})
        parts << rawText(row, key);
    for (const auto& field : acctAuditDetailFields(rawText(row, "detail").trimmed())) parts << field.second;
    return parts.join(QLatin1Char(' ')).toLower();
}

std::optional<QDateTime> acctAuditLogTime(const Json& row) {
    QString text = rawText(row, "created_at").trimmed();
    if (text.isEmpty()) return std::nullopt;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space >= 0) text[space] = QLatin1Char('T');
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

AcctAuditEntry acctAuditEntryOf(const Json& row) {
    // The values are matched to the fields of AcctAuditEntry by position, so reordering that
    // struct means reordering this list.
    return {acctBuildAuditView(row), rawText(row, "action").trimmed(), acctAuditSubjectCodesOf(row),
            acctAuditSearchText(row), acctAuditLogTime(row)};
}

// All criteria that are set must hold; a blank one is skipped. The action must match exactly,
// letter case included, while the keyword is lower-cased to suit the search text.
bool acctAuditEntryPasses(const AcctAuditEntry& entry, const AcctAuditFilter& filter) {
    const QString keyword = filter.keyword.trimmed().toLower();
    const QString action = filter.action.trimmed();
    const QString code = filter.subjectCode.trimmed();
    if (!action.isEmpty() && entry.action != action) return false;
    if (!keyword.isEmpty() && !entry.searchText.contains(keyword)) return false;
    // A subject passes when it is among the row's codes or stands on its own in the search text.
    // The code is lower-cased for the second test because that text is.
    if (!code.isEmpty() && !entry.subjectCodes.contains(code) &&
        !acctAuditFilterContainsWholeCode(entry.searchText, code.toLower()))
        return false;
    if (filter.startDate || filter.endDate) {
        if (!entry.time) return false;
        // The range runs from local midnight of the start day up to, but not including, midnight
        // after the end day. With an end date of 2025-03-31 the limit is 2025-04-01 00:00, so
        // 23:59:59.999 on the 31st passes.
        if (filter.startDate && *entry.time < QDateTime(*filter.startDate, QTime(0, 0))) return false;
        if (filter.endDate && !(*entry.time < QDateTime(filter.endDate->addDays(1), QTime(0, 0))))
            return false;
    }
    return true;
}

QList<AcctAuditEntry> acctAuditFilterEntries(const QList<AcctAuditEntry>& entries,
                                             const AcctAuditFilter& filter) {
    QList<AcctAuditEntry> kept;
    for (const AcctAuditEntry& entry : entries)
        if (acctAuditEntryPasses(entry, filter)) kept.append(entry);
    return kept;
}

Json acctAuditFilterLogs(const Json& rows, const AcctAuditFilter& filter) {
    Json kept = Json::array();
    if (!rows.is_array()) return kept;
    // The original row is kept, not the entry made from it, so the result has the same shape as
    // the input.
    for (const Json& row : rows)
        if (acctAuditEntryPasses(acctAuditEntryOf(row), filter)) kept.push_back(row);
    return kept;
}
