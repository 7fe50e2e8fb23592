// A stall probe for the real client (bench/start_probe.py): preloaded into a Qt program
// (LD_PRELOAD=libbench_stall_probe.so), it notes every turn of the GUI thread's event loop (from
// the end of one look for new events to the start of the next: the events and timers handled in
// between, while any input waits) that lasted at least 2 ms. The
// first turn runs from the application object's construction to the loop's first wait, so work
// done in main() before exec() counts as a turn too. Each such turn is a line "<start> <end>" (in
// seconds of CLOCK_MONOTONIC, the clock of Python's time.monotonic()) appended to the file named by
// STALL_PROBE_FILE; without it the probe does nothing.
//
// The loop looks for new events in poll(): with GLib's dispatcher (Qt's default on Linux) in the
// poll function of the default main context, which the probe wraps; with Qt's own dispatcher
// (QT_NO_GLIB=1) between its aboutToBlock and awake signals.

#include <dlfcn.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// GLib's own declarations, looked up in the process (Qt has loaded GLib when it uses it), so the
// probe builds without GLib's headers.
struct GPollFD;
struct GMainContext;
using gint = int;
using guint = unsigned;
using GPollFunc = gint (*)(GPollFD*, guint, gint);

FILE* out = nullptr;
double turnStart = 0;
GPollFunc glibPoll = nullptr;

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

void attach() {
    const char* path = std::getenv("STALL_PROBE_FILE");
    if (!path || !*path || out) return;
    out = std::fopen(path, "a");
    if (!out) return;
    turnStart = now();
    QAbstractEventDispatcher* dispatcher =
        QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    const auto contextOf =
        reinterpret_cast<GMainContext* (*)()>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    const auto pollOf =
        reinterpret_cast<GPollFunc (*)(GMainContext*)>(dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func"));
    const auto setPoll = reinterpret_cast<void (*)(GMainContext*, GPollFunc)>(
        dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib") && contextOf && pollOf && setPoll) {
        GMainContext* context = contextOf();
        glibPoll = pollOf(context);
        setPoll(context, probePoll);
    } else if (dispatcher) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &waits);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &wakes);
    }
}

// Runs when the application object is constructed, its event dispatcher made.
const bool installed = [] {
    qAddPreRoutine(attach);
    return true;
}();

}  // namespace
