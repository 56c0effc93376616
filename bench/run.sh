#!/usr/bin/env bash
# The benchmark in one command (`make bench`, or `make bench BENCH_ARGS=--quick`):
# installs the aligners and the simulator from Debian, builds veralin in
# release mode, then runs bench/bench.py with the arguments given.
# `bench/run.sh --help` lists them.
set -euo pipefail
cd "$(dirname "$0")/.."

for arg in "$@"; do
  if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
    exec /usr/bin/python3 bench/bench.py --help
  fi
done

scripts/install-deps.sh bench
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVERALIN_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target veralin >/dev/null
exec /usr/bin/python3 bench/bench.py --veralin build/release/veralin "$@"
