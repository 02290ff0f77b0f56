#!/usr/bin/env bash
# Runs a command in a fresh minimal Debian root, to show that a new machine needs nothing
# beyond what scripts/install-deps.sh installs. By hand, as root; not part of CI.
#
#   scripts/fresh-check.sh [--rebuild] [--keep] [--] [CMD [ARGS...]]
#
# The base root (debootstrap --variant=minbase with git and ca-certificates added) is made
# once and kept in $VL_FRESH_CACHE (default /var/cache/vlservice-fresh/<suite>); --rebuild
# makes it anew. Its package sources are this machine's Debian entries for the suite
# (VL_FRESH_SUITE, default bookworm) and its updates and security suites, read from
# /etc/apt/sources.list and /etc/apt/sources.list.d/; debootstrap uses the first one that
# serves the suite itself, or VL_FRESH_MIRROR. This machine's apt settings
# (/etc/apt/apt.conf.d/) are copied too.
#
# Each run copies the base to a new work root in the cache, bind-mounts it onto itself (so "/"
# is a mount point inside, as unshare --propagation needs), clones this repository at its
# current commit (uncommitted changes are left out) and copies ../shared into it at the same
# paths as here, mounts proc, sys, dev and a /run, and runs CMD there in a chroot from the
# clone's top folder (default: scripts/test.sh, the README's test command). Everything runs in
# a private mount namespace: no mount is seen outside it, and none outlives the run. The work
# root is removed after a successful run and kept for inspection after a failed one, or with
# --keep (the next run removes it). One run at a time per cache.
# Exit status: that of CMD; 1 when the root cannot be made.
set -euo pipefail

die() { echo "fresh-check: $*" >&2; exit 1; }

rebuild=0
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rebuild) rebuild=1; shift ;;
    --keep) keep=1; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
