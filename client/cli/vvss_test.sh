#!/usr/bin/env bash
# vvss from the shell against a world of its own: an emulated array with two
# LUNs (C: and D:) that has no replication, the VoskVss provider registered.
# Bad use exits 2, a failed operation 1 with the reason on standard error,
# and what a script reads comes out one record a line.
set -u
vvss=$1 provider=$2 array=$3 host=$4 regsvr=$5
export VOSK_ROOT=$(mktemp -d)
export SystemDrive=$VOSK_ROOT/system-drive
mkdir -p "$SystemDrive"
trap 'rm -rf "$VOSK_ROOT"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect() {  # expect STATUS ARGS...: runs vvss, keeping its output in $out and $err
  local want=$1
  shift
  "$vvss" "$@" >"$VOSK_ROOT/out" 2>"$VOSK_ROOT/err"
  local got=$?
  out=$(cat "$VOSK_ROOT/out")
  err=$(cat "$VOSK_ROOT/err")
  [ "$got" -eq "$want" ] || fail "vvss $* exited $got, expected $want; stderr: $err"
}

"$array" create-array --system-id 0x1122334455667788 --name Vosk-A >/dev/null
"$array" create-vg --array 0x1122334455667788 --vg 1 --size-mib 4096 >/dev/null
"$array" create-lun --array 0x1122334455667788 --vg 1 --size-mib 512 --avail-snaps 64 >/dev/null
"$array" create-lun --array 0x1122334455667788 --vg 1 --size-mib 512 --avail-snaps 64 >/dev/null
"$regsvr" "$provider" >/dev/null || fail "the provider did not register"
"$host" mount 0 C: >/dev/null
"$host" mount 1 D: >/dev/null

for words in "" "bogus" "create" "create Q:" "create C:\\Windows" "create C: C:" \
             "create C: --context 5" "create C: --context" "create C: --keep 0" \
             "create C: --keep x" "delete" "delete not-a-guid" "expose" \
             "expose not-a-guid X:" "list a b" "list not-a-guid" "list --bogus" \
             "volumes extra" "providers extra" "writers extra" "schedule" "schedule bogus" \
             "schedule list extra" "schedule set D:" "schedule set D: --daily" \
             "schedule set D: --daily 24:00" "schedule set D: --daily 2:30" \
             "schedule set D: --weekly 02:30" "schedule set D: --weekly monday 02:30" \
             "schedule set D: --daily --weekly mon 02:30" "schedule set Q: --daily 02:30" \
             "schedule off" "schedule off Q:" "create C: --busy-wait x" \
             "create C: --provider" "create C: --provider Nobody" \
             "create C: --provider {not-a-guid}"; do
  # shellcheck disable=SC2086
  expect 2 $words
done
for command in "" volumes list create delete expose providers writers schedule; do
  # shellcheck disable=SC2086
  expect 0 $command --help
  [ -n "$out" ] || fail "vvss $command --help printed nothing"
done

expect 0 volumes
echo "$out" | grep -q '^C:\\	\\\\?\\Volume{.*}\\	C:\\$' || fail "volumes does not show C:: $out"
[ "$(echo "$out" | wc -l)" -eq 2 ] || fail "volumes shows other than C: and D:: $out"

expect 0 providers
echo "$out" | grep -q '	Vosk VSS Hardware Provider	.*	hardware$' || fail "providers: $out"

expect 0 list
[ -z "$out" ] || fail "an empty system lists: $out"

expect 0 create D: --context 0x19
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "create printed other than one shadow copy: $out"
first=$(echo "$out" | cut -f1)
set_id=$(echo "$out" | cut -f2)
echo "$out" | cut -f3,4 | grep -q '^D:\\	-$' || fail "the copy's volume and exposure: $out"
echo "$out" | cut -f6 | grep -q '^Vosk VSS Hardware Provider ' || fail "the copy's provider: $out"
echo "$out" | cut -f7 | grep -qx 'hardware' || fail "the copy's provider type: $out"

