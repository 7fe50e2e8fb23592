#include "service/acct/engine/audit.h"

namespace accounting {

namespace {

QString cleanValue(QString value) {
    for (const QChar separator : {QChar(u';'), QChar(u'；'), QChar(u'\n'), QChar(u'\r')})
        value.replace(separator, u' ');
    return value.simplified();
}

}  // namespace

AuditDetail& AuditDetail::add(const QString& key, const QString& value) {
    fields_.emplace_back(key, cleanValue(value));
    return *this;
}

QString AuditDetail::text() const {
    QStringList parts;
    for (const auto& [key, value] : fields_) parts.append(key + u'=' + value);
    return parts.join(u';');
}

}  // namespace accounting
