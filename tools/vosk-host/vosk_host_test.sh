#!/usr/bin/env bash
# vosk-host from the shell: volumes of the emulated array's disks are
# mounted, typed and listed, folder mount points show on this machine, and
# bad input is refused with a message and a non-zero exit.
set -u
tool=$1
array=$2
export VOSK_ROOT=$(mktemp -d)
trap 'rm -rf "$VOSK_ROOT"' EXIT
failures=0

expect() {  # expect EXIT-CODE TEXT-IN-OUTPUT ARGS...
  local code=$1 text=$2
  shift 2
  local output
  output=$("$tool" "$@" 2>&1)
  local got=$?
  if [ "$got" -ne "$code" ] || [[ "$output" != *"$text"* ]]; then
    echo "FAILED: vosk-host $* -> exit $got, wanted $code and '$text' in:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 0 "the host sees no disks" volumes
"$array" create-array --system-id 0x1122 >/dev/null
"$array" create-vg --array 0x1122 --vg 1 --size-mib 1024 >/dev/null
"$array" create-lun --array 0x1122 --vg 1 >/dev/null
"$array" create-lun --array 0x1122 --vg 1 >/dev/null
"$array" add-foreign-disk --adapter 0 >/dev/null

expect 0 "disk 0  fixed  (not mounted)" volumes
expect 0 "" mount 0 C:
c_volume=$("$tool" volumes | grep -o '^\\\\?\\Volume{[^}]*}\\' | head -1)
c_data=$("$tool" volumes | sed -n 's/^    data: //p' | head -1)
mkdir -p "$c_data/mnt/second"
expect 0 "" mount 1 'c:\mnt\second'
expect 0 "disk 1  fixed  C:\\mnt\\second\\" volumes
[ -L "$c_data/mnt/second" ] || { echo "FAILED: the folder mount point is no link"; failures=$((failures + 1)); }
expect 0 "$c_data/mnt" path 'C:\MNT'
expect 0 "lun-data/0000000000001122-2/x" path 'C:\mnt\second\x'
expect 0 "$c_data/new.txt" path 'C:\new.txt'
expect 1 "leads nowhere (error 3)" path 'C:\no\such\folder'
expect 2 "is not a full Windows path" path 'relative\file'
expect 0 "" set-type C: removable
expect 0 "disk 0  removable  C:\\" volumes
expect 1 "already has the drive letter C:" mount "$c_volume" D:
expect 1 "C: is already in use" mount 2 C:
expect 0 "" unmount 'C:\mnt\second\'
[ -d "$c_data/mnt/second" ] && [ ! -L "$c_data/mnt/second" ] ||
  { echo "FAILED: the folder did not come back"; failures=$((failures + 1)); }
expect 0 "" set-version 5.2.3790
expect 0 "" env 'AppData=C:\Users\op'
expect 0 'AppData=C:\Users\op' env
expect 0 "SystemRoot=C:\\Windows" env
expect 0 "usage: vosk-host mount" mount --help
expect 2 "takes 2 argument(s)" mount 0
expect 2 "unknown command 'format'" format C:
expect 2 "'seven' is not a volume name or a disk number" mount seven D:
expect 2 "the host has no disk 9" mount 9 D:
expect 2 "'floppy' is not fixed, removable, cdrom or remote" set-type 0 floppy
expect 2 "'six' is not a version" set-version six
expect 1 "Q: is not a mount point" unmount Q:
echo '{ damaged' > "$VOSK_ROOT/host.json"
expect 1 "$VOSK_ROOT/host.json does not parse" volumes
[ "$(cat "$VOSK_ROOT/host.json")" = "{ damaged" ] ||
  { echo "FAILED: damaged host state was rewritten"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "vosk-host: all checks passed"
exit $((failures > 0))
