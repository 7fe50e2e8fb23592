// Room on the stack for route handlers.
//
// CivetWeb as Debian builds it gives each of its threads a stack of 100 KB: the size is fixed when
// the library is compiled and passed to pthread_attr_setstacksize, with no option to change it. A
// route handler in a Debug build uses most of that, and one in a sanitizer build more than all of
// it. This definition stands in for the C library's one in the whole process (this library comes
// before the C library in the lookup order): a call made from inside CivetWeb's library that asks
// for less than HttpServer::kWorkerStackBytes gets that much; every other call passes through
// unchanged. It costs nothing per request, only a look at the caller when a thread is made.

#include "service/server/http_server.h"

#include <civetweb.h>
#include <dlfcn.h>
#include <pthread.h>
#include <cerrno>

namespace {

using WorkerStacksSetSize = int (*)(pthread_attr_t*, size_t);

// The start of CivetWeb's library in memory, found through one of its functions.
const void* workerStacksCivetWebBase() {
    static const void* const base = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void*>(&mg_start2), &info) != 0 ? info.dli_fbase : nullptr;
    }();
    return base;
}

bool workerStacksFromCivetWeb(const void* returnAddress) {
    Dl_info info{};
    return workerStacksCivetWebBase() && dladdr(returnAddress, &info) != 0 &&
           info.dli_fbase == workerStacksCivetWebBase();
}

}  // namespace

// Exported whatever the library's default visibility: the lookup must find it.
extern "C" __attribute__((visibility("default"))) int pthread_attr_setstacksize(pthread_attr_t* attr,
                                                                                size_t size) noexcept {
    static const auto next =
        reinterpret_cast<WorkerStacksSetSize>(dlsym(RTLD_NEXT, "pthread_attr_setstacksize"));
    if (!next) return ENOSYS;
    if (size < HttpServer::kWorkerStackBytes && workerStacksFromCivetWeb(__builtin_return_address(0)))
        size = HttpServer::kWorkerStackBytes;
    return next(attr, size);
}
