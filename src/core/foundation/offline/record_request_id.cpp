#include "core/foundation/offline/record_request_id.h"

#include "base/clock.h"
#include "core/foundation/offline/record_request_id_wire.h"

#include <QRandomGenerator>
#include <chrono>

QString newRecordRequestId() {
    using namespace std::chrono;
    // Clock gives milliseconds; the wall clock adds the microseconds within them.
    const qint64 subMillis =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() % 1000;
    const qint64 micros = Clock::instance().nowMs() * 1000 + subMillis;
    // The process-wide secure source: the key must not be guessable or repeat across installations.
    QRandomGenerator* random = QRandomGenerator::system();
    QString id = QStringLiteral("rec-") + QString::number(micros) + u'-';
    for (int i = 0; i < 4; ++i)
        id += QStringLiteral("%1").arg(random->bounded(65536u), 4, 16, QLatin1Char('0'));
    return id;
}

QString recordRequestIdOf(const Json& body) {
    const QString id = json::text(body, "client_request_id").trimmed();
    return id.isEmpty() ? newRecordRequestId() : id;
}
