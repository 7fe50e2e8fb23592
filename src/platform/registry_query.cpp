#include "platform/registry_query.h"

#include "base/seam.h"
#include "base/signal_wait.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QProcess>
#include <QTimer>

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

// Fires once when the child process has ended, failed to start, or run out of time.
class ProcessEnd : public QObject {
    Q_OBJECT
public:
    void fire() {
        if (fired_) return;
        fired_ = true;
        emit ended();
    }
    bool fired() const { return fired_; }

signals:
    void ended();

private:
    bool fired_ = false;
};

}  // namespace

ProcessRegistryQuery::ProcessRegistryQuery(QString program, std::chrono::milliseconds limit)
    : program_(std::move(program)), limit_(limit) {}

QCoro::Task<RegistryQueryResult> ProcessRegistryQuery::query(QString key) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    ProcessEnd end;
    bool startFailed = false;
    QObject::connect(&process, &QProcess::finished, &end, &ProcessEnd::fire);
    QObject::connect(&process, &QProcess::errorOccurred, &end,
                     [&end, &startFailed](QProcess::ProcessError error) {
                         // A missing tool never emits finished.
                         if (error == QProcess::FailedToStart) {
                             startFailed = true;
                             end.fire();
                         }
                     });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &end, &ProcessEnd::fire);
    limit.start(limit_);
    process.start(program_, {QStringLiteral("query"), key});
    if (!end.fired()) co_await qCoro(&end, &ProcessEnd::ended);
    if (startFailed) co_return RegistryQueryResult{};
    if (process.state() != QProcess::NotRunning) {
        // Out of time: end it and wait briefly for it to be reaped.
        process.kill();
        co_await waitForSignal(&process, &QProcess::finished, std::chrono::seconds(1));
        co_return RegistryQueryResult{};
    }
    if (process.exitStatus() != QProcess::NormalExit) co_return RegistryQueryResult{};
    co_return RegistryQueryResult{process.exitCode(),
                                  QString::fromLocal8Bit(process.readAllStandardOutput())};
}

DmiRegistryQuery::DmiRegistryQuery(QString dmiDirectory) : dmiDirectory_(std::move(dmiDirectory)) {}

QCoro::Task<RegistryQueryResult> DmiRegistryQuery::query(QString key) {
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

#include "registry_query.moc"
