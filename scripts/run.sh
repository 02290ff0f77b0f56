#!/usr/bin/env bash
# Builds the service, stages its folder and runs it in the foreground.
#
#   scripts/run.sh [--netns] [ARGS...]
#
# The staged folder (default ./stage, or $VL_STAGE) holds a copy of the executable
# and of the client vlctl, conf/logs.xml, conf/config.cfg, bin/convert.exe, bin/ffmpeg.exe and bin/ffprobe.exe (links to the
# system tools), the metadata library and, when none exists yet, a new catalogue
# dat/file.dat with a key of its own in conf/catalogue.key. Existing settings,
# key and catalogue are kept. What the staging creates is for the user alone
# (umask 077), as what the service creates is. Where
# ../shared/tools/netns-run exists (the development machines, where no traffic
# may leave the machine) the service always runs inside that private network
# namespace; --netns asks for it explicitly and fails without the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
netns="$root/../shared/tools/netns-run"
wrap=()
if [ "${1:-}" = "--netns" ] || [ -x "$netns" ]; then
  [ "${1:-}" = "--netns" ] && shift
  [ -x "$netns" ] || { echo "run.sh: $netns not found" >&2; exit 1; }
  wrap=("$netns" --addr 10.77.0.1/24 --)
fi
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target VLService vlctl exiv catalogue-create

stage=${VL_STAGE:-$root/stage}
umask 077
mkdir -p "$stage/conf" "$stage/bin" "$stage/dat"
cp -f build/src/VLService "$stage/VLService.new" && mv -f "$stage/VLService.new" "$stage/VLService"
cp -f build/client/vlctl "$stage/vlctl.new" && mv -f "$stage/vlctl.new" "$stage/vlctl"
if [ -f build/libexiv/libexiv.so ]; then cp -f build/libexiv/libexiv.so "$stage/libexiv.so"; fi
[ -e "$stage/conf/logs.xml" ] || cp conf/logs.xml "$stage/conf/logs.xml"
[ -e "$stage/conf/config.cfg" ] || cp conf/config.cfg "$stage/conf/config.cfg"
ln -sfn /usr/bin/convert "$stage/bin/convert.exe"
ln -sfn /usr/bin/ffmpeg "$stage/bin/ffmpeg.exe"
ln -sfn /usr/bin/ffprobe "$stage/bin/ffprobe.exe"
if [ ! -e "$stage/dat/file.dat" ] && [ -x build/tools/catalogue-create ]; then
  build/tools/catalogue-create "$stage/dat/file.dat"
fi
cd "$stage"
exec "${wrap[@]}" "$stage/VLService" "$@"
