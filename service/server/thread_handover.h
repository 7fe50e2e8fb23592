#pragma once

// A hand-over of work from one thread to another through a library built without ThreadSanitizer,
// which the sanitizer cannot see for itself: Qt's thread pool queues its tasks and wakes its
// threads on futexes it does not intercept, so what a task reads of the thread that queued it
// looks unordered to it. The two calls name the order the library keeps: everything before
// handOver(token) on one thread happens before everything after takeOver(token) on another. In a
// build without the sanitizer they are nothing.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MOSS_THREAD_SANITIZER 1
#endif
#endif

#ifdef MOSS_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>

inline void handOver(void* token) {
    __tsan_release(token);
}
inline void takeOver(void* token) {
    __tsan_acquire(token);
}
#else
inline void handOver(void*) {}
inline void takeOver(void*) {}
#endif
