#pragma once
// The speech-dispatcher daemons a test's engine spawned: found by their socket under the test's own
// runtime folder, not by the pid file alone (a daemon spawned again after the file was read, or one
// that had not written it yet, would outlive the test and its folder).
#include "support/failure_wait.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTest>
#include <csignal>

namespace moss::testing {

// The processes whose command line is speech-dispatcher's and names `runtime`.
inline QList<pid_t> speechDaemonsUnder(const QString& runtime) {
    QList<pid_t> found;
    const QByteArray folder = QFile::encodeName(runtime);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!command.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = command.readAll();
        if (line.contains("speech-dispatcher") && line.contains(folder)) found << pid_t(pid);
    }
    return found;
}

// Asks every such daemon to end and waits for them; true when none is left.
inline bool endSpeechDaemonsUnder(const QString& runtime) {
    for (const pid_t pid : speechDaemonsUnder(runtime)) ::kill(pid, SIGTERM);
    return QTest::qWaitFor([&runtime] { return speechDaemonsUnder(runtime).isEmpty(); }, kFailureWaitMs);
}

}  // namespace moss::testing
