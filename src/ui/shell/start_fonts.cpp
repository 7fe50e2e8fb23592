#include "ui/shell/start_fonts.h"

#include <dlfcn.h>
#include <QFontDatabase>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct StartFontsState {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    // The application object stands (made()) / the thread is waited for (await()).
    bool applicationMade = false;
    bool ending = false;
    // await() runs at exit() too (see begin()).
    bool awaitedAtExit = false;
};

StartFontsState& startFonts() {
    static StartFontsState state;
    return state;
}

}  // namespace

void StartFonts::begin() {
    // Qt's font backend links fontconfig; its FcInit reads the configuration and caches once per
    // process and returns at once afterwards (Qt calls it again as it fills its font database).
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (!init) return;
    StartFontsState& state = startFonts();
    const std::lock_guard lock(state.mutex);
    if (state.thread.joinable()) return;
    // A process that ends by exit() before main() has waited for the thread (a test program given
    // a class it does not have, inside the application object's constructor) waits for it then,
    // before the state goes: a thread still joinable there would abort the process.
    if (!state.awaitedAtExit) state.awaitedAtExit = std::atexit(&StartFonts::await) == 0;
    state.thread = std::thread([init, &state] {
        init();
        std::unique_lock wait(state.mutex);
        state.changed.wait(wait, [&state] { return state.applicationMade || state.ending; });
        if (!state.applicationMade) return;
        wait.unlock();
        QFontDatabase::families();
    });
}

void StartFonts::made() {
    StartFontsState& state = startFonts();
    const std::lock_guard lock(state.mutex);
    state.applicationMade = true;
    state.changed.notify_all();
}

void StartFonts::await() {
    StartFontsState& state = startFonts();
    std::unique_lock lock(state.mutex);
    state.ending = true;
    state.changed.notify_all();
    if (!state.thread.joinable()) return;
    std::thread thread = std::move(state.thread);
    lock.unlock();
    thread.join();
}
