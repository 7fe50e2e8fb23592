/*
 * Checks how the machine is described and how that description is posted to the service. The
 * registry query supplies brand and model, the device source supplies the system version and the
 * fallbacks for the model, and the reporter joins them into one JSON body. Most tests replace both
 * inputs with fakes that init() installs; the last ones run the real source and the real queries
 * against temporary files and scripts. Failures along the way may thin out the description or
 * leave a warning, but report() itself completes without an error.
 */
#include "base/app_settings.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/device_info_wire.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The registry tool's output for the BIOS key, as Windows prints it.
const QString kRegOutput = QStringLiteral(
    "\r\n"
    "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS\r\n"
    "    BiosMajorRelease    REG_DWORD    0x5\r\n"
    "    BIOSVendor    REG_SZ    LENOVO\r\n"
    "    SystemFamily    REG_SZ    ThinkPad T480\r\n"
    "    SystemManufacturer    REG_SZ    LENOVO\r\n"
    "    SystemProductName    REG_SZ    20L5CTO1WW\r\n"
    "    SystemSKU    REG_SZ    LENOVO_MT_20L5_BU_Think_FM_ThinkPad T480\r\n"
    "\r\n");

DeviceDetails windowsDetails() {
    return DeviceDetails{
        .osName = QStringLiteral("Windows"),
        .majorVersion = QStringLiteral("10"),
        .minorVersion = QStringLiteral("0"),
        .displayVersion = QStringLiteral("22H2"),
        .productName = QStringLiteral("Windows 10 Pro"),
        .computerName = QStringLiteral("DESKTOP-7Q2"),
    };
}

// False also when fewer bytes were written than given. The file is closed on return, so a script
// written here is complete before a test starts it.
bool deviceInfoReporterWriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class TestDeviceInfoReporter : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    // The fakes are declared before the overrides that are built from them. Members are destroyed
    // in reverse order, so the fakes outlive the overrides.
    FakeRegistryQuery registry_;
    FakeDeviceInfoSource source_;
    std::optional<ScopedOverride<RegistryQuery>> useRegistry_;
    std::optional<ScopedOverride<DeviceInfoSource>> useSource_;

