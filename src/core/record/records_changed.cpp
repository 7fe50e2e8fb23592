/*
 * Turns answered POSTs into the recordsChanged signal: the hook compares the path and emits on one
 * shared notifier. Paths must match in full, so one with a query string would not count.
 */
#include "core/record/records_changed.h"

#include "core/foundation/net/http_service.h"

#include <QSet>

namespace {

const QSet<QString> kRecordWritePaths = {
    QStringLiteral("/mosstally/record/save"),   QStringLiteral("/mosstally/record/update"),
    QStringLiteral("/mosstally/record/delete"), QStringLiteral("/mosstally/bill/import"),
    QStringLiteral("/mosstally/ai/batch"),      QStringLiteral("/mosstally/ai/chat"),
};

}  // namespace

RecordsChanged& RecordsChanged::instance() {
    static RecordsChanged notifier;
    return notifier;
}

bool isRecordWritePath(const QString& path) {
    return kRecordWritePaths.contains(path);
}

void installRecordsChangedHook() {
    // Assigned, not added: installing twice still gives one signal per write.
    HttpService::onPostAnswered = [](const QString& path, const QString& ledger) {
        if (isRecordWritePath(path)) emit RecordsChanged::instance().recordsChanged(ledger);
    };
}
