#include "platform/module_library.h"

#include <dlfcn.h>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QFunctionPointer resolveModuleSymbol(const QString& fileName, const char* symbol) {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<const void*>(&resolveModuleSymbol), &self) || !self.dli_fname)
        return nullptr;
    // Never unloaded: what it makes lives for the rest of the process.
    QLibrary library(QFileInfo(QString::fromLocal8Bit(self.dli_fname)).dir().filePath(fileName));
    return library.resolve(symbol);
}
