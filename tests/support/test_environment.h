#pragma once

#include "support/fakes.h"

// The state of a fresh process for one test: every registered reset of process-wide state
// (MOSS_TEST_RESET) runs before and after it, and it gets a home of its own (documents, temporary
// files, downloads). Make one in init() and drop it in cleanup().
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const TestHome& home() const { return home_; }

private:
    TestHome home_;
};
