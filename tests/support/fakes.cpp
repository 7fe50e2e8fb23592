/*
 * Gives a test its own application home and a copy of the logger's console lines, both through
 * process-wide state that the destructors restore or reset.
 */
#include "support/fakes.h"

#include <QDir>

TestHome::TestHome() : hadPrevious_(qEnvironmentVariableIsSet("MOSS_TALLY_HOME")) {
    previous_ = qgetenv("MOSS_TALLY_HOME");
    qputenv("MOSS_TALLY_HOME", dir_.path().toUtf8());
}

TestHome::~TestHome() {
    // An unset variable is removed again, not left set to an empty value.
    if (hadPrevious_)
        qputenv("MOSS_TALLY_HOME", previous_);
    else
        qunsetenv("MOSS_TALLY_HOME");
}

QString TestHome::documents() const { return AppPaths::instance().documentsDir(); }

LogCapture::LogCapture(LogLevel level) {
    Logger::instance().setLevel(level);
    Logger::instance().setConsoleWriter([this](const QString& line) {
        const std::lock_guard lock(linesLock_);
        lines_.append(line);
    });
}

LogCapture::~LogCapture() { Logger::resetForTesting(); }

QStringList LogCapture::linesContaining(const QString& text) const {
    QStringList out;
    // lines() returns a copy made under the lock, so the search itself holds none.
    for (const QString& line : lines())
        if (line.contains(text)) out << line;
    return out;
}
