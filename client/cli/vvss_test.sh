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
"$array" create-lun --array 0x1122334455667788 --vg 1 --size-mib 512 >/dev/null
"$array" create-lun --array 0x1122334455667788 --vg 1 --size-mib 512 >/dev/null
"$regsvr" "$provider" >/dev/null || fail "the provider did not register"
"$host" mount 0 C: >/dev/null
"$host" mount 1 D: >/dev/null

for words in "" "bogus" "create" "create Q:" "create C:\\Windows" "create C: C:" \
             "create C: --context 5" "create C: --context" "create C: --keep 0" \
             "create C: --keep x" "delete" "delete not-a-guid" "expose" \
             "expose not-a-guid X:" "list a b" "list not-a-guid" "list --bogus" \
             "volumes extra" "providers extra" "writers extra"; do
  # shellcheck disable=SC2086
  expect 2 $words
done
for command in "" volumes list create delete expose providers writers; do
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

expect 0 --trace delete "$second"
echo "$err" | grep -q 'ENTER VssClient::DeleteSnapshot' || fail "--trace shows no trace: $err"
expect 0 list
[ -z "$out" ] || fail "shadow copies left: $out"

[ "$failures" -eq 0 ] && echo "vvss CLI: all cases passed"
exit "$failures"
