#pragma once

#include <QObject>
#include <QString>

// The one signal every road that writes records reaches: a record save, update or delete, a bill
// import, a batch of recognised or spoken records, the assistant's chat. It rides on the HTTP
// client's answered-POST hook (installRecordsChangedHook), so a new road that writes through
// those paths is covered without wiring of its own. A write the service refused still counts: it
// costs at most one read more.
class RecordsChanged : public QObject {
    Q_OBJECT
public:
    static RecordsChanged& instance();

signals:
    // `ledger`: the written ledger's name as the request named it; "" when it named none (the
    // current ledger, or a write addressed by id only).
    void recordsChanged(const QString& ledger);
};

// Whether a POST to `path` writes records.
bool isRecordWritePath(const QString& path);

// Sets HttpService::onPostAnswered to emit RecordsChanged for every answered record write.
void installRecordsChangedHook();
