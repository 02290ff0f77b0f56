#!/bin/bash
# cmake --install into a DESTDIR: the service's folder as the staging lays it
# out, vlctl with its completions and man page under the prefix; a second
# install keeps the settings, the key and the catalogue.
# $1: the build tree, $2: the service folder, $3: the prefix.
set -u
build=$1 service=$2 prefix=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail=0
DESTDIR=$dest cmake --install "$build" >"$dest.log" 2>&1 || { cat "$dest.log"; rm -f "$dest.log"; exit 1; }
rm -f "$dest.log"
s=$dest$service p=$dest$prefix
for f in "$s/VLService" "$s/vlctl" "$p/bin/vlctl"; do [[ -x $f ]] || { echo "not an executable: $f"; fail=1; }; done
for f in "$s/libexiv.so" "$s/conf/logs.xml" "$s/conf/config.cfg" "$s/conf/catalogue.key" "$s/dat/file.dat" \
         "$p/share/bash-completion/completions/vlctl" "$p/share/zsh/site-functions/_vlctl"; do
  [[ -s $f ]] || { echo "missing: $f"; fail=1; }
done
if [[ -f $build/client/vlctl.1 ]]; then [[ -s $p/share/man/man1/vlctl.1 ]] || { echo "no man page"; fail=1; }; fi
[[ $(readlink "$s/bin/convert.exe") == /usr/bin/convert ]] || { echo "bin/convert.exe"; fail=1; }
[[ $(readlink "$s/bin/ffmpeg.exe") == /usr/bin/ffmpeg ]] || { echo "bin/ffmpeg.exe"; fail=1; }
[[ $(readlink "$s/bin/ffprobe.exe") == /usr/bin/ffprobe ]] || { echo "bin/ffprobe.exe"; fail=1; }
for f in "$s/conf" "$s/dat" "$s/conf/catalogue.key" "$s/dat/file.dat"; do
  [[ $(stat -c %a "$f") == 700 || $(stat -c %a "$f") == 600 ]] || { echo "not private: $f $(stat -c %a "$f")"; fail=1; }
done
"$p/bin/vlctl" --version | grep -q '^vlctl ' || { echo "the installed vlctl does not run"; fail=1; }
(source "$p/share/bash-completion/completions/vlctl" && complete -p vlctl >/dev/null) || { echo "completion"; fail=1; }

# Again, over what the user changed: nothing of theirs is replaced.
echo "# mine" >>"$s/conf/config.cfg"
key=$(sha256sum <"$s/conf/catalogue.key") cat=$(sha256sum <"$s/dat/file.dat")
DESTDIR=$dest cmake --install "$build" >/dev/null 2>&1 || { echo "second install failed"; fail=1; }
tail -n 1 "$s/conf/config.cfg" | grep -q '^# mine$' || { echo "config.cfg replaced"; fail=1; }
[[ $(sha256sum <"$s/conf/catalogue.key") == "$key" ]] || { echo "key replaced"; fail=1; }
[[ $(sha256sum <"$s/dat/file.dat") == "$cat" ]] || { echo "catalogue replaced"; fail=1; }
exit $fail
