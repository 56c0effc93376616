#!/usr/bin/env bash
# Builds the sequence file fuzzer with clang++ and runs it for the given number
# of seconds (default 600).  Crash inputs land in build/fuzz/artifacts/; copy
# each into tests/sequences/data/fuzz/ so the replay test keeps it fixed.
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-1}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVERALIN_FUZZ=ON -DVERALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target fuzz_sequence_files

corpus="$build/corpus"
mkdir -p "$corpus" "$build/artifacts"
# Seeds: the saved crash inputs and the bundled examples.
seeds=("$root/tests/sequences/data/fuzz")
[ -d "$root/fuzz/seeds" ] && seeds+=("$root/fuzz/seeds")

echo "fuzzing for ${seconds}s (corpus $corpus)"
start=$(date +%s)
status=0
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
"$build/fuzz/fuzz_sequence_files" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
    "${parallel[@]}" -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$corpus" "${seeds[@]}" || status=$?
echo "fuzzer ran $(( $(date +%s) - start ))s, exit status $status"
exit $status
