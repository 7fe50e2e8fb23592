// The client, moss_tally. The program holds none of the client: it starts a helper thread, loads the
// client's library (libmoss_ui, and with it the client's other libraries and Qt) meanwhile and hands
// over to mossTallyMain (ui/shell/client_main.h). The helper first reads fontconfig's configuration
// (some fifty XML files and the font caches, which Qt reads on the first font it is asked for): a
// start so spends the loading of some ninety libraries and that reading side by side instead of
// one after the other.
//
// It links nothing but the C library: every symbol the client's libraries look up is looked up in
// the program's own libraries first, so the fewer of them, the shorter each of those lookups.

#include "ui/shell/client_main.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// The helper thread: the work handed to it, done in turn, until it is waited for; then it ends, so
// that whatever of Qt's it used goes while the application still stands.
constexpr int kHelperJobs = 4;
pthread_t helperThread;
bool helperStarted = false;
bool helperJoined = false;
pthread_mutex_t helperMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t helperJoinMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t helperChanged = PTHREAD_COND_INITIALIZER;
void (*helperJobs[kHelperJobs])() = {};
int helperQueued = 0;
int helperTaken = 0;
bool helperEnding = false;

void* helperWork(void*) {
    pthread_mutex_lock(&helperMutex);
    for (;;) {
        while (!helperEnding && helperTaken == helperQueued) pthread_cond_wait(&helperChanged, &helperMutex);
        if (helperTaken == helperQueued) break;
        void (*job)() = helperJobs[helperTaken++];
        pthread_mutex_unlock(&helperMutex);
        job();
        pthread_mutex_lock(&helperMutex);
    }
    pthread_mutex_unlock(&helperMutex);
    return nullptr;
}

void helperRun(void (*job)()) {
    pthread_mutex_lock(&helperMutex);
    const bool queued = helperStarted && !helperEnding && helperQueued < kHelperJobs;
    if (queued) {
        helperJobs[helperQueued++] = job;
        pthread_cond_broadcast(&helperChanged);
    }
    pthread_mutex_unlock(&helperMutex);
    // Handed after the end (or with no helper, or too much for it): done here.
    if (!queued) job();
}

void helperAwait() {
    pthread_mutex_lock(&helperMutex);
    helperEnding = true;
    pthread_cond_broadcast(&helperChanged);
    pthread_mutex_unlock(&helperMutex);
    pthread_mutex_lock(&helperJoinMutex);
    if (helperStarted && !helperJoined) pthread_join(helperThread, nullptr);
    helperJoined = true;
    pthread_mutex_unlock(&helperJoinMutex);
}

int (*fontconfigInit)() = nullptr;

// Fontconfig's reading of its configuration and caches, once per process (Qt's own call returns at
// once afterwards).
void readFontconfig() {
    if (fontconfigInit) fontconfigInit();
}

#if MOSS_START_LAUNCHER
// libmoss_ui in lib/ beside the program's folder (bin/), by its full path.
void clientLibraryPath(char* path, size_t size) {
    const ssize_t length = readlink("/proc/self/exe", path, size - 1);
    char* slash = length > 0 ? static_cast<char*>(memrchr(path, '/', size_t(length))) : nullptr;
    if (!slash || size_t(slash - path) + sizeof "/../lib/libmoss_ui.so" > size) {
        snprintf(path, size, "libmoss_ui.so");
        return;
    }
    snprintf(slash, size - size_t(slash - path), "/../lib/libmoss_ui.so");
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Measured against a start without the helper (MOSS_TALLY_START_HELPER=off): the fonts are then
    // read where Qt first asks for them.
    const char* helperSetting = getenv("MOSS_TALLY_START_HELPER");
    const bool withHelper = !helperSetting || strcmp(helperSetting, "off") != 0;
    // Qt loads fontconfig; the program does not link it. It is loaded here, before the helper starts:
    // a load takes the loader's lock, which the client's library then holds for its whole load, while
    // the helper reads fontconfig's configuration. Loaded apart from the program's own libraries, it
    // adds nothing to the lookups of the client's.
    if (withHelper) {
        if (void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL))
            fontconfigInit = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"));
        helperStarted = pthread_create(&helperThread, nullptr, helperWork, nullptr) == 0;
        helperRun(readFontconfig);
    }
    const MossTallyHelper helper{helperRun, helperAwait};

#if MOSS_START_LAUNCHER
    char path[PATH_MAX];
    clientLibraryPath(path, sizeof path);
    void* client = dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    const auto clientMain =
        client ? reinterpret_cast<MossTallyMainFunction>(dlsym(client, kMossTallyMainName)) : nullptr;
    int code = 1;
    if (clientMain) {
        code = clientMain(argc, argv, withHelper ? &helper : nullptr);
    } else {
        const char* error = dlerror();
        fprintf(stderr, "moss_tally: %s\n", error ? error : "libmoss_ui has no mossTallyMain");
    }
#else
    // Linked with the client (MOSS_START_LAUNCHER off): the libraries are loaded before main().
    const int code = mossTallyMain(argc, argv, withHelper ? &helper : nullptr);
#endif
    helperAwait();
    return code;
}
