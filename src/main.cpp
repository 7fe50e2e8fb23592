// The client, moss_tally. The program holds none of the client: it starts a helper thread, loads the
// client's library (libmoss_ui, and with it the client's other libraries and Qt) meanwhile and hands
// over to mossTallyMain (ui/shell/client_main.h). The helper first reads fontconfig's configuration
// (some fifty XML files and the font caches, which Qt reads on the first font it is asked for): a
// start so spends the loading of some ninety libraries and that reading side by side instead of
// one after the other.

#include "ui/shell/client_main.h"

#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The helper thread: the work handed to it, done in turn, until it is waited for; then it ends, so
// that whatever of Qt's it used goes while the application still stands.
class Helper {
public:
    Helper() : thread_([this] { work(); }) {}
    ~Helper() { await(); }

    void run(void (*job)()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!ending_) {
                jobs_.push_back(job);
                changed_.notify_all();
                return;
            }
        }
        // Handed after the end: done here.
        job();
    }

    void await() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        const std::lock_guard<std::mutex> joining(joinMutex_);
        if (thread_.joinable()) thread_.join();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            void (*job)() = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::mutex joinMutex_;
    std::condition_variable changed_;
    std::deque<void (*)()> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

Helper* theHelper = nullptr;
int (*fontconfigInit)() = nullptr;

// Fontconfig's reading of its configuration and caches, once per process (Qt's own call returns at
// once afterwards).
void readFontconfig() {
    if (fontconfigInit) fontconfigInit();
}

// libmoss_ui in lib/ beside the program's folder (bin/), by its full path.
std::string clientLibraryPath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "libmoss_ui.so";
    std::string path(self, size_t(length));
    path.erase(path.find_last_of('/') + 1);
    return path + "../lib/libmoss_ui.so";
}

}  // namespace

int main(int argc, char** argv) {
    // Qt loads fontconfig; the program does not link it. It is loaded here, before the helper starts:
    // a load takes the loader's lock, which the client's library then holds for its whole load, while
    // the helper reads fontconfig's configuration.
    if (void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_GLOBAL))
        fontconfigInit = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"));
    Helper helper;
    theHelper = &helper;
    helper.run(readFontconfig);

    void* client = dlopen(clientLibraryPath().c_str(), RTLD_LAZY | RTLD_GLOBAL);
    const auto clientMain =
        client ? reinterpret_cast<MossTallyMainFunction>(dlsym(client, kMossTallyMainName)) : nullptr;
    if (!clientMain) {
        const char* error = dlerror();
        std::fprintf(stderr, "moss_tally: %s\n", error ? error : "libmoss_ui has no mossTallyMain");
        return 1;
    }
    const MossTallyHelper handed{[](void (*job)()) { theHelper->run(job); }, [] { theHelper->await(); }};
    return clientMain(argc, argv, &handed);
}
