/*
 * Runs the registered resets at both ends, while home_ exists.
 */
#include "support/test_environment.h"

#include "base/test_reset.h"

TestEnvironment::TestEnvironment() {
    test_reset::runAll();
}

TestEnvironment::~TestEnvironment() {
    test_reset::runAll();
}
