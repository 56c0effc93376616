#!/usr/bin/env bash
# Runs the main job on a bundled example and says where the output went.
set -euo pipefail
bin=$(realpath "$1")
"$bin" /options || true