cmd=("$@")
[ ${#cmd[@]} -gt 0 ] || cmd=(scripts/test.sh)

[ "$(id -u)" = 0 ] || die "run as root (debootstrap, mounts and chroot need it)"
for tool in unshare chroot flock git mount umount; do
  command -v "$tool" >/dev/null || die "$tool not found"
done

suite=${VL_FRESH_SUITE:-bookworm}
cache=${VL_FRESH_CACHE:-/var/cache/vlservice-fresh/$suite}
top=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
shared=$(cd "$top/.." && pwd)/shared

# Mounts made from here on live in this private namespace and vanish with it, even if the
# run is killed; the trap below still takes them down in order before anything is removed.
if [ "${VL_FRESH_IN_NS:-}" != 1 ]; then
  export VL_FRESH_IN_NS=1
  args=()
  [ "$rebuild" = 1 ] && args+=(--rebuild)
  [ "$keep" = 1 ] && args+=(--keep)
  exec unshare --mount --propagation private -- bash "$(readlink -f "$0")" "${args[@]}" -- "${cmd[@]}"
fi
unset VL_FRESH_IN_NS

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
exec 9>"$cache/lock"
flock -n 9 || die "another fresh-check, or a command left running by one, is using $cache"

base=$cache/base
work=$cache/work

# Mount points at or below $1, deepest first (mountinfo escapes blanks as \040).
mounts_below() {
  awk -v p="$1" '{ m = $5; gsub(/\\040/, " ", m); if (m == p || index(m, p "/") == 1) print m }' \
    /proc/self/mountinfo | sort -r
}

unmount_below() {
  local m
  while read -r m; do
    [ -n "$m" ] || continue
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done < <(mounts_below "$1")
}

# Removes a root this script made, but never while anything is still mounted below it.
remove_root() {
  [ -e "$1" ] || return 0
  unmount_below "$1"
  if [ -n "$(mounts_below "$1")" ]; then
    echo "fresh-check: still mounted below $1, left in place:" >&2
    mounts_below "$1" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}

# Prints "URI SUITE COMPONENTS..." for each enabled binary source of this machine.
host_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      line = $i " " $(i + 1)
      for (j = i + 2; j <= NF && $j !~ /^#/; j++) line = line " " $j
      print line
    }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush(   n, m, i, j, U, S) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          n = split(uris, U, " "); m = split(suites, S, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print U[i], S[j], comps
        }
        types = uris = suites = comps = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { next }
      {
        k = tolower(substr($0, 1, index($0, ":") - 1)); v = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", v)
        if (k == "types") types = v; else if (k == "uris") uris = v
        else if (k == "suites") suites = v; else if (k == "components") comps = v
        else if (k == "enabled") enabled = tolower(v)
      }
      END { flush() }' "$f"
  done
}

make_base() {
  command -v debootstrap >/dev/null || {
    echo "fresh-check: installing debootstrap" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap ||
      { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap; }
  }
  local sources mirror new=$cache/base.new
  sources=$(host_sources | awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' | awk '!seen[$0]++')
  mirror=${VL_FRESH_MIRROR:-$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$sources")}
  [ -n "$mirror" ] || die "no source for $suite in this machine's apt sources; set VL_FRESH_MIRROR"
  remove_root "$new" || die "cannot remove $new"
  echo "fresh-check: making a $suite minbase root in $base" >&2
  if ! debootstrap --variant=minbase --include=git,ca-certificates "$suite" "$new" "$mirror" >&2; then
    [ -f "$new/debootstrap/debootstrap.log" ] && tail -n 30 "$new/debootstrap/debootstrap.log" >&2
    die "debootstrap failed (the partial root is in $new)"
  fi
  rm -f "$new/etc/apt/sources.list"
  if [ -n "$sources" ]; then
    awk '{ c = ""; for (i = 3; i <= NF; i++) c = c " " $i; if (c == "") c = " main"; print "deb " $1 " " $2 c }' \
      <<<"$sources" >"$new/etc/apt/sources.list"
  else
    echo "deb $mirror $suite main" >"$new/etc/apt/sources.list"
  fi
  [ -f /etc/apt/apt.conf ] && cp /etc/apt/apt.conf "$new/etc/apt/apt.conf"
  cp -n /etc/apt/apt.conf.d/* "$new/etc/apt/apt.conf.d/" 2>/dev/null || true
  rm -rf "$new/var/lib/apt/lists/"* "$new/var/cache/apt/archives/"*.deb
  touch "$new/.fresh-check-base"
  remove_root "$base" || die "cannot remove the old $base"
  mv "$new" "$base"
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  unmount_below "$work"
  if [ "$keep" = 1 ] || [ "$rc" != 0 ]; then
    [ -d "$work" ] && echo "fresh-check: the work root is kept in $work" >&2
  else
    remove_root "$work" || true
  fi
  exit "$rc"
}

start=$(date +%s)
if [ "$rebuild" = 1 ] || [ ! -f "$base/.fresh-check-base" ]; then
  make_base
  echo "fresh-check: base root made in $(( $(date +%s) - start )) s" >&2
fi

remove_root "$work" || die "cannot remove the previous $work"
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
cp -a --reflink=auto "$base" "$work"
rm -f "$work/.fresh-check-base"

# Name resolution as on this machine, for apt inside.
for f in resolv.conf hosts; do
  rm -f "$work/etc/$f"
  cp -L "/etc/$f" "$work/etc/$f"
done

commit=$(git -C "$top" rev-parse HEAD)
[ -z "$(git -C "$top" status --porcelain)" ] ||
  echo "fresh-check: uncommitted changes in $top are not part of this check" >&2
mkdir -p "$work$(dirname "$top")"
git clone -q --no-checkout "$top" "$work$top"
git -C "$work$top" fetch -q "$top" HEAD
git -C "$work$top" -c advice.detachedHead=false checkout -q --detach FETCH_HEAD
[ "$(git -C "$work$top" rev-parse HEAD)" = "$commit" ] || die "the clone is not at $commit"
if [ -d "$shared" ]; then
  mkdir -p "$work$(dirname "$shared")"
  cp -a "$shared" "$work$shared"
else
  echo "fresh-check: no $shared beside the repository" >&2
fi

mount --bind "$work" "$work"
mount -t proc proc "$work/proc"
mount --rbind /sys "$work/sys"
mount --rbind /dev "$work/dev"
mount -t tmpfs -o mode=755 tmpfs "$work/run"
mkdir -p "$work/run/lock"

echo "fresh-check: running ${cmd[*]} in $top at $commit (root $work)" >&2
set +e
chroot "$work" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c 'cd "$1" && shift && exec "$@"' fresh-check "$top" "${cmd[@]}"
rc=$?
set -e
echo "fresh-check: ${cmd[*]} exited $rc after $(( $(date +%s) - start )) s" >&2
exit "$rc"
