#!/usr/bin/env bash
# Runs the main job on a bundled example: a complete alignment of a small
# protein family, in a fresh folder, and says where the output files are.
set -euo pipefail
bin=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out"
cp "$root/examples/ferredoxins.fa" "$out/"
cd "$out"
"$bin" ferredoxins.fa /align /batch
echo
echo "Alignment:  $out/ferredoxins.aln"
echo "Guide tree: $out/ferredoxins.dnd"
