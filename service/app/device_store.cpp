/*
 * Appends a row to devices for each report through bound values, without looking for an earlier
 * one from the same device.
 */
#include "service/app/device_store.h"

#include "service/server/database.h"

void addDeviceReport(Database& db, const DeviceReport& report) {
    db.run(
        QStringLiteral("INSERT INTO devices (user_id, device_model, os_version, device_brand, app_version, "
                       "reported_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {report.userId, report.model, report.osVersion, report.brand, report.appVersion, report.reportedAt});
}
