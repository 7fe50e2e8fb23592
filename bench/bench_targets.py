"""A load run's figures beside their targets, as bench_targets.h prints a program's: each line ends in
PASS or FAIL, and finish() gives the exit code, 1 when any target was missed, so a script or a
person running the benches sees a miss."""

import sys


class BenchTargets:
    def __init__(self):
        self.met = 0
        self.missed = 0

    def below(self, what, value, limit, unit="ms"):
        """A figure that must stay below `limit`."""
        self._line(what, value, unit, "<", limit, value < limit)

    def at_most(self, what, value, limit, unit="ms"):
        """A figure that may reach `limit` but not pass it."""
        self._line(what, value, unit, "<=", limit, value <= limit)

    def at_least(self, what, value, limit, unit=""):
        """A figure that must reach `limit`."""
        self._line(what, value, unit, ">=", limit, value >= limit)

    def holds(self, what, met):
        """A condition with no figure (nothing lost, every reply right)."""
        print("%-64s %s" % (what, "PASS" if met else "FAIL"))
        self._count(met)

    def finish(self):
        """Prints the tally and answers the process's exit code."""
        print("targets: %d met, %d missed" % (self.met, self.missed))
        sys.stdout.flush()
        return 1 if self.missed else 0

    def _line(self, what, value, unit, relation, limit, met):
        print("%-64s %9.2f %-3s (target %s %g %s) %s" % (what, value, unit, relation, limit, unit,
                                                          "PASS" if met else "FAIL"))
        self._count(met)

    def _count(self, met):
        if met:
            self.met += 1
        else:
            self.missed += 1
        sys.stdout.flush()
