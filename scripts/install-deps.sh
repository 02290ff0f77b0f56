#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and run.
# Quick when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlcipher-dev sqlcipher
  libssl-dev openssl
  nlohmann-json3-dev libpugixml-dev libboost-dev
  libexiv2-dev exiv2 libheif-dev libraw-dev libraw20
  imagemagick ffmpeg
  libvips-tools fonts-dejavu-core  # bench: vipsthumbnail, the thumbnailers' bound; tests and bench: the photos' text
  python3 python3-thrift python3-six thrift-compiler  # python3-thrift imports six but does not depend on it
  clang libclang-rt-14-dev llvm  # llvm: llvm-symbolizer, for symbols in fuzz and sanitizer reports
  iproute2 util-linux mount e2fsprogs coreutils
  stress-ng  # scripts/load-runs.sh: the tests again and again beside busy cores
  libcli11-dev libqrencode-dev  # vlctl: arguments and the pairing QR code
  help2man less  # vlctl: its man page made from --help; the default pager
  zbar-tools librsvg2-bin tmux systemd strace  # tests: QR decoding (rsvg-convert lets zbarimg read SVG), a real terminal, unit checks (systemd-analyze), the service's system calls against the unit's filter
  chromium chromium-driver python3-selenium  # tests: the web gallery and the phone page in a headless browser
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
