/*
 * Gives the application's folders and creates them when asked for, either below the folder named
 * by MOSS_TALLY_HOME or at the platform's standard locations.
 */
#include "base/app_paths.h"

#include "base/seam.h"

#include <QDir>
#include <QStandardPaths>

using AppPathsSlot = SeamSlot<AppPaths, StandardAppPaths>;

AppPaths& AppPaths::instance() { return AppPathsSlot::get(); }
AppPaths* AppPaths::setInstance(AppPaths* fake) { return AppPathsSlot::set(fake); }

namespace {

// mkpath also makes missing parents and succeeds when the folder exists, so repeated calls do no
// harm.
QString ensured(const QString& path) {
    QDir().mkpath(path);
    return path;
}

// With the variable set, only sub counts, and fallback and appSub are ignored; an empty value is
// treated as unset. Otherwise appSub adds a folder of the application's own, as tempDir needs
// because the system's temp folder is shared with other programs.
QString homeSub(const char* sub, QStandardPaths::StandardLocation fallback, const char* appSub = nullptr) {
    const QString home = qEnvironmentVariable("MOSS_TALLY_HOME");
    if (!home.isEmpty()) return ensured(QDir(home).filePath(QString::fromLatin1(sub)));
    QString base = QStandardPaths::writableLocation(fallback);
    if (appSub) base = QDir(base).filePath(QString::fromLatin1(appSub));
    return ensured(base);
}

}  // namespace

QString StandardAppPaths::documentsDir() const {
    return homeSub("documents", QStandardPaths::AppDataLocation);
}

QString StandardAppPaths::tempDir() const {
    return homeSub("tmp", QStandardPaths::TempLocation, "moss_tally");
}

QString StandardAppPaths::downloadsDir() const {
    return homeSub("downloads", QStandardPaths::DownloadLocation);
}

QString StandardAppPaths::picturesDir() const {
    return homeSub("pictures", QStandardPaths::PicturesLocation);
}
