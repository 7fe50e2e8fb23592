#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The audit log's texts as plain values.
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

}  // namespace accounting
