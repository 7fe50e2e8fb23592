#include "support/test_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <dlfcn.h>
#include <sys/types.h>

#include <cstdarg>

// ThreadSanitizer (clang 14) ends the process with a failed check of its own ("!thr->slot") when Qt
// starts a child process: QProcess clones with the memory shared until the child's exec, which the
// sanitizer's clone cannot follow. The child only sets itself up and execs, so the sanitizer need
// not know of it: in the sanitized test programs, clone is the C library's own.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif
#endif

namespace {

struct Entry {
    bool gui = false;
    moss::testing::TestRunner run;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> entries;
    return entries;
}

std::unique_ptr<QCoreApplication> makeApplication(bool gui, int& argc, char** argv) {
    if (!gui) return std::make_unique<QCoreApplication>(argc, argv);
    auto app = std::make_unique<QApplication>(argc, argv);
    // As QTEST_MAIN does for widget tests: layouts measured at 96 dpi whatever the screen says.
    app->setAttribute(Qt::AA_Use96Dpi, true);
    return app;
}

}  // namespace

bool moss::testing::registerTestClass(const char* name, bool gui, TestRunner run) {
    registry()[name] = Entry{gui, std::move(run)};
    return true;
}

// test_<area> [Class [QtTest options]]: one class, or every class in name order.
int main(int argc, char** argv) {
    // Qt's own settings (the file dialog's side bar, columns and last folders among them) go to a
    // folder of this run's own: tests running side by side would otherwise read each other's.
    const QTemporaryDir config;
    if (config.isValid()) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (argc > 1 && argv[1][0] != '-') {
        const auto found = registry().find(argv[1]);
        if (found == registry().end()) {
            std::fprintf(stderr, "no test class named %s\n", argv[1]);
            return 2;
        }
        // QtTest reads its options after the program name: drop the class name.
        std::vector<char*> args(argv, argv + argc);
        args.erase(args.begin() + 1);
        int count = int(args.size());
        const auto app = makeApplication(found->second.gui, count, args.data());
        return found->second.run(count, args.data());
    }
    bool gui = false;
    for (const auto& [name, entry] : registry()) gui = gui || entry.gui;
    const auto app = makeApplication(gui, argc, argv);
    int failed = 0;
    for (const auto& [name, entry] : registry()) failed += entry.run(argc, argv) != 0 ? 1 : 0;
    return failed;
}
