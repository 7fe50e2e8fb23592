// A stall probe for the real client (bench/start_probe.py): preloaded into a Qt program
// (LD_PRELOAD=libbench_stall_probe.so), it notes every turn of the GUI thread's event loop (from
// the end of one look for new events to the start of the next: the events and timers handled in
// between, while any input waits) that lasted at least 2 ms. The first turn runs from the
// application object's construction to the loop's first wait, so work done in main() before exec()
// counts as a turn too. Each such turn is a line "<start> <end>" (in seconds of CLOCK_MONOTONIC, the
// clock of Python's time.monotonic()) appended to the file named by STALL_PROBE_FILE; without it
// the probe does nothing.
//
// The loop looks for new events in poll(), with GLib's dispatcher (Qt's default on Linux) in the
// poll function of the default main context, which the probe wraps.
//
// The probe links nothing of Qt's, so that it changes nothing of what a program loads when: a
// program that loads Qt itself later (with dlopen) is reached through the loader's dlopen, which
// the probe wraps to hook into Qt as soon as Qt is there.

#include <dlfcn.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// GLib's own declarations, looked up in the process (Qt has loaded GLib when it uses it), so the
// probe builds without GLib's headers.
struct GPollFD;
struct GMainContext;
using gint = int;
using guint = unsigned;
using GPollFunc = gint (*)(GPollFD*, guint, gint);
using StartUpFunction = void (*)();

FILE* out = nullptr;
double turnStart = 0;
GPollFunc glibPoll = nullptr;
std::atomic<bool> hooked{false};
std::mutex hookMutex;

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void waits() {
    const double end = now();
    if (end - turnStart >= 0.002) {
        std::fprintf(out, "%.6f %.6f\n", turnStart, end);
        std::fflush(out);
    }
}

void wakes() {
    turnStart = now();
}

// GLib polls once in every iteration of its loop, with no timeout when a source is ready already:
// each poll ends a turn, so that a run of short turns is not taken for one long one.
gint probePoll(GPollFD* fds, guint count, gint timeout) {
    waits();
    const gint result = glibPoll(fds, count, timeout);
    wakes();
    return result;
}

// Runs when the application object is constructed, its event dispatcher made (Qt's pre-routine).
void attach() {
    const char* path = std::getenv("STALL_PROBE_FILE");
    if (!path || !*path || out) return;
    out = std::fopen(path, "a");
    if (!out) return;
    turnStart = now();
    const auto contextOf =
        reinterpret_cast<GMainContext* (*)()>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    const auto pollOf =
        reinterpret_cast<GPollFunc (*)(GMainContext*)>(dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func"));
    const auto setPoll = reinterpret_cast<void (*)(GMainContext*, GPollFunc)>(
        dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    if (!contextOf || !pollOf || !setPoll) return;
    GMainContext* context = contextOf();
    glibPoll = pollOf(context);
    setPoll(context, probePoll);
}

// Hooks attach into Qt's start once Qt Core is loaded: qAddPreRoutine runs it as the application
// object is constructed (or at once if it already is).
void hookWhenQtIsThere() {
    const std::lock_guard<std::mutex> lock(hookMutex);
    if (hooked) return;
    const auto addPreRoutine =
        reinterpret_cast<void (*)(StartUpFunction)>(dlsym(RTLD_DEFAULT, "_Z14qAddPreRoutinePFvvE"));
    if (!addPreRoutine) return;
    hooked = true;
    addPreRoutine(attach);
}

const bool installed = [] {
    hookWhenQtIsThere();
    return true;
}();

}  // namespace

// The loader's dlopen, which a program that loads Qt itself calls: Qt's start is hooked into as
// soon as the library that brings Qt in is loaded, before the program makes its application object.
extern "C" void* dlopen(const char* file, int mode) {
    static const auto loaderOpen = reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    void* handle = loaderOpen(file, mode);
    if (handle && !hooked) hookWhenQtIsThere();
    return handle;
}
