/*
 * Keeps a list of named reset callbacks and runs them in the order they were added.
 */
#include "base/test_reset.h"

#include <vector>

namespace {

struct Entry {
    const char* name;
    std::function<void()> reset;
};

// Created on first use, so add() also works during static initialisation.
std::vector<Entry>& entries() {
    static std::vector<Entry> all;
    return all;
}

}  // namespace

namespace test_reset {

bool add(const char* name, std::function<void()> reset) {
    entries().push_back({name, std::move(reset)});
    return true;
}

void runAll() {
    for (const Entry& entry : entries()) entry.reset();
}

int count() {
    return int(entries().size());
}

}  // namespace test_reset
