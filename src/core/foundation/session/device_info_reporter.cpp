/*
 * Collects the brand, model and system version of the machine and posts them with the phone number
 * to the service. report drives the run: collectDeviceInfo joins the platform's details with the
 * registry's BIOS entries, deviceReportBody makes the JSON, and callService sends it. A failed
 * source gives way to empty or fallback texts, so a partly known machine is still reported. The
 * code keeps no state between calls.
 */
#include "core/foundation/session/device_info_reporter.h"

#include "base/app_error.h"
#include "base/app_settings.h"
#include "base/logger.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/device_info_wire.h"
#include "platform/registry_query.h"

#include <QRegularExpression>
#include <limits>

namespace {
// Stands for an absent or unreadable "code" in the reply.
}  // namespace

Json deviceReportBody(const QString& deviceBrand, const QString& deviceModel, const QString& osVersion,
                      const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["device_model"] = json::str(deviceModel);
    body["os_version"] = json::str(osVersion);
    body["device_brand"] = json::str(deviceBrand);
    const QString version = AppSettings::appVersion();
    // Blankness is tested on a trimmed copy; the version itself is sent as it stands.
    if (!version.trimmed().isEmpty()) body["app_version"] = json::str(version);
    return body;
}

QPair<QString, QString> DeviceInfoReporter::parseBiosBrandModel(const QString& output) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString brand;
    QString model;
    for (const QString& rawLine : output.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        const QStringList parts = line.split(blanks, Qt::SkipEmptyParts);
        // An entry needs a name, a type and a value. "SystemProductName REG_SZ" has only two parts
        // and leaves the model as it was, while "SystemProductName REG_SZ Model X1" makes it "X1".
        if (parts.size() < 3) continue;
        // Only the last part counts, also for values that contain blanks.
        if (parts.first() == QStringLiteral("SystemManufacturer"))
            brand = parts.last().trimmed();
        else if (parts.first() == QStringLiteral("SystemProductName"))
            model = parts.last().trimmed();
    }
    return {brand, model};
}

QCoro::Task<QPair<QString, QString>> DeviceInfoReporter::readWindowsBiosBrandModel() {
    // An exception, like a non-zero exit code, becomes a pair of empty texts, which
    // collectDeviceInfo answers by trying other names for the model.
    try {
        const RegistryQueryResult result = co_await RegistryQuery::instance().query(RegistryQuery::kBiosKey);
        if (result.exitCode != 0) co_return QPair<QString, QString>();
        co_return parseBiosBrandModel(result.output);
    } catch (const std::exception&) {
        co_return QPair<QString, QString>();
    }
}

QString DeviceInfoReporter::osVersionText(const DeviceDetails& details) {
    QString version = details.majorVersion;
    // The minor version counts only behind a major one: "10" and "0" give "10.0", a missing major
    // gives no version. With the name "Windows" and the display version "22H2" the result is
    // "Windows 10.0 22H2".
    if (!version.isEmpty() && !details.minorVersion.isEmpty()) version += u'.' + details.minorVersion;
    QStringList parts;
    for (const QString& part :
         {details.osName.trimmed(), version.trimmed(), details.displayVersion.trimmed()})
        if (!part.isEmpty()) parts << part;
    return parts.join(u' ');
}

QString DeviceInfoReporter::fallbackOsVersion() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QCoro::Task<DeviceDescription> DeviceInfoReporter::collectDeviceInfo() {
    DeviceDetails details;
    try {
        details = DeviceInfoSource::instance().details();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("读取设备信息失败：") + errorText(e));
        co_return DeviceDescription{QString(), QString(), fallbackOsVersion()};
    }
    const auto [biosBrand, biosModel] = co_await readWindowsBiosBrandModel();
    QString model = biosModel;
    // The BIOS model wins, then the product name, then the computer name; the brand has no such
    // substitute and may stay empty.
    if (model.isEmpty()) model = details.productName;
    if (model.isEmpty()) model = details.computerName;
    co_return DeviceDescription{biosBrand, model, osVersionText(details)};
}

QCoro::Task<> DeviceInfoReporter::report(QString phone) {
    if (phone.isEmpty()) co_return;
    try {
        const DeviceDescription info = co_await collectDeviceInfo();
        const Json body = deviceReportBody(info.deviceBrand, info.deviceModel, info.osVersion, phone);
        const ServiceResult result =
            co_await callService(ServiceMethod::post, kPath, body, {.reading = {.successFlagCounts = false}});
        // A call without an answer joins the exceptions of the try block in the catch below, so an
        // answered but unsuccessful report keeps its own log line with the code.
        if (!result.answered()) throw AppError(result.error);
        if (result.isOk()) {
            Logger::logInfo(QStringLiteral("设备信息上报成功：") + info.deviceModel + QStringLiteral(" / ") +
                            info.osVersion + QStringLiteral(" / ") + info.deviceBrand +
                            QStringLiteral(" / APP ") + AppSettings::appVersion());
        } else {
            Logger::logWarn(
                QStringLiteral("设备信息上报失败：code=") +
                (result.hasCode ? QString::number(result.code) : QStringLiteral("null")));
        }
    } catch (const std::exception&) {
        // Optional work: nothing is retried or shown, and the error is not logged.
        Logger::logWarn(QStringLiteral("设备信息上报请求失败（已忽略）"));
    }
}
