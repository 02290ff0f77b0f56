#!/bin/sh
# Runs settings_probe on a settings file in a full tiny tmpfs, inside a
# private mount namespace (start it with `unshare -m --propagation private`).
# Prints the probe's output, then "file" and the settings file.
# Exit 77: this machine cannot make the mount.
set -u
probe=$1
ws=/mnt
[ -d "$ws" ] || exit 77
mount -t tmpfs -o size=64k vltest-full "$ws" 2>/dev/null || exit 77
printf '[Main]\nThumbRootPath = /old\nUploadPath = /up\n' > "$ws/config.cfg" || exit 1
# Fill every free block.
dd if=/dev/zero of="$ws/filler" bs=4k 2>/dev/null
"$probe" "$ws/config.cfg" "/new-$(head -c 6000 /dev/zero | tr '\0' x)" || exit 1
echo file
cat "$ws/config.cfg"
echo "temporary files: $(ls "$ws" | grep -c tmp)"
