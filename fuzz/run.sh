#!/usr/bin/env bash
# Runs every fuzz target for a fixed number of inputs from a fixed seed.
# Usage: bash fuzz/run.sh <fuzz build tree>
set -euo pipefail
build=${1:-build-fuzz}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local target=$1 corpus=$2 runs=$3
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$corpus/"* "$work/$target/"
  echo "fuzz: $target, $runs runs"
  # stderr of the target itself is closed: the server's diagnostic lines for
  # broken connections would flood the log; libFuzzer's reports still appear.
  # Inputs are at most 4 KiB, so no single allocation may reach 8 MiB: a frame
  # header alone (up to 16,384,000 bytes declared) must not set memory aside.
  "$build/fuzz/$target" -seed=1 -runs="$runs" -max_len=4096 -rss_limit_mb=1024 \
    -malloc_limit_mb=8 -close_fd_mask=2 -print_final_stats=1 "$work/$target"
}

run fuzz_rpc_frames rpc_frames 600000
run fuzz_http_requests http_requests 300000
run fuzz_upload upload 400000
