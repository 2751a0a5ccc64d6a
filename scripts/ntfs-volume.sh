#!/bin/sh
# A fresh NTFS volume for the NTFS volume tier: a small image made with
# mkntfs and mounted with ntfs-3g (FUSE), given a drive letter in the Wine
# prefix.
#
#   ntfs-volume.sh mount FOLDER LETTER   image FOLDER/volume.img at FOLDER/mnt
#   ntfs-volume.sh remount FOLDER        unmount and mount again: what is read
#                                        afterwards comes from the volume
#   ntfs-volume.sh unmount FOLDER        unmount, drop the letter and the image
#
# mount prints "mounted" and ends with 0, or prints why the volume cannot be
# had here and ends with 2. Safe to run when nothing is mounted.
set -u
command=${1:-}
folder=${2:-}
[ -n "$command" ] && [ -n "$folder" ] || { echo "usage: $0 mount|remount|unmount FOLDER [LETTER]"; exit 1; }
image="$folder/volume.img"
mnt="$folder/mnt"
letterFile="$folder/letter"
prefix=${WINEPREFIX:-}

mounted() { mountpoint -q "$mnt" 2>/dev/null; }

# A busy volume (a process still inside it) is tried again for a while:
# unmounting lazily would leave the image in use under a second mount.
release() {
  mounted || return 0
  i=0
  while [ $i -lt 50 ]; do
    umount "$mnt" 2>/dev/null || fusermount -u "$mnt" 2>/dev/null
    mounted || return 0
    sleep 0.2
    i=$((i + 1))
  done
  echo "the volume at $mnt stays busy"
  return 1
}

attach() {
  ntfs-3g -o permissions "$image" "$mnt" 2>&1 || { echo "ntfs-3g could not mount $image"; return 1; }
}

why_not() {
  [ "$(id -u)" -eq 0 ] || { echo "mounting a FUSE volume needs root"; return; }
  [ -c /dev/fuse ] || { echo "no /dev/fuse on this machine"; return; }
  for tool in ntfs-3g mkntfs setfattr getfattr; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (scripts/install-deps.sh adds ntfs-3g and attr)"; return; }
  done
  [ -n "$prefix" ] || { echo "no WINEPREFIX to give the volume a drive letter in"; return; }
}

case "$command" in
mount)
  letter=${3:-}
  reason=$(why_not)
  if [ -n "$reason" ]; then echo "$reason"; exit 2; fi
  release || exit 2
  mkdir -p "$mnt"
  rm -f "$image"
  truncate -s 64M "$image" && mkntfs -F -Q -q "$image" >/dev/null 2>&1 || { echo "mkntfs could not make $image"; exit 2; }
  out=$(attach) || { echo "$out"; exit 2; }
  # Absolute targets name a drive: ntfs-3g resolves "\??\X:\..." through
  # .NTFS-3G/X: at the volume's root. The volume's own letter leads back to
  # it, Z: to Wine's view of /.
  mkdir "$mnt/.NTFS-3G"
  ln -s "$(cd "$mnt" && pwd -P)" "$mnt/.NTFS-3G/$(echo "$letter" | tr a-z A-Z):"
  ln -s / "$mnt/.NTFS-3G/Z:"
  ln -sfn "$(cd "$mnt" && pwd -P)" "$prefix/dosdevices/$(echo "$letter" | tr A-Z a-z):"
  echo "$letter" >"$letterFile"
  echo mounted
  ;;
remount)
  release || exit 1
  out=$(attach) || { echo "$out"; exit 1; }
  ;;
unmount)
  release
  if [ -f "$letterFile" ] && [ -n "$prefix" ]; then
    rm -f "$prefix/dosdevices/$(tr A-Z a-z <"$letterFile"):"
  fi
  rm -f "$image" "$letterFile"
  rmdir "$mnt" 2>/dev/null
  exit 0
  ;;
*)
  echo "unknown command $command"
  exit 1
  ;;
esac
