#!/usr/bin/env bash
# Builds every libFuzzer target with clang++ and runs them one after another,
# sharing the given number of seconds (default 600) between them.  A target
# name or several may follow the seconds to run only those.  Crash inputs
# land in build/fuzz/artifacts/<target>/; copy each into the owning module's
# saved inputs so its replay test keeps it fixed:
#   sequence_files  tests/sequences/data/fuzz/
#   guide_tree      tests/trees/data/fuzz/guide_tree/
#   matrix_files    tests/scoring/data/fuzz/matrix_files/
#   penalty_files   tests/scoring/data/fuzz/penalty_files/
#   command_line    tests/frontend/data/fuzz/command_line/
#   color_files     tests/quality/data/fuzz/color_files/
set -euo pipefail
seconds=${1:-600}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-1}
all=(sequence_files guide_tree matrix_files penalty_files command_line color_files)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVERALIN_FUZZ=ON -DVERALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target "${targets[@]/#/fuzz_}"

share=$(( seconds / ${#targets[@]} ))
[ "$share" -lt 1 ] && share=1
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
status=0
for target in "${targets[@]}"; do
    # The sequence fuzzer keeps its corpus where it always has.
    if [ "$target" = sequence_files ]; then
        corpus="$build/corpus"
        artifacts="$build/artifacts/"
        seeds=("$root/tests/sequences/data/fuzz")
        [ -d "$root/fuzz/seeds" ] && seeds+=("$root/fuzz/seeds")
    else
        corpus="$build/corpus-$target"
        artifacts="$build/artifacts/$target/"
        seeds=("$root/fuzz/corpus/$target")
        for saved in "$root"/tests/*/data/fuzz/"$target"; do
            [ -d "$saved" ] && seeds+=("$saved")
        done
    fi
    mkdir -p "$corpus" "$artifacts"
    echo "fuzzing $target for ${share}s (corpus $corpus)"
    start=$(date +%s)
    result=0
    "$build/fuzz/fuzz_$target" -max_total_time="$share" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
        "${parallel[@]}" -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$corpus" "${seeds[@]}" || result=$?
    echo "$target ran $(( $(date +%s) - start ))s, exit status $result"
    [ "$result" -ne 0 ] && status=$result
done
exit $status
