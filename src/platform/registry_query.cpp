#include "platform/registry_query.h"

#include "function/seam.h"

#include <QCoro/QCoroProcess>
#include <QFile>
#include <QProcess>

#ifdef Q_OS_WIN
using RegistryQuerySlot = SeamSlot<RegistryQuery, ProcessRegistryQuery>;
#else
using RegistryQuerySlot = SeamSlot<RegistryQuery, DmiRegistryQuery>;
#endif

RegistryQuery& RegistryQuery::instance() {
    return RegistryQuerySlot::get();
}
RegistryQuery* RegistryQuery::setInstance(RegistryQuery* fake) {
    return RegistryQuerySlot::set(fake);
}

namespace {
constexpr int kQueryLimitMs = 30'000;
}

ProcessRegistryQuery::ProcessRegistryQuery(QString program) : program_(std::move(program)) {}

QCoro::Task<RegistryQueryResult> ProcessRegistryQuery::query(const QString& key) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    auto running = qCoro(process);
    const QStringList arguments{QStringLiteral("query"), key};
    if (!co_await running.start(program_, arguments)) co_return RegistryQueryResult{};
    if (process.state() != QProcess::NotRunning) {
        const bool finished = co_await running.waitForFinished(kQueryLimitMs);
        if (!finished && process.state() != QProcess::NotRunning) {
            process.kill();
            co_await running.waitForFinished(1000);
            co_return RegistryQueryResult{};
        }
    }
    if (process.exitStatus() != QProcess::NormalExit) co_return RegistryQueryResult{};
    co_return RegistryQueryResult{process.exitCode(),
                                  QString::fromLocal8Bit(process.readAllStandardOutput())};
}

DmiRegistryQuery::DmiRegistryQuery(QString dmiDirectory) : dmiDirectory_(std::move(dmiDirectory)) {}

QCoro::Task<RegistryQueryResult> DmiRegistryQuery::query(const QString& key) {
    if (key.compare(kBiosKey, Qt::CaseInsensitive) != 0) co_return RegistryQueryResult{1, QString()};
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("SystemManufacturer"), QStringLiteral("sys_vendor")},
        {QStringLiteral("SystemProductName"), QStringLiteral("product_name")},
    };
    QString output = QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS\r\n");
    bool any = false;
    for (const auto& [name, file] : values) {
        QFile f(dmiDirectory_ + u'/' + file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString value = QString::fromUtf8(f.read(4096)).trimmed();
        if (value.isEmpty()) continue;
        output +=
            QStringLiteral("    ") + name + QStringLiteral("    REG_SZ    ") + value + QStringLiteral("\r\n");
        any = true;
    }
    if (!any) co_return RegistryQueryResult{1, QString()};
    co_return RegistryQueryResult{0, output + QStringLiteral("\r\n")};
}