expect 0 create 'D:\' --context 25 --keep 1
second=$(echo "$out" | head -n 1 | cut -f1)
echo "$out" | grep -q "^deleted $first	D:\\\\	" || fail "--keep 1 did not delete the older copy: $out"
expect 0 list --json
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "list --json: $out"
echo "$out" | grep -q "^{\"id\":\"$second\",\"set\":\"{[0-9a-f-]*}\",\"volume\":\"D:\\\\\\\\\"," ||
  fail "list --json: $out"
expect 0 list "$set_id"
[ -z "$out" ] || fail "the deleted set still lists: $out"

expect 0 expose "$second" X:
echo "$out" | cut -f1,4 | grep -q "^$second	X:$" || fail "expose: $out"
expect 1 expose "$second" Y:
echo "$err" | grep -q 'Client-accessible (SFSF) snapshots cannot be exposed.' || fail "re-expose: $err"

expect 1 delete "$first"
echo "$err" | grep -q 'The specified shadow copy does not exist or is not exposed.' ||
  fail "deleting a deleted copy: $err"
expect 1 create D: --vreplica --context 0x19
echo "$err" | grep -q 'VReplica task can not be performed due to internal errors.' ||
  fail "a VReplica task on an array without replication: $err"

# The local disk's volume, which no hardware provider supports, goes to the
# system provider, unless the operator names another.
"$array" add-foreign-disk --adapter 1 --vendor ATA --product "LOCAL DISK" >/dev/null
"$host" mount "$("$array" list | sed -n 's/.*physicaldrive\([0-9]*\), ATA LOCAL DISK.*/\1/p')" F: >/dev/null
expect 1 create F: --context 0x19 --provider "Vosk VSS Hardware Provider"
grep -qx 'vvss: AddToSnapshotSet failed: volume F:\\ (0x8004230E VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER)' <<<"$err" ||
  fail "a named provider that refuses the volume: $err"
expect 0 create F: D: --context 0x19
echo "$out" | cut -f3,6,7 | grep -qx 'F:\\	Microsoft Software Shadow Copy provider 1.0 1.0.0.7	system' ||
  fail "the local disk's copy: $out"
# shellcheck disable=SC2046
expect 0 delete $(echo "$out" | cut -f1)
"$host" unmount F: >/dev/null

# Another creation in progress: at once a failure naming it with
# --busy-wait 0, else a wait, said once, until it ends.
flock "$VOSK_ROOT/vss-snapshot-set.lock" sleep 2 &
holder=$!
sleep 0.2
expect 1 create D: --context 0x19 --busy-wait 0
grep -qx 'vvss: StartSnapshotSet failed: 0x80042316 VSS_E_SNAPSHOT_SET_IN_PROGRESS' <<<"$err" ||
  fail "--busy-wait 0: $err"
expect 0 create D: --context 0x19
[ "$(grep -c 'another shadow copy creation is in progress; waiting up to 600 s' <<<"$err")" -eq 1 ] ||
  fail "the wait is not said once: $err"
! grep -q 'Only one shadow copy creation' <<<"$err" || fail "a withheld box was shown: $err"
wait "$holder"
expect 0 delete "$(echo "$out" | cut -f1)"

# A snapshot that never arrives: the copies made are printed, the volume
# without one is named.
"$array" fault add --kind status --command 9D:86 --status 0 --count 1 >/dev/null
expect 1 create D: C: --context 0x19
"$array" fault clear >/dev/null
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "a set made in part prints other than its one copy: $out"
grep -qx 'vvss: DoSnapshotSet failed: no shadow copy of D:\\ was made: its snapshot did not arrive on the host (0x00042321 VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED)' <<<"$err" ||
  fail "a set made in part: $err"
expect 0 delete "$(echo "$out" | cut -f1)"

# A writer with one component on D: and one on C:; a set of D: with writers
# takes only the first, and is completed.
cat >"$VOSK_ROOT/writers.in" <<'END'
{"writers": [{"name": "Ledger Writer",
  "class_id": "{0000000a-0000-0000-0000-000000000001}",
  "instance_id": "{0000000b-0000-0000-0000-000000000001}",
  "components": [
    {"logical_path": "Books", "name": "Current", "selectable": true,
     "notify_on_backup_complete": true, "files": [{"path": "D:\\ledger", "filespec": "*"}]},
    {"logical_path": "Books", "name": "Archive", "selectable": true,
     "files": [{"path": "C:\\archive", "filespec": "*"}]}]}]}
