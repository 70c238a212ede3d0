#!/usr/bin/env bash
# vosk-array from the shell: a world is built, listed with the disks' data
# directories and faulted, and bad input is refused with a message and a
# non-zero exit.
set -u
tool=$1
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
    echo "FAILED: vosk-array $* -> exit $got, wanted $code and '$text' in:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 0 "" create-array --system-id 0x1122 --name Vosk-A --replication
expect 0 "" create-vg --array 0x1122 --vg 1 --size-mib 1024
expect 0 "LUN 1 created" create-lun --array 0x1122 --vg 1 --snap-space 0x40000000
expect 0 "" add-foreign-disk --adapter 1 --vendor ATA
expect 0 "fault 1 added" fault add --kind unit-attention --command 9A:0B --count 2
expect 0 'array 0x0000000000001122 "Vosk-A" flags 0x01000000 VReplica' list
expect 0 "replication checks 0, replication ms 60000)" list
expect 0 "" set-timing --array 0x1122 --replication-ms 250
expect 0 "replication checks 0, replication ms 250)" list
expect 0 "physicaldrive1, ATA" list
expect 0 "8 more snapshots, data $VOSK_ROOT/lun-data/0000000000001122-1" list
expect 0 "(not the array's), data $VOSK_ROOT/lun-data/disk-5000C50000000001" list
for data in 0000000000001122-1 disk-5000C50000000001; do
  [ -d "$VOSK_ROOT/lun-data/$data" ] || { echo "FAILED: no data directory $data"; failures=$((failures + 1)); }
done
expect 0 "unit-attention on 9A:0B, skip 0, 2 more time(s)" fault list
expect 0 "" fault clear
expect 0 "usage: vosk-array create-lun" create-lun --help
expect 1 "no array has system id 0x99" create-vg --array 0x99 --vg 1 --size-mib 1
expect 2 "missing --size-mib" create-vg --array 0x1122 --vg 2
expect 2 "--vg needs a number" create-lun --array 0x1122 --vg -1
expect 2 "unknown option --colour" list --colour
expect 2 "--command takes OP or OP:SUB" fault add --kind not-ready --command 9A0B
expect 0 "LUN 2 created" create-lun --array 0x1122 --vg 1 --wwn 0x5001C000000ABCDE --hidden
expect 2 "--wwn: the world wide name is LUN 2 of array 0x1122's already" \
  create-lun --array 0x1122 --vg 1 --wwn 0x5001C000000ABCDE --hidden
expect 2 "--vendor 'A"$'\t'"B' is not up to 8 printable ASCII characters" \
  add-foreign-disk --adapter 2 --vendor $'A\tB'
expect 2 "is not up to 16 printable ASCII characters" \
  add-foreign-disk --adapter 2 --product "$(printf 'LOCAL DISK caf\xc3\xa9')"
expect 2 "a device answers INQUIRY with a unit attention pending" fault add --kind unit-attention --command 12
expect 2 "a device answers INQUIRY with a unit attention pending" fault add --kind not-ready --command 12
expect 2 "unknown command 'frobnicate'" frobnicate
expect 2 "usage: vosk-array"

echo '{ broken' > "$VOSK_ROOT/array.json"
expect 1 "does not parse" list
[ "$(cat "$VOSK_ROOT/array.json")" = "{ broken" ] || { echo "FAILED: damaged state was rewritten"; failures=$((failures + 1)); }

echo '{"arrays": [], "next_fault_id": 4294967296}' > "$VOSK_ROOT/array.json"
expect 1 "/next_fault_id: 4294967296 is out of range for its field" fault add --kind not-ready
grep -q 4294967296 "$VOSK_ROOT/array.json" || { echo "FAILED: out-of-range state was rewritten"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "vosk-array: all checks passed"
exit "$failures"
