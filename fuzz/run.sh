#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, ASan and UBSan) in build-fuzz/
# and runs each for SECONDS, starting from its seed corpus. Prints the
# executions of each run; exits non-zero when any target finds something:
# a crash, or any sanitizer report in its log (undefined behaviour halts the
# run; a report the fuzzer survived still counts).
# A finding's input is kept in fuzz/findings/NAME/: once understood and
# fixed, copy it into fuzz/corpus/NAME/ so the test suite replays it.
# Usage: fuzz/run.sh SECONDS
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTR_FUZZ=ON -DTR_TESTS=OFF -DTR_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
export ASAN_OPTIONS=detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
reports='runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer|LeakSanitizer|ERROR: UndefinedBehaviorSanitizer'

found=0
for fuzzer in build-fuzz/bin/*-fuzzer; do
  name=$(basename "$fuzzer" -fuzzer)
  grown=build-fuzz/corpus/$name   # what the run adds stays out of the source tree
  findings=fuzz/findings/$name
  mkdir -p "$grown" "$findings"
  log=build-fuzz/$name.log
  if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
       "$grown" "fuzz/corpus/$name" >"$log" 2>&1 && ! grep -qE "$reports" "$log"; then
    result=ok
  else
    result=FOUND
    found=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  printf '%-22s %8s executions in %ss: %s\n' "$name" "$runs" "$seconds" "$result"
  [[ $result == ok ]] || tail -n 30 "$log"
  rmdir --ignore-fail-on-non-empty "$findings"
done
rmdir --ignore-fail-on-non-empty fuzz/findings 2>/dev/null || true
exit $found
