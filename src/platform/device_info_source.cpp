/*
 * Describes the operating system and the machine from QSysInfo, asked anew on each call of
 * details().
 */
#include "platform/device_info_source.h"

#include "base/seam.h"

#include <QSysInfo>

using DeviceInfoSourceSlot = SeamSlot<DeviceInfoSource, DeviceInfoSource>;

DeviceInfoSource& DeviceInfoSource::instance() {
    return DeviceInfoSourceSlot::get();
}
DeviceInfoSource* DeviceInfoSource::setInstance(DeviceInfoSource* fake) {
    return DeviceInfoSourceSlot::set(fake);
}

DeviceDetails DeviceInfoSource::details() const {
    // On Linux the pretty name already reads like "Debian GNU/Linux 12 (bookworm)".
    const QString pretty = QSysInfo::prettyProductName().trimmed();
    // One text serves as both osName and productName; the version fields stay empty because that
    // text already carries the version.
    return DeviceDetails{
        .osName = pretty,
        .majorVersion = QString(),
        .minorVersion = QString(),
        .displayVersion = QString(),
        .productName = pretty,
        .computerName = QSysInfo::machineHostName(),
    };
}
