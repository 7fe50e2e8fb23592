#pragma once
// The speech-dispatcher daemons a test's engine spawned: found by their socket under the test's own
// runtime folder, not by the pid file alone (a daemon spawned again after the file was read, or one
// that had not written it yet, would outlive the test and its folder).
#include "support/failure_wait.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QTest>
#include <csignal>

namespace moss::testing {

namespace speech_daemons_detail {

inline QList<pid_t> processIds() {
    QList<pid_t> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number) ids << pid_t(pid);
    }
    return ids;
}

inline QByteArray commandLine(pid_t pid) {
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return command.open(QIODevice::ReadOnly) ? command.readAll() : QByteArray();
}

// "pipe:[N]" of every pipe the process holds.
inline QSet<QString> pipesOf(pid_t pid) {
    QSet<QString> pipes;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // Read as it is: Qt would make the link's target a path under the folder.
        char target[64] = {};
        const ssize_t length =
            ::readlink(QFile::encodeName(folder + u'/' + fd).constData(), target, sizeof target - 1);
        if (length > 0 && QByteArray(target, length).startsWith("pipe:["))
            pipes.insert(QString::fromLatin1(target, length));
    }
    return pipes;
}

// Running, not just waiting to be reaped: a zombie holds no socket, module or file.
inline bool running(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

}  // namespace speech_daemons_detail

// The processes whose command line is speech-dispatcher's and names `runtime`.
inline QList<pid_t> speechDaemonsUnder(const QString& runtime) {
    using namespace speech_daemons_detail;
    QList<pid_t> found;
    const QByteArray folder = QFile::encodeName(runtime);
    for (const pid_t pid : processIds()) {
        const QByteArray line = commandLine(pid);
        if (line.contains("speech-dispatcher") && line.contains(folder) && running(pid)) found << pid;
    }
    return found;
}

// Ends every such daemon and the voice modules it drives (they hang off their daemon's pipes and
// name no folder of their own), and waits for them; true when none is left. The daemon is killed
// outright: asked to end, speech-dispatcher now and then stops in its own shutdown and stays there.
inline bool endSpeechDaemonsUnder(const QString& runtime) {
    using namespace speech_daemons_detail;
    const QList<pid_t> daemons = speechDaemonsUnder(runtime);
    QSet<QString> daemonPipes;
    for (const pid_t pid : daemons) daemonPipes.unite(pipesOf(pid));
    QList<pid_t> ending = daemons;
    if (!daemonPipes.isEmpty()) {
        for (const pid_t pid : processIds()) {
            if (!commandLine(pid).contains("speech-dispatcher-modules")) continue;
            if (pipesOf(pid).intersects(daemonPipes)) ending << pid;
        }
    }
    for (const pid_t pid : ending) ::kill(pid, SIGKILL);
    return QTest::qWaitFor(
        [&] {
            for (const pid_t pid : ending)
                if (running(pid)) return false;
            return speechDaemonsUnder(runtime).isEmpty();
        },
        kFailureWaitMs);
}

}  // namespace moss::testing
