#include "core/acct/archives/acct_audit_filter.h"

#include "core/acct/archives/acct_audit_view.h"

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
    QSet<QString> codes;
    const QString targetId = rawText(row, "target_id").trimmed();
    const bool subjectRow = rawText(row, "target_type").trimmed().toLower() == u"subject";
    if (subjectRow && !targetId.isEmpty()) codes.insert(targetId);
    // "code" names a subject only on a subject's own row; a reminder writes its code there too.
    const QStringList keys = {QStringLiteral("subject"), QStringLiteral("subject_code"),
                              QStringLiteral("debit_subject"), QStringLiteral("credit_subject"),
                              QStringLiteral("counter_subject_code")};
    for (const auto& [key, value] : acctAuditDetailFields(rawText(row, "detail").trimmed())) {
        if (key == u"subjects") {
            // A voucher's entry codes, joined by ",".
            for (const QString& code : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!code.trimmed().isEmpty()) codes.insert(code.trimmed());
        } else if ((keys.contains(key) || (subjectRow && key == u"code")) && !value.trimmed().isEmpty()) {
            codes.insert(value.trimmed());
        }
    }
    QStringList sorted(codes.begin(), codes.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList acctAuditSubjectOptions(const Json& rows) {
    QSet<QString> codes;
    if (rows.is_array())
        for (const Json& row : rows)
            for (const QString& code : acctAuditSubjectCodesOf(row)) codes.insert(code);
    QStringList sorted(codes.begin(), codes.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList acctAuditActionOptions(const Json& rows) {
    QSet<QString> actions;
    if (rows.is_array())
        for (const Json& row : rows) {
            const QString action = rawText(row, "action").trimmed();
            if (!action.isEmpty()) actions.insert(action);
        }
    QStringList sorted(actions.begin(), actions.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const QString titleA = acctAuditActionTitle(a);
        const QString titleB = acctAuditActionTitle(b);
        return titleA != titleB ? titleA < titleB : a < b;
    });
    return sorted;
}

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

Json acctAuditFilterLogs(const Json& rows, const AcctAuditFilter& filter) {
    Json kept = Json::array();
    if (!rows.is_array()) return kept;
    const QString keyword = filter.keyword.trimmed().toLower();
    const QString action = filter.action.trimmed();
    const QString code = filter.subjectCode.trimmed();
    const std::optional<QDateTime> start =
        filter.startDate ? std::optional(QDateTime(*filter.startDate, QTime(0, 0))) : std::nullopt;
    const std::optional<QDateTime> end =
        filter.endDate ? std::optional(QDateTime(filter.endDate->addDays(1), QTime(0, 0))) : std::nullopt;
    for (const Json& row : rows) {
        if (!action.isEmpty() && rawText(row, "action").trimmed() != action) continue;
        const bool needsSearch = !keyword.isEmpty() || !code.isEmpty();
        const QString search = needsSearch ? acctAuditSearchText(row) : QString();
        if (!keyword.isEmpty() && !search.contains(keyword)) continue;
        if (!code.isEmpty() && !acctAuditSubjectCodesOf(row).contains(code) &&
            !acctAuditFilterContainsWholeCode(search, code.toLower()))
            continue;
        if (start || end) {
            const std::optional<QDateTime> time = acctAuditLogTime(row);
            if (!time || (start && *time < *start) || (end && !(*time < *end))) continue;
        }
        kept.push_back(row);
    }
    return kept;
}
