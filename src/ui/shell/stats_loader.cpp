#include "ui/shell/stats_loader.h"

#include "base/logger.h"

#include <dlfcn.h>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

const StatsTabFactory& loadedStatsTabFactory() {
    static const StatsTabFactory factory = [] {
        StatsTabFactory made;
        Dl_info self{};
        if (!dladdr(reinterpret_cast<const void*>(&loadedStatsTabFactory), &self) || !self.dli_fname)
            return made;
        QLibrary library(
            QFileInfo(QString::fromLocal8Bit(self.dli_fname)).dir().filePath(u"libmoss_stats.so"_s));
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