END
mkdir -p "$("$host" path 'D:\')/ledger" "$("$host" path 'C:\')/archive"
"$host" writers add "$VOSK_ROOT/writers.in" >/dev/null || fail "the writer was not added"
expect 0 writers
[ "$(echo "$out" | head -n 1)" = "writer	Ledger Writer	{0000000a-0000-0000-0000-000000000001}	{0000000b-0000-0000-0000-000000000001}" ] ||
  fail "writers: $out"
echo "$out" | grep -q '^  component	\\Books\\Current	selectable	notify	D:\\$' || fail "writers: $out"
expect 0 --trace create D: --context 9
echo "$err" | grep -q 'Component .\\Books\\Archive. from writer .Ledger Writer. is excluded' ||
  fail "the component on C: was not excluded: $err"
echo "$err" | grep -q 'Add component \\Books\\Current' || fail "the component on D: was not added: $err"
echo "$err" | grep -q 'Completing the backup (BackupComplete)' || fail "the backup was not completed"
third=$(echo "$out" | cut -f1)
expect 0 delete "$third"

# A failed command ends with one line naming the step and the code, with
# no carriage return from the system's text and no empty line after it.
one_line_errors() {
  ! grep -q $'\r' <<<"$err" && ! grep -q '^$' <<<"$err" || fail "error lines of vvss $*: $(od -c <<<"$err" | head)"
}
expect 1 create D: --context 9 --include Nobody
grep -qx 'vvss: SelectComponentsForBackup failed: the writer "Nobody" was not found (0x80070057 The parameter is incorrect.)' <<<"$err" ||
  fail "an --include that names nothing: $err"
one_line_errors --include Nobody
expect 2 create D: --keep 99999999999
grep -q '^vvss create: --keep takes at most 4294967295, not 99999999999$' <<<"$err" || fail "a --keep too large: $err"

"$host" writers fail 'Ledger Writer' freeze >/dev/null
expect 1 create D: --context 9 --save-xml 'C:\vetoed.xml'
[ -z "$out" ] || fail "a vetoed set printed shadow copies: $out"
grep -qx 'vvss: DoSnapshotSet failed: writer "Ledger Writer" is VSS_WS_FAILED_AT_FREEZE (0x800423F4 VSS_E_WRITERERROR_NONRETRYABLE)' <<<"$err" ||
  fail "a writer's veto: $err"
[ ! -e "$("$host" path 'C:\')/vetoed.xml" ] || fail "the document's check left a file behind"
"$host" writers fail 'Ledger Writer' post-snapshot >/dev/null
expect 1 create D: --context 9
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "a set whose writer failed after the commit is not shown: $out"
grep -q 'writer "Ledger Writer" is VSS_WS_FAILED_AT_POST_SNAPSHOT' <<<"$err" || fail "post-snapshot: $err"
grep -qx 'vvss: the shadow copy set was made, but the backup was not completed' <<<"$err" ||
  fail "post-snapshot: $err"
expect 0 delete "$(echo "$out" | cut -f1)"
"$host" writers fail 'Ledger Writer' identify >/dev/null
expect 0 create D: --context 9 --save-xml 'C:\backup.xml'
grep -qx 'vvss: warning: writer "Ledger Writer" failed at identify (0x800423F4 VSS_E_WRITERERROR_NONRETRYABLE) and takes no part in the backup' <<<"$err" ||
  fail "a writer that failed at identify: $err"
[ -s "$("$host" path 'C:\')/backup.xml" ] || fail "the document was not written"
expect 0 delete "$(echo "$out" | cut -f1)"
"$host" writers fail 'Ledger Writer' none >/dev/null

# A document that cannot be written is bad use, found before a set is made.
for document in 'C:\missing\backup.xml' 'C:\archive'; do
  expect 2 create D: --context 9 --save-xml "$document"
  grep -q "^vvss create: --save-xml .* cannot be written: 0x8007000[35] " <<<"$err" || fail "--save-xml $document: $err"
