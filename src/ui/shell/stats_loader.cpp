#include "ui/shell/stats_loader.h"

#include "base/logger.h"
#include "platform/loader_tables.h"

#include <dlfcn.h>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// libmoss_stats beside the library that holds this code.
QString statsLibraryPath() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<const void*>(&statsLibraryPath), &self) || !self.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(self.dli_fname)).dir().filePath(u"libmoss_stats.so"_s);
}

}  // namespace

void preloadStatsLibrary() {
    static bool started = false;
    if (started) return;
    started = true;
    const QString path = statsLibraryPath();
    if (path.isEmpty()) return;
    // Never unloaded, as the factory's own load: the tabs it builds live on.
    QThreadPool::globalInstance()->start([path] {
        // Charts and the OpenGL stack under it are in: the loader's tables of theirs go.
        if (QLibrary(path).load()) releaseLoaderTables();
    });
}

const StatsTabFactory& loadedStatsTabFactory() {
    static const StatsTabFactory factory = [] {
        StatsTabFactory made;
        const QString path = statsLibraryPath();
        if (path.isEmpty()) return made;
        QLibrary library(path);
        using Fill = void (*)(StatsTabFactory*);
        // Never unloaded: the tabs it builds live on.
        if (const auto fill = reinterpret_cast<Fill>(library.resolve("mossStatsTabFactory")))
            fill(&made);
        else
            Logger::logError(u"统计页组件加载失败: %1"_s.arg(library.errorString()));
        return made;
    }();
    return factory;
}
