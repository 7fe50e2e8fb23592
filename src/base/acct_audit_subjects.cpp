/*
 * Collects the subject codes an audit row names into a set, first from the target id and then from
 * the detail, and returns them sorted. The detail is reduced to one value per key before codes are
 * taken from it, so "subject=1001;subject=1002" yields only 1002.
 */
#include "base/acct_audit_subjects.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>

namespace acct_audit {

namespace {

constexpr const char* kSubjectKeys[] = {"subject", "subject_code", "debit_subject", "credit_subject",
                                        "counter_subject_code"};

bool isSubjectKey(QStringView key) {
    for (const char* known : kSubjectKeys)
        if (key == QLatin1String(known)) return true;
    return false;
}

}  // namespace

QStringList subjectCodes(QStringView targetType, QStringView targetId, QStringView detail) {
    QSet<QString> codes;
    const bool subjectRow = targetType.trimmed().compare(u"subject", Qt::CaseInsensitive) == 0;
    const QString id = targetId.trimmed().toString();
    if (subjectRow && !id.isEmpty()) codes.insert(id);
    // Key → value, a later part replacing an earlier one.
    QList<QString> keys;
    QHash<QString, QString> values;
    for (const QStringView part : detail.tokenize(QChar(u';'))) {
        for (const QStringView segment : part.tokenize(QChar(u'；'))) {
            const qsizetype equals = segment.indexOf(u'=');
            // Skips a segment without "=" (-1) or with nothing before it (0). Only the first "="
            // splits, so "name=a=b" keeps "a=b" as its value.
            if (equals <= 0) continue;
            const QString key = segment.left(equals).trimmed().toString();
            if (key.isEmpty()) continue;
            // Each key is listed once, at its first appearance, while the insert below replaces
            // its value.
            if (!values.contains(key)) keys.append(key);
            values.insert(key, segment.mid(equals + 1).trimmed().toString());
        }
    }
    for (const QString& key : std::as_const(keys)) {
        const QString& value = values[key];
        if (key == u"subjects") {
            for (const QStringView code : QStringView(value).tokenize(QChar(u',')))
                if (!code.trimmed().isEmpty()) codes.insert(code.trimmed().toString());
        } else if ((isSubjectKey(key) || (subjectRow && key == u"code")) && !value.isEmpty()) {
            codes.insert(value);
        }
    }
    // A QSet has no dependable order, so the sort makes the result repeatable. It compares text,
    // not numbers: "1001" comes before "2".
    QStringList sorted(codes.begin(), codes.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace acct_audit
