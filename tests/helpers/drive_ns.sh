#!/bin/sh
# Runs drive_probe in a private mount namespace (start it with
# `unshare -m --propagation private`) whose drives are known: a tmpfs at
# /mnt, a bind mount of "/" at /mnt/rootbind and a small loop-mounted ext4 at
# /mnt/loop. Block-device and network mounts other than "/" are detached
# first (in this namespace only), so that no real disk outranks the test's.
# Prints the probe's output, then "file" and the settings file.
# Exit 77: this machine cannot make the mounts (no loop devices, no rights).
set -u
probe=$1
ws=/mnt
[ -d "$ws" ] || exit 77
mount -t tmpfs -o size=1g vltest-mem "$ws" 2>/dev/null || exit 77
cp "$probe" "$ws/probe" || exit 1

awk '{
  for (i = 7; i <= NF; i++) if ($i == "-") break
  mp = $5
  if (mp == "/" || mp ~ /^\/(proc|sys|dev|usr|lib|lib64|bin|sbin|etc)(\/|$)/ || mp ~ /^\/mnt(\/|$)/) next
  if ($(i + 2) ~ /^\/dev\// || $(i + 1) ~ /^(nfs|nfs4|cifs|smb3|smbfs|ceph|glusterfs|9p)$/) print mp
}' /proc/self/mountinfo | sort -r | while read -r mp; do umount -l "$mp" 2>/dev/null; done

mkdir "$ws/rootbind" "$ws/loop" "$ws/conf" || exit 1
mount --bind / "$ws/rootbind" || exit 77
truncate -s 16M "$ws/disk.img" || exit 1
mkfs.ext4 -q -F "$ws/disk.img" >/dev/null 2>&1 || exit 77
mount -o loop "$ws/disk.img" "$ws/loop" 2>/dev/null || exit 77
printf '[Main]\nThumbRootPath =\nUploadPath =\n' > "$ws/conf/config.cfg"
"$ws/probe" "$ws/conf/config.cfg" || exit 1
echo file
cat "$ws/conf/config.cfg"
