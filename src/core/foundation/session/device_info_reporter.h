#pragma once

#include "platform/device_info_source.h"

#include <QCoro/QCoroTask>
#include <QPair>
#include <QString>

// The maker, model and operating system of this machine as the service is told them.
struct DeviceDescription {
    QString deviceBrand;
    QString deviceModel;
    QString osVersion;
};

// Tells the service which device and client version the user works with, after a sign-in and
// after an automatic login at start. Callers start it without waiting; nothing the user sees
// depends on it.
class DeviceInfoReporter {
public:
    static inline const QString kPath = QStringLiteral("/mosstally/api/device/report");

    DeviceInfoReporter() = delete;

    // Completes when the report was sent or failed; never throws. An empty phone sends nothing.
    static QCoro::Task<> report(QString phone);

    // Building blocks, public for their tests.

    // The description from the platform service and the BIOS entries of the registry; never
    // throws. When the platform service fails, brand and model are empty.
    static QCoro::Task<DeviceDescription> collectDeviceInfo();
    // (brand, model) from the registry's BIOS key; two empty texts when the query fails.
    static QCoro::Task<QPair<QString, QString>> readWindowsBiosBrandModel();
    // (brand, model) from the query tool's output: the last blank-separated part of the
    // "SystemManufacturer" and "SystemProductName" lines; a later line wins.
    static QPair<QString, QString> parseBiosBrandModel(const QString& output);
    // The operating system's name, its major.minor version and display version, blank parts left out.
    static QString osVersionText(const DeviceDetails& details);
    // The os version reported when the platform service fails.
    static QString fallbackOsVersion();
};
