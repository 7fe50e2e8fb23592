#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>
#include <vector>

// The audit log's texts as plain values: the detail of a row and the titles its search covers.
namespace accounting {

// A row's detail, written "key=value;key=value" in the order the fields were added. Separators
// inside a value (";", "；" and line breaks) become blanks and runs of blanks one, so a value
// never splits the row.
class AuditDetail {
public:
    AuditDetail& add(const QString& key, const QString& value);
    AuditDetail& add(const QString& key, qint64 value) { return add(key, QString::number(value)); }
    AuditDetail& add(const QString& key, bool value) {
        return add(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // A change of a value: "old->new".
    AuditDetail& change(const QString& key, const QString& from, const QString& to) {
        return add(key, from + QStringLiteral("->") + to);
    }
    QString text() const;

private:
    std::vector<std::pair<QString, QString>> fields_;
};

// The title users read for an action code ("VOUCHER_POST" → "凭证已记账"); "" for a code without one.
QString auditActionTitle(QStringView action);
// The action codes whose title contains `keyword` (compared as written).
QStringList auditActionsTitled(QStringView keyword);

// Whether `code` stands in `text` as a whole code: not preceded or followed by a digit or ".".
bool containsWholeCode(QStringView text, QStringView code);

}  // namespace accounting