done
expect 0 list
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "a refused document's creation made a set: $out"

# A damaged state file is named, with what is wrong in it, and is no bad
# use; a listing that needs only the catalogue still lists.
while read -r file words want; do
  cp "$VOSK_ROOT/$file" "$VOSK_ROOT/$file.good"
  echo '{"damaged' >"$VOSK_ROOT/$file"
  # shellcheck disable=SC2086
  expect "$want" ${words/:/ }
  grep -q "$VOSK_ROOT/$file does not parse" <<<"$err" || fail "vvss $words does not name $file: $err"
  mv "$VOSK_ROOT/$file.good" "$VOSK_ROOT/$file"
done <<'END'
host.json volumes 1
host.json create:D: 1
host.json list 0
array.json volumes 1
array.json create:D: 1
vss-catalogue.json list 1
vss-catalogue.json create:D: 1
END

expect 0 --trace delete "$second"
echo "$err" | grep -q 'ENTER VssClient::DeleteSnapshot' || fail "--trace shows no trace: $err"
expect 0 list
[ -z "$out" ] || fail "shadow copies left: $out"

# A shadow copy whose snapshot is gone: what a deletion leaves when it is
# killed once the array has deleted the snapshot and before the record
# goes. A vss-sim session deletes on the array (its provider made the set);
# its delete command is slowed, and the session is killed while it waits.
# vss-sim orphans lists the record, and vvss delete removes it, saying that
# the snapshot was already gone.
vss_sim=$6
"$array" log --clear >/dev/null
"$array" fault add --kind latency --command 9B:06 --ms 2500 >/dev/null
"$vss_sim" session <<<'create D:\
delete all' >/dev/null 2>&1 &
session=$!
for ((polls = 0; polls < 1000; polls++)); do
  grep -q '^[0-9]* [0-9]* 9B06' "$VOSK_ROOT/array-commands.log" 2>/dev/null && break
  sleep 0.01
done
kill -KILL "$session"
wait "$session"
[ $? -eq 137 ] || fail "the session was not killed in its deletion"
"$array" fault clear >/dev/null
expect 0 list
gone=$(echo "$out" | cut -f1)
[ "$(echo "$out" | wc -l)" -eq 1 ] && [ -n "$gone" ] || fail "no record was left: $out"
"$vss_sim" orphans | grep -qix "shadow copy $gone of .* on .*, whose snapshot is gone (the host no longer shows that disk)" ||
  fail "vss-sim orphans does not list $gone: $("$vss_sim" orphans)"
expect 0 delete "$gone"
[ "$out" = "deleted $gone" ] || fail "deleting $gone: $out"
grep -qix "VSS: shadow copy $gone deleted; its snapshot was already gone (the host no longer shows its disk .*)" <<<"$err" ||
  fail "deleting $gone does not say that its snapshot was already gone: $err"
expect 0 list
[ -z "$out" ] || fail "the record of $gone is left: $out"

# Schedules: what set and off store, list shows, as the dialog would.
expect 0 schedule list
[ "$out" = "$(printf 'C:\\\tnone\t-\t-\t-\t-\nD:\\\tnone\t-\t-\t-\t-')" ] ||
  fail "no schedules list as: $out"
expect 0 schedule set D: --weekly mon,fri 23:05
expect 0 schedule set C: --daily 02:30
expect 0 schedule off C:
expect 0 schedule list
echo "$out" | grep -q '^C:\\	off	daily	-	02:30	-$' || fail "C: turned off lists as: $out"
echo "$out" | grep -q '^D:\\	on	weekly	mon,fri	23:05	[0-9/]* [0-9:]* [AP]M$' ||
  fail "D: weekly lists as: $out"
expect 0 schedule list --json
grep -F '{"volume":"D:\\",' <<<"$out" |
  grep -qF '"stored":true,"enabled":true,"kind":"weekly","days":"mon,fri","time":"23:05","next_due":"' ||
  fail "D: weekly lists in JSON as: $out"

[ "$failures" -eq 0 ] && echo "vvss CLI: all cases passed"
exit "$failures"
