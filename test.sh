#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it through ctest, GUI tests included (headless).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

build=build-test
# A test build made by another compiler is configured anew: CMake would
# drop its cache on the compiler's change and with it the options below.
if [[ -f $build/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# clang: its undefined-behaviour checks can stop at a trap instead of
# keeping a record per check that every process start and exit pays for
# (see CMakeLists.txt).
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTR_SANITIZE=ON \
  -DTR_TESTS=ON -DTR_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# handle_sigill: a trapped undefined behaviour is reported with its stack.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:handle_sigill=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:intercept_tls_get_addr=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
