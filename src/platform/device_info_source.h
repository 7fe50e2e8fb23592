#pragma once

#include <QString>

// What the platform tells about the operating system and the machine, as it gives it.
struct DeviceDetails {
    QString osName;        // "Windows" there; the distribution's name and version here
    QString majorVersion;  // empty where the name already carries the version
    QString minorVersion;
    QString displayVersion;  // e.g. the feature-update name
    QString productName;     // the operating system's product name
    QString computerName;
};

// The platform's device-information service, made once per process and kept. Tests replace it.
class DeviceInfoSource {
public:
    virtual ~DeviceInfoSource() = default;
    // Throws AppError when the platform cannot tell.
    virtual DeviceDetails details() const;

    static DeviceInfoSource& instance();
    static DeviceInfoSource* setInstance(DeviceInfoSource* fake);
};
