#!/usr/bin/env bash
# Builds the service, stages its folder and runs it in the foreground.
#
#   scripts/run.sh [--netns] [--shell] [ARGS...]
#
# --shell runs the service in the background instead (its console output in
# stage/logs/console.log), waits until it says it is ready, and opens a shell
# beside it with vlctl on its PATH (scripts/stage-shell.sh); leaving the shell
# stops the service.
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
wantNetns=0
shell=0
while [ $# -gt 0 ]; do
  case "$1" in
    --netns) wantNetns=1; shift ;;
    --shell) shell=1; shift ;;
    *) break ;;
  esac
done
wrap=()
if [ "$wantNetns" = 1 ] || [ -x "$netns" ]; then
  [ -x "$netns" ] || { echo "run.sh: $netns not found" >&2; exit 1; }
  wrap=("$netns" --addr 10.77.0.1/24 --)
fi
bash scripts/install-deps.sh
# The build tree: ./build, or $VL_BUILD; configured here the first time (later
# builds reconfigure themselves when the CMake files change).
build=${VL_BUILD:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target VLService vlctl exiv catalogue-create

stage=${VL_STAGE:-$root/stage}
umask 077
mkdir -p "$stage/conf" "$stage/bin" "$stage/dat"
cp -f "$build/src/VLService" "$stage/VLService.new" && mv -f "$stage/VLService.new" "$stage/VLService"
cp -f "$build/client/vlctl" "$stage/vlctl.new" && mv -f "$stage/vlctl.new" "$stage/vlctl"
if [ -f "$build/libexiv/libexiv.so" ]; then cp -f "$build/libexiv/libexiv.so" "$stage/libexiv.so"; fi
[ -e "$stage/conf/logs.xml" ] || cp conf/logs.xml "$stage/conf/logs.xml"
[ -e "$stage/conf/config.cfg" ] || cp conf/config.cfg "$stage/conf/config.cfg"
ln -sfn /usr/bin/convert "$stage/bin/convert.exe"
ln -sfn /usr/bin/ffmpeg "$stage/bin/ffmpeg.exe"
ln -sfn /usr/bin/ffprobe "$stage/bin/ffprobe.exe"
if [ ! -e "$stage/dat/file.dat" ] && [ -x "$build/tools/catalogue-create" ]; then
  "$build/tools/catalogue-create" "$stage/dat/file.dat"
fi
cd "$stage"
if [ "$shell" = 1 ]; then
  exec "${wrap[@]+"${wrap[@]}"}" bash "$root/scripts/stage-shell.sh" "$stage" "$@"
fi
exec "${wrap[@]+"${wrap[@]}"}" "$stage/VLService" "$@"
