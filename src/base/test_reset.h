#pragma once

#include <functional>

// Process-wide state that a test puts back to that of a fresh process. Every holder of such state
// registers its reset once, where it is defined, when its library loads:
//
//     MOSS_TEST_RESET(HttpService::resetForTesting)
//
// and the tests' TestEnvironment runs them all before and after each test. Production code never
// runs them. Each registration's name is unique in its translation unit (__COUNTER__), which may
// hold several sources (unity builds).
namespace test_reset {

bool add(const char* name, std::function<void()> reset);
// Every registered reset, in the order they were registered.
void runAll();
int count();

}  // namespace test_reset

#define MOSS_TEST_RESET_JOIN2_(a, b) a##b
#define MOSS_TEST_RESET_JOIN_(a, b) MOSS_TEST_RESET_JOIN2_(a, b)
#define MOSS_TEST_RESET(...)                                                                              \
    namespace {                                                                                           \
    [[maybe_unused]] const bool MOSS_TEST_RESET_JOIN_(mossTestReset,                                      \
                                                      __COUNTER__) = ::test_reset::add(#__VA_ARGS__, [] { \
        __VA_ARGS__();                                                                                    \
    });                                                                                                   \
    }
