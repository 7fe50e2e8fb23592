#include "ui/shell/fontconfig_start.h"

#include <mutex>
#include <thread>

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace {

std::mutex& fontconfigStartMutex() {
    static std::mutex mutex;
    return mutex;
}

// The thread reading fontconfig, while it has not been waited for.
std::thread& fontconfigStartThread() {
    static std::thread thread;
    return thread;
}

}  // namespace

FontconfigStart::FontconfigStart() {
#ifdef __linux__
    // Qt's font backend loads fontconfig; the program does not link it. Its FcInit reads the
    // configuration and caches once per process, and returns at once once they are read (Qt calls
    // it again as it fills its font database).
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (!init) return;
    const std::lock_guard<std::mutex> lock(fontconfigStartMutex());
    std::thread& thread = fontconfigStartThread();
    if (thread.joinable()) return;
    thread = std::thread([init] { init(); });
#endif
}

FontconfigStart::~FontconfigStart() {
    await();
}

void FontconfigStart::await() {
    const std::lock_guard<std::mutex> lock(fontconfigStartMutex());
    std::thread& thread = fontconfigStartThread();
    if (thread.joinable()) thread.join();
}
