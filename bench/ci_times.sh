#!/usr/bin/env bash
# Times a clean `.ci/run` as CI runs it: a fresh clone of this repository's HEAD on two cores, first
# with an empty build cache (cold), then in another fresh clone at the same path with the cache the
# first left (warm). Prints the total, the build's wall time (from Ninja's log), the test stage
# (CTest's own total), the CPU and the cache's hits for each, and the total beside its target (cold
# at most 12 minutes, warm at most 5) with PASS or FAIL; exits 1 when one is missed or a run fails.
# Run by hand, with nothing else on the two cores:
#
#   bench/ci_times.sh [work folder (default /tmp/ci_times)] [cores (default 0,1)]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ci_times}
cores=${2:-0,1}
rm -rf "$work"
mkdir -p "$work"
export CCACHE_DIR="$work/cache"

missed=0

run() {
  local label=$1 target_minutes=$2
  rm -rf "$work/repo"
  git clone -q "$repo" "$work/repo"
  ccache -z > /dev/null
  local start end rc=0
  start=$(date +%s)
  (cd "$work/repo" && taskset -c "$cores" /usr/bin/time -v -o "$work/$label.time" .ci/run) > "$work/$label.log" 2>&1 || rc=$?
  end=$(date +%s)
  local ninja
  ninja=$(awk -F'\t' '!/^#/ && $2 > m { m = $2 } END { printf "%.0f", m / 1000 }' "$work/repo/build/.ninja_log")
  printf '%s: exit %s, %s s in all, build %s s, %s, user %s s, sys %s s, %s\n' "$label" "$rc" \
    "$((end - start))" "$ninja" \
    "$(grep -o 'Total Test time (real) = [0-9.]* sec' "$work/$label.log" | sed 's/Total Test time (real) = /tests /')" \
    "$(awk -F': ' '/User time/ { print $2 }' "$work/$label.time")" \
    "$(awk -F': ' '/System time/ { print $2 }' "$work/$label.time")" \
    "$(ccache -s | awk '/Hits:/ { print "cache hits " $2 " of " $4; exit }')"
  local verdict=PASS
  if [ "$rc" -ne 0 ] || [ "$((end - start))" -gt "$((target_minutes * 60))" ]; then
    verdict=FAIL
    missed=$((missed + 1))
  fi
  printf '%-64s %9d s   (target <= %d s, exit 0) %s\n' "$label run in all" "$((end - start))" \
    "$((target_minutes * 60))" "$verdict"
}

run cold 12
run warm 5
echo "targets: $((2 - missed)) met, $missed missed"
[ "$missed" -eq 0 ]
