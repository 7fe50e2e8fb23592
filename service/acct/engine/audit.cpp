/*
 * Builds the detail text of an audit row, looks up action titles in both directions and finds
 * codes inside free text. Values are cleaned as they are added, so text() only has to join the
 * stored pairs.
 */
#include "service/acct/engine/audit.h"

#include "base/acct_audit_texts.h"

namespace accounting {

namespace {

QString cleanValue(QString value) {
    for (const QChar separator : {QChar(u';'), QChar(u'；'), QChar(u'\n'), QChar(u'\r')}) value.replace(separator, u' ');
    return value.simplified();
}

bool isCodeBoundary(QChar c) { return c.isDigit() || c == u'.'; }

}  // namespace

AuditDetail& AuditDetail::add(const QString& key, const QString& value) {
    // Only the value is cleaned. The key goes in as given, so callers must pass keys free of ";"
    // and "=".
    fields_.emplace_back(key, cleanValue(value));
    return *this;
}

QString AuditDetail::text() const {
    QStringList parts;
    for (const auto& [key, value] : fields_) parts.append(key + u'=' + value);
    return parts.join(u';');
}

QString auditActionTitle(QStringView action) {
    return acct_audit::actionTitle(action);
}

QStringList auditActionsTitled(QStringView keyword) {
    QStringList out;
    // Every title contains the empty string, so without this exit an empty keyword would match all
    // actions.
    if (keyword.isEmpty()) return out;
    for (const acct_audit::ActionTitle& row : acct_audit::actionTitles()) {
        if (QString::fromUtf8(row.title).contains(keyword)) out.append(QString::fromLatin1(row.action));
    }
    return out;
}

bool containsWholeCode(QStringView text, QStringView code) {
    if (code.isEmpty()) return false;
    // The search resumes one character after a rejected hit. For "101" in "1101 101", the hit at 1
    // fails on the digit before it and the one at 5 is accepted.
    for (qsizetype at = text.indexOf(code); at >= 0; at = text.indexOf(code, at + 1)) {
        const qsizetype end = at + code.size();
        const bool before = at > 0 && isCodeBoundary(text[at - 1]);
        const bool after = end < text.size() && isCodeBoundary(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace accounting
