#!/usr/bin/env bash
# Installs the Debian packages veralin needs to build and test (sudo only when
# not root).  Pass "bench" to add the benchmark's aligners and simulator.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev
          emboss phylip ncbi-data python3-biopython clang libclang-rt-14-dev
          ghostscript)
# The editor window: the toolkit, and a private X server with pinned fonts,
# input and screenshots for its tests.
packages+=(libvibrant6-dev libncbi6-dev libx11-dev
           xvfb xdotool x11-utils xfonts-base xfonts-100dpi imagemagick)
# The manual page: rendered by groff, read back through man.
packages+=(man-db groff-base)
if [ "${1:-}" = "bench" ]; then
  packages+=(indelible mafft muscle kalign hyperfine time python3)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