private slots:
    // Runs before each test. Assigning new fakes clears the recorded keys, results and failures of
    // the test before, and this happens before the overrides are put in place.
    void init() {
        environment_.emplace();
        registry_ = FakeRegistryQuery();
        source_ = FakeDeviceInfoSource();
        source_.details_ = windowsDetails();
        useRegistry_.emplace(registry_);
        useSource_.emplace(source_);
    }
    // Takes things down in the reverse order of init(), the environment last.
    void cleanup() {
        useSource_.reset();
        useRegistry_.reset();
        environment_.reset();
    }

    void reportSendsTheDescription() {
        FakeService service;
        FakeServiceSettings settings(service);
        // The provider's "tok" is what appears below as "Bearer tok" in the Authorization header.
        HttpService::accessTokenProvider = [] { return QStringLiteral("tok"); };
        // 1000 is the code the reporter takes as success; reportOutcomes covers other replies.
        service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        registry_.result = {0, kRegOutput};
        LogCapture capture;
        awaitTask(DeviceInfoReporter::report(QStringLiteral("13800138000")));
        QCOMPARE(service.requests().size(), 1);
        const FakeRequest request = service.requests().first();
        QCOMPARE(request.path, QStringLiteral("/mosstally/api/device/report"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
        // Compared as raw bytes, so the order of the members and the absence of blanks are fixed
        // too. The model comes from SystemProductName, not from SystemFamily or SystemSKU, which
        // are also in the sample output.
        QCOMPARE(request.body, QByteArray("{\"phone\":\"13800138000\",\"device_model\":\"20L5CTO1WW\","
                                          "\"os_version\":\"Windows 10.0 22H2\",\"device_brand\":\"LENOVO\","
                                          "\"app_version\":\"1.13.10\"}"));
        const QStringList done = capture.linesContaining(
            QStringLiteral("设备信息上报成功：20L5CTO1WW / Windows 10.0 22H2 / LENOVO / APP 1.13.10"));
        QCOMPARE(done.size(), 1);
        QVERIFY(done.first().contains(QStringLiteral("\"level\":\"INFO\"")));
    }

    void reportWithFailingRegistryTool() {
        FakeService service;
        FakeServiceSettings settings(service);
        service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        // With exit code 1 the brand stays empty and the model falls back to the product name of
        // the device source.
        registry_.result = {1, QString()};
        awaitTask(DeviceInfoReporter::report(QStringLiteral("13800138000")));
        QCOMPARE(service.requests().size(), 1);
        const Json body = service.requests().first().json();
        QCOMPARE(body["device_brand"], Json(""));
        QCOMPARE(body["device_model"], Json("Windows 10 Pro"));
    }

    void reportWithFailingSourceStillGoesOut() {
        FakeService service;
        FakeServiceSettings settings(service);
        service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        // When the source fails, brand and model are both sent empty and the version is just the
        // platform's name. The report still goes out.
        source_.failure = QStringLiteral("不支持");
        awaitTask(DeviceInfoReporter::report(QStringLiteral("13800138000")));
        QCOMPARE(service.requests().size(), 1);
        const Json body = service.requests().first().json();
        QCOMPARE(body["device_brand"], Json(""));
        QCOMPARE(body["device_model"], Json(""));
        QCOMPARE(body["os_version"], Json("linux"));
    }

    void reportOutcomes_data() {
        // For kind 1 the connection is dropped without a reply, so the body column is not used in
        // that row.
        QTest::addColumn<int>("kind");  // 0 reply as given, 1 dropped connection
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused") << 0 << QByteArray("{\"code\":2001,\"message\":\"x\"}")
                                 << "设备信息上报失败：code=2001";
        // Only the code decides: "success":true does not help, and a missing code is logged as
        // null.
        QTest::newRow("no code") << 0 << QByteArray("{\"success\":true}") << "设备信息上报失败：code=null";
        // Valid JSON that is not an object counts as a failed request, just like a reply that is
        // not JSON at all.
        QTest::newRow("not an object") << 0 << QByteArray("[1000]") << "设备信息上报请求失败（已忽略）";
        QTest::newRow("not JSON") << 0 << QByteArray("<html>502</html>") << "设备信息上报请求失败（已忽略）";
        QTest::newRow("connection dropped") << 1 << QByteArray() << "设备信息上报请求失败（已忽略）";
    }
    void reportOutcomes() {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        FakeService service;
        FakeServiceSettings settings(service);
        service.on("POST", DeviceInfoReporter::kPath,
                   kind == 1 ? FakeReply::dropped() : FakeReply::raw(body, "application/json"));
        LogCapture capture;
        // Nothing is caught here, so a report that ended in an exception would fail the row. The
        // caller learns of a problem only from the log.
        awaitTask(DeviceInfoReporter::report(QStringLiteral("13800138000")));
        const QStringList lines = capture.linesContaining(logged);
        QCOMPARE(lines.size(), 1);
        const Json line = json::parse(lines.first()).value_or(Json());
        QCOMPARE(line["level"], Json("WARN"));
        QCOMPARE(line["logger"], Json("app"));
        // The warning carries its text alone, without an "error" member for the underlying cause.
        QVERIFY(!line.contains("error"));
        QVERIFY(capture.linesContaining(QStringLiteral("设备信息上报成功")).isEmpty());
    }

    // The arguments are brand, model, version and phone, while the body lists phone, model,
    // version and brand. All four are strings, so the compiler would not notice two of them
    // swapped; this test does.
    void bodyMembersInOrder() {
        const Json body =
            deviceReportBody(QStringLiteral("LENOVO"), QStringLiteral("20L5CTO1WW"),
                             QStringLiteral("Windows 10.0 22H2"), QStringLiteral("13800138000"));
        QCOMPARE(json::dump(body),
                 QStringLiteral("{\"phone\":\"13800138000\",\"device_model\":\"20L5CTO1WW\","
                                "\"os_version\":\"Windows 10.0 22H2\",\"device_brand\":\"LENOVO\","
                                "\"app_version\":\"1.13.10\"}"));
        // The version is also spelled out in the expected bodies here and in
        // reportSendsTheDescription, so raising it means changing them together.
        QCOMPARE(AppSettings::appVersion(), QStringLiteral("1.13.10"));
    }

    void parse_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("model");
        QTest::newRow("windows output") << kRegOutput << "LENOVO"
                                        << "20L5CTO1WW";
        // Columns may be separated by tabs as well as blanks. A name that has no line leaves its
        // value empty.
        QTest::newRow("one-word maker, tabs") << "SystemManufacturer\tREG_SZ\tHP\n"
                                              << "HP"
                                              << "";
        // Only the last part of a value with blanks.
        QTest::newRow("values with blanks") << "  SystemManufacturer    REG_SZ    Dell Inc.\n"
                                               "  SystemProductName    REG_SZ    XPS 13 9310\n"
                                            << "Inc."
                                            << "9310";
        QTest::newRow("later line wins") << "SystemManufacturer REG_SZ A\nSystemManufacturer REG_SZ B\n"
                                         << "B"
                                         << "";
        // A line needs three parts: name, type and value. With two or one there is no value, and
        // REG_SZ must not be mistaken for it.
        QTest::newRow("too few parts") << "SystemManufacturer REG_SZ\nSystemProductName\n"
                                       << ""
                                       << "";
        // Neither a longer name that ends in the wanted one nor a different case matches.
        QTest::newRow("name must match whole")
            << "XSystemManufacturer REG_SZ A\nsystemmanufacturer REG_SZ B\n"
            << ""
            << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void parse() {
        QFETCH(QString, output);
        QFETCH(QString, brand);
        QFETCH(QString, model);
        // The pair holds the brand first and the model second.
        const auto [b, m] = DeviceInfoReporter::parseBiosBrandModel(output);
        QCOMPARE(b, brand);
        QCOMPARE(m, model);
    }

    void osVersion_data() {
        QTest::addColumn<QString>("major");
        QTest::addColumn<QString>("minor");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expected");
        // Built as name, blank, major, dot, minor, and then the display version after another
        // blank if there is one.
        QTest::newRow("with display version") << "10"
                                              << "0"
                                              << "22H2"
                                              << "Windows 10.0 22H2";
        QTest::newRow("no trailing blank") << "10"
                                           << "0"
                                           << ""
                                           << "Windows 10.0";
        // Numbers as given, no marketing names.
        QTest::newRow("as given") << "6"
                                  << "3"
                                  << ""
                                  << "Windows 6.3";
    }
    void osVersion() {
        QFETCH(QString, major);
        QFETCH(QString, minor);
        QFETCH(QString, display);
        QFETCH(QString, expected);
        DeviceDetails details = windowsDetails();
        details.majorVersion = major;
        details.minorVersion = minor;
        details.displayVersion = display;
        QCOMPARE(DeviceInfoReporter::osVersionText(details), expected);
    }

    void collectFromRegistryAndSource() {
        registry_.result = {0, kRegOutput};
        const DeviceDescription info = awaitTask(DeviceInfoReporter::collectDeviceInfo());
        // One query is enough: brand and model are both read from the output for this key.
        QCOMPARE(registry_.keys, (QStringList{"HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS"}));
        QCOMPARE(info.deviceBrand, QStringLiteral("LENOVO"));
        QCOMPARE(info.deviceModel, QStringLiteral("20L5CTO1WW"));
        QCOMPARE(info.osVersion, QStringLiteral("Windows 10.0 22H2"));
    }

    // The model is the first of these that is not empty: SystemProductName from the registry, the
    // source's product name, the computer name. The brand has no fallback and stays empty.
    void modelFallsBack_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("model");
        QTest::newRow("no product name line") << 0 << "SystemManufacturer REG_SZ ASUS\n"
                                              << "Windows 11 Home"
                                              << "ASUS"
                                              << "Windows 11 Home";
        // The tool failing: brand empty even if it printed something.
        QTest::newRow("tool fails") << 1 << kRegOutput << "Windows 11 Home"
                                    << ""
                                    << "Windows 11 Home";
        // -1 is what ProcessRegistryQuery gives for a program that does not start, as
        // processQueryFailures shows.
        QTest::newRow("tool missing") << -1 << ""
                                      << "Windows 11 Home"
                                      << ""
                                      << "Windows 11 Home";
        // With registry and product name both out, the computer name from windowsDetails() is the
        // last resort.
        QTest::newRow("no product name either") << 1 << ""
                                                << ""
                                                << ""
                                                << "DESKTOP-7Q2";
    }
    void modelFallsBack() {
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, productName);
        QFETCH(QString, brand);
        QFETCH(QString, model);
        registry_.result = {exitCode, output};
        source_.details_.productName = productName;
        const DeviceDescription info = awaitTask(DeviceInfoReporter::collectDeviceInfo());
        QCOMPARE(info.deviceBrand, brand);
        QCOMPARE(info.deviceModel, model);
    }

    void sourceFailureGivesNeutralDescription() {
        LogCapture capture;
        // The registry answers well here, yet its brand and model do not appear in the result: a
        // failing source empties the whole description.
        registry_.result = {0, kRegOutput};
        source_.failure = QStringLiteral("平台未实现");
        const DeviceDescription info = awaitTask(DeviceInfoReporter::collectDeviceInfo());
        QCOMPARE(info.deviceBrand, QString());
        QCOMPARE(info.deviceModel, QString());
        QCOMPARE(info.osVersion, QStringLiteral("linux"));
        const QStringList warned = capture.linesContaining(QStringLiteral("读取设备信息失败：平台未实现"));
        QCOMPARE(warned.size(), 1);
        QVERIFY(warned.first().contains(QStringLiteral("\"level\":\"WARN\"")));
        QVERIFY(warned.first().contains(QStringLiteral("\"logger\":\"app\"")));
    }

    void emptyPhoneSendsNothing() {
        FakeService service;
        FakeServiceSettings settings(service);
        // A good reply is ready, so an empty request list means that nothing was sent, not that
        // sending failed.
        service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        LogCapture capture;
        awaitTask(DeviceInfoReporter::report(QString()));
        QVERIFY(service.requests().isEmpty());
        // The phone is checked before anything is collected, so not even the registry is asked.
        QVERIFY(registry_.keys.isEmpty());
        QVERIFY(capture.lines().isEmpty());
    }

    void thisMachinesSource() {
        // Removes the fake so that instance() gives the real source. It has to come before the
        // call below; cleanup() may reset the empty optional again without effect.
        useSource_.reset();
        const DeviceDetails details = DeviceInfoSource::instance().details();
        QCOMPARE(details.osName, QSysInfo::prettyProductName());
        QCOMPARE(details.computerName, QSysInfo::machineHostName());
        // Without a major version the version text is the system name alone, with no dot or blank
        // added.
        QVERIFY(details.majorVersion.isEmpty());
        // The name already carries the version, e.g. "Debian GNU/Linux 12 (bookworm)".
        QCOMPARE(DeviceInfoReporter::osVersionText(details), QSysInfo::prettyProductName());
    }

    void firmwareTablesAnswerTheBiosKey() {
        QTemporaryDir dmi;
        // sys_vendor answers for SystemManufacturer and product_name for SystemProductName. The
        // newline that ends each file must not reach the values.
        QVERIFY(deviceInfoReporterWriteFile(dmi.filePath(QStringLiteral("sys_vendor")), "LENOVO\n"));
        QVERIFY(deviceInfoReporterWriteFile(dmi.filePath(QStringLiteral("product_name")), "20L5CTO1WW\n"));
        DmiRegistryQuery query(dmi.path());
        // The key is given in lower case on purpose: it has to match whatever its case, as
        // registry keys do on Windows.
        const RegistryQueryResult bios =
            awaitTask(query.query(QStringLiteral("hklm\\hardware\\description\\system\\bios")));
        QCOMPARE(bios.exitCode, 0);
        const auto [brand, model] = DeviceInfoReporter::parseBiosBrandModel(bios.output);
        QCOMPARE(brand, QStringLiteral("LENOVO"));
        QCOMPARE(model, QStringLiteral("20L5CTO1WW"));
        // This query knows the BIOS key only; another key gives exit code 1, like a registry tool
        // that finds nothing.
        QCOMPARE(awaitTask(query.query(QStringLiteral("HKLM\\SOFTWARE\\Other"))).exitCode, 1);

        // A folder that does not exist is reported through the exit code as well, not as an
        // exception.
        DmiRegistryQuery missing(dmi.filePath(QStringLiteral("absent")));
        QCOMPARE(awaitTask(missing.query(RegistryQuery::kBiosKey)).exitCode, 1);
    }

    void processQueryPassesArgumentsUnsplit() {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("reg"));
        // Prints each argument on its own line, then the sample output.
        QVERIFY(deviceInfoReporterWriteFile(
            script,
            "#!/bin/sh\nfor a in \"$@\"; do printf 'ARG[%s]\\n' \"$a\"; done\n"
            "printf '    SystemManufacturer    REG_SZ    LENOVO\\r\\n'\nexit 0\n"));
        // Without the execute permission the script could not be started.
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        ProcessRegistryQuery query(script);
        // The blank and the semicolon would split this key if it passed through a shell or a
        // joined command line. It must arrive as one argument after "query".
        const QString key = QStringLiteral("HKLM\\A B;echo x");
        const RegistryQueryResult result = awaitTask(query.query(key));
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.output.startsWith(QStringLiteral("ARG[query]\nARG[HKLM\\A B;echo x]\n")),
                 qPrintable(result.output));
        // The ARG lines in front do not disturb the parser, and the carriage return at the end
        // does not stay in the value.
        QCOMPARE(DeviceInfoReporter::parseBiosBrandModel(result.output).first, QStringLiteral("LENOVO"));
    }

    void processQueryFailures() {
        QTemporaryDir dir;
        const QString failing = dir.filePath(QStringLiteral("reg"));
        QVERIFY(deviceInfoReporterWriteFile(failing, "#!/bin/sh\necho 'ERROR: not found' >&2\nexit 1\n"));
        QFile::setPermissions(failing, QFile::permissions(failing) | QFileDevice::ExeOwner);
        // The tool did run, so its own exit code is passed on. -1 is kept for a program that could
        // not be started or was cut off.
        QCOMPARE(awaitTask(ProcessRegistryQuery(failing).query(RegistryQuery::kBiosKey)).exitCode, 1);
        const RegistryQueryResult missing = awaitTask(
            ProcessRegistryQuery(dir.filePath(QStringLiteral("none"))).query(RegistryQuery::kBiosKey));
        QCOMPARE(missing.exitCode, -1);
        QVERIFY(missing.output.isEmpty());

        const QString hanging = dir.filePath(QStringLiteral("slow"));
        // exec turns the shell into the sleep itself, so ending the process leaves no sleeping
        // child behind. The line printed first shows that partial output is thrown away at the 100
        // ms limit.
        QVERIFY(deviceInfoReporterWriteFile(
            hanging, "#!/bin/sh\necho 'SystemManufacturer REG_SZ X'\nexec sleep 30\n"));
        QFile::setPermissions(hanging, QFile::permissions(hanging) | QFileDevice::ExeOwner);
        // Cut off at its limit: a script left to run would have exited with 0 and its line.
        const RegistryQueryResult late = awaitTask(
            ProcessRegistryQuery(hanging, std::chrono::milliseconds(100)).query(RegistryQuery::kBiosKey));
        QCOMPARE(late.exitCode, -1);
        QVERIFY(late.output.isEmpty());
    }
};

MOSS_TEST(TestDeviceInfoReporter, unit)
#include "test_device_info_reporter.moc"
