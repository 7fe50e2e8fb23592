#pragma once

#include <QString>
#include <QtGlobal>

class Database;

// A device a client reported itself from.
struct DeviceReport {
    qint64 userId = 0;
    QString model;
    QString osVersion;
    QString brand;
    QString appVersion;
    QString reportedAt;
};

// Keeps one report in "devices"; every report is kept.
void addDeviceReport(Database& db, const DeviceReport& report);
