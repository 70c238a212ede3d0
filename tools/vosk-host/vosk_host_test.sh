#!/usr/bin/env bash
# vosk-host from the shell: volumes of the emulated array's disks are
# mounted, typed and listed, folder mount points show on this machine, the
# event log is printed with the texts of a registered source, and bad input
# is refused with a message and a non-zero exit.
set -u
tool=$1
array=$2
reg=$3
provider=$4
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
expect 0 "the host has no writers" writers
cat > "$VOSK_ROOT/writers-in.json" <<'END'
{"writers": [
  {"name": "Sales Writer", "class_id": "{a65faa63-5ea8-4ebc-9dbd-a0c4db26912a}",
   "instance_id": "{00000000-0000-0000-0000-000000000001}",
   "components": [
     {"logical_path": "Sales", "name": "Orders", "type": "database", "selectable": true,
      "notify_on_backup_complete": true,
      "database_files": [{"path": "%SystemDrive%\\Data", "filespec": "*.mdf"}],
      "database_log_files": [{"path": "C:\\Logs", "filespec": "*.ldf"}]},
     {"name": "Configuration", "files": [{"path": "C:\\Sales", "filespec": "*.ini"}]}]},
  {"name": "Mail Writer", "class_id": "{b65faa63-5ea8-4ebc-9dbd-a0c4db26912a}",
   "instance_id": "{00000000-0000-0000-0000-000000000002}"}]}
END
expect 0 "" writers add "$VOSK_ROOT/writers-in.json"
expect 0 "Sales Writer  instance {00000000-0000-0000-0000-000000000001}  class {A65FAA63-5EA8-4EBC-9DBD-A0C4DB26912A}  components 2
    \\Sales\\Orders  database  selectable  notify  files 2
    \\Configuration  filegroup  files 1
Mail Writer  instance {00000000-0000-0000-0000-000000000002}" writers
expect 1 "two writers have the instance id {00000000-0000-0000-0000-000000000001}" \
  writers add "$VOSK_ROOT/writers-in.json"
expect 0 "" writers fail 'Sales Writer' freeze VSS_E_WRITERERROR_TIMEOUT
expect 0 "components 2  fails at freeze 0x800423F2" writers
expect 0 "" writers fail '{00000000-0000-0000-0000-000000000002}' thaw
expect 0 "{B65FAA63-5EA8-4EBC-9DBD-A0C4DB26912A}  components 0  fails at thaw 0x800423F4" writers
expect 0 "" writers fail 'Sales Writer' none
[[ "$("$tool" writers)" != *"fails at freeze"* ]] ||
  { echo "FAILED: the failure stayed"; failures=$((failures + 1)); }
expect 2 "'defrost' is not identify, prepare-backup" writers fail 'Sales Writer' defrost
expect 2 "'0x1' is not a failure code" writers fail 'Sales Writer' freeze 0x1
expect 2 "none takes no HRESULT" writers fail 'Sales Writer' none 0x800423F4
expect 2 "'frob' is not add, remove, clear or fail" writers frob
expect 2 "the form is: writers add FILE" writers add
expect 2 "usage: vosk-host writers" writers fail a b c d
expect 1 'the host has no writer "Nobody"' writers remove Nobody
expect 1 'the host has no writer "Nobody"' writers fail Nobody freeze
echo '{"writers": [{"class_id": "{a65faa63-5ea8-4ebc-9dbd-a0c4db26912a}"}]}' > "$VOSK_ROOT/bad.json"
expect 1 "the writers of $VOSK_ROOT/bad.json do not parse: writers[0]: no \"name\"" \
  writers add "$VOSK_ROOT/bad.json"
expect 1 "/no/such.json does not exist" writers add /no/such.json
expect 0 "" writers remove 'Sales Writer'
[[ "$("$tool" writers)" == "Mail Writer  instance"* ]] ||
  { echo "FAILED: remove left $("$tool" writers)"; failures=$((failures + 1)); }
expect 0 "" writers clear
expect 0 "the host has no writers" writers
echo '{"writers": [' > "$VOSK_ROOT/writers.json"
expect 1 "$VOSK_ROOT/writers.json do not parse" writers add "$VOSK_ROOT/writers-in.json"
[ "$(cat "$VOSK_ROOT/writers.json")" = '{"writers": [' ] ||
  { echo "FAILED: damaged writers were rewritten"; failures=$((failures + 1)); }

echo '{ damaged' > "$VOSK_ROOT/host.json"
expect 1 "$VOSK_ROOT/host.json does not parse" volumes
[ "$(cat "$VOSK_ROOT/host.json")" = "{ damaged" ] ||
  { echo "FAILED: damaged host state was rewritten"; failures=$((failures + 1)); }

# The event log: an event of a source with no message file shows its
# strings; a registered source's event, the text of its message table.
expect 0 "" events
mkdir -p "$VOSK_ROOT/eventlog"
printf '%s\n' \
  '{"time":0,"source":"VSS","type":1,"category":0,"event_id":0,"strings":["a state file cannot be used"]}' \
  'cut {' \
  '{"time":60,"source":"Vosk VSS Hardware Provider","type":1,"category":0,"event_id":3221225475,"strings":["CommitSnapshots","1122334455667788","00000001","0x80042306"]}' \
  > "$VOSK_ROOT/eventlog/Application.log"
expect 0 "1970-01-01 00:00:00  Error  VSS  event 0
  a state file cannot be used" events
expect 0 "1 damaged line(s) of $VOSK_ROOT/eventlog/Application.log skipped" events
expect 0 '"message": null' events --json
expect 2 "events takes only --json" events --all
"$reg" add 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Vosk VSS Hardware Provider' \
  -v EventMessageFile -t REG_SZ -d "$provider" >/dev/null
expect 0 "1970-01-01 00:01:00  Error  Vosk VSS Hardware Provider  event 3
  CommitSnapshots failed (result 0x80042306): array 1122334455667788 refused or did not complete a command for LUN 00000001.
  To resolve: check in the array's management console" events
expect 0 '"message": "CommitSnapshots failed (result 0x80042306)' events --json

[ "$failures" -eq 0 ] && echo "vosk-host: all checks passed"
exit $((failures > 0))
