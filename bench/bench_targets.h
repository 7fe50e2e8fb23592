#pragma once

// A bench's figures beside their targets: each line ends in PASS or FAIL, and the run's exit code
// is 1 when any target was missed, so a script or a person running the benches sees a miss.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

class BenchTargets {
public:
    // A figure that must stay below `limit`.
    void below(const std::string& what, double value, double limit, const char* unit = "ms") {
        line(what, value, unit, "<", limit, value < limit);
    }
    // A figure that must reach `limit`.
    void atLeast(const std::string& what, double value, double limit, const char* unit = "") {
        line(what, value, unit, ">=", limit, value >= limit);
    }
    // A condition with no figure (the files are whole, the list reached its end).
    void holds(const std::string& what, bool met) {
        std::printf("%-64s %s\n", what.c_str(), met ? "PASS" : "FAIL");
        count(met);
    }

    // Prints the tally and gives the process's exit code.
    int finish() const {
        std::printf("targets: %d met, %d missed\n", met_, missed_);
        std::fflush(stdout);
        return missed_ ? 1 : 0;
    }

private:
    void line(const std::string& what, double value, const char* unit, const char* relation, double limit,
              bool met) {
        std::printf("%-64s %9.2f %-3s (target %s %g %s) %s\n", what.c_str(), value, unit, relation, limit,
                    unit, met ? "PASS" : "FAIL");
        count(met);
    }
    void count(bool met) {
        ++(met ? met_ : missed_);
        std::fflush(stdout);
    }

    int met_ = 0;
    int missed_ = 0;
};

// The value at fraction `p` (0 to 1) of the sorted `values`; `values` must not be empty.
inline double benchPercentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}
