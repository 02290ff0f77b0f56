#!/usr/bin/env bash
# Builds everything and runs every test: the main tree, its clang build with the lock
# annotations checked, the ThreadSanitizer tree of the catalogue, import, HTTP server and
# device-link concurrency tests, the AddressSanitizer+UndefinedBehaviorSanitizer tree of the
# peer-owner, RPC end-to-end and gallery tests and, where fuzz targets exist, a fixed-size fuzz
# run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900

# The main tree under clang with the lock annotations checked (-Wthread-safety as errors).
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DVL_THREAD_SAFETY=ON -DVL_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-clang -j "$jobs"

# Catalogue, import and device-link libraries (with the HTTP server) and their concurrency tests under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DVL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-tsan -j "$jobs"
if [ -n "$(ctest --test-dir build-tsan -N -R Concurrency | grep 'Test *#' || true)" ]; then
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R Concurrency
fi

# The service built with AddressSanitizer and UndefinedBehaviorSanitizer, and only the tests
# that drive the peer lookup and the servers through real sockets: the peer-owner tests, the
# RPC end-to-end runs and the gallery's tests. Any finding aborts the program and fails its
# test; leaks are not checked (the service keeps its servers until the process ends).
cmake -S . -B build-asan -G Ninja -DVL_ASAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j 2 --timeout 900

# Fuzz targets: fixed seed and run count, never a time limit.
if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVL_BUILD_FUZZ=ON \
    -DVL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
  bash fuzz/run.sh build-fuzz
fi
