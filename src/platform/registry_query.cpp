/*
 * Answers registry queries with an exit code and the text the tool prints. On Windows the default
 * implementation runs the tool as a child process; elsewhere another one builds the same kind of
 * text from firmware files. Both report failure through the exit code: -1 when the tool gave no
 * usable end, 1 when nothing was found.
 */
#include "platform/registry_query.h"

#include "base/fire_once.h"
#include "base/seam.h"
#include "base/signal_wait.h"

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

ProcessRegistryQuery::ProcessRegistryQuery(QString program, std::chrono::milliseconds limit)
    : program_(std::move(program)), limit_(limit) {}

QCoro::Task<RegistryQueryResult> ProcessRegistryQuery::query(QString key) {
    QProcess process;
    // Keeps the tool's error text out of the output that is returned.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Fires once when the child process has ended, failed to start, or run out of time.
    FireOnce end;
    bool startFailed = false;
    QObject::connect(&process, &QProcess::finished, &end, &FireOnce::fire);
    QObject::connect(&process, &QProcess::errorOccurred, &end,
                     [&end, &startFailed](QProcess::ProcessError error) {
                         // A missing tool never emits finished.
                         if (error == QProcess::FailedToStart) {
                             // Set before firing, so the code after the wait sees it. Other errors
                             // are not handled here: a crash, for instance, is followed by
                             // finished.
                             startFailed = true;
                             end.fire();
                         }
                     });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &end, &FireOnce::fire);
    limit.start(limit_);
    // Started last, when the connections and the timer are in place, so an immediate failure to
    // start is not missed.
    process.start(program_, {QStringLiteral("query"), key});
    co_await end.wait();
    if (startFailed) co_return RegistryQueryResult{};
    // Still running after the wait means that the timer fired first.
    if (process.state() != QProcess::NotRunning) {
        // Out of time: end it and wait briefly for it to be reaped.
        process.kill();
        co_await waitForSignal(&process, &QProcess::finished, std::chrono::seconds(1));
        co_return RegistryQueryResult{};
    }
    // A crashed process has no meaningful exit code, so the default -1 is returned. A normal end
    // with a nonzero code is passed on with its output.
    if (process.exitStatus() != QProcess::NormalExit) co_return RegistryQueryResult{};
    co_return RegistryQueryResult{process.exitCode(),
                                  QString::fromLocal8Bit(process.readAllStandardOutput())};
}

DmiRegistryQuery::DmiRegistryQuery(QString dmiDirectory) : dmiDirectory_(std::move(dmiDirectory)) {}

QCoro::Task<RegistryQueryResult> DmiRegistryQuery::query(QString key) {
    // Registry keys ignore case, and so does this comparison.
    if (key.compare(kBiosKey, Qt::CaseInsensitive) != 0) co_return RegistryQueryResult{1, QString()};
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("SystemManufacturer"), QStringLiteral("sys_vendor")},
        {QStringLiteral("SystemProductName"), QStringLiteral("product_name")},
    };
    QString output = QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS\r\n");
    bool any = false;
    for (const auto& [name, file] : values) {
        QFile f(dmiDirectory_ + u'/' + file);
        // A file that is unreadable or blank is skipped; one usable value is enough for an answer.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString value = QString::fromUtf8(f.read(4096)).trimmed();
        if (value.isEmpty()) continue;
        // A product_name file holding "X1" and a newline becomes the line "    SystemProductName
        // REG_SZ    X1".
        output +=
            QStringLiteral("    ") + name + QStringLiteral("    REG_SZ    ") + value + QStringLiteral("\r\n");
        any = true;
    }
    if (!any) co_return RegistryQueryResult{1, QString()};
    co_return RegistryQueryResult{0, output + QStringLiteral("\r\n")};
}
