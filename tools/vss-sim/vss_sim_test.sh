#!/usr/bin/env bash
# vss-sim from the shell: bad use exits 2, an unreadable store exits 1 and
# keeps what it holds.
set -u
vss_sim=$1
export VOSK_ROOT=$(mktemp -d)
trap 'rm -rf "$VOSK_ROOT"' EXIT
failures=0

expect() {  # expect STATUS ARGS...
  local want=$1
  shift
  "$vss_sim" "$@" >/dev/null 2>&1
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: vss-sim $* exited $got, expected $want"
    failures=$((failures + 1))
  fi
}

expect 2
expect 2 create
expect 2 create --context
expect 2 create --context x 0
expect 2 create --bogus 0
expect 2 disks extra
expect 2 list extra
expect 2 providers extra
expect 2 orphans --all
expect 2 delete
expect 2 delete not-a-guid
expect 2 expose
expect 2 writers extra
expect 0 writers
expect 2 expose not-a-guid E:
expect 1 expose {00000000-0000-0000-0000-000000000001} E:
expect 2 unknown
expect 0 --help
expect 0 list
expect 0 orphans

echo 'not json' >"$VOSK_ROOT/vss-catalogue.json"
expect 1 list
expect 1 delete all
expect 1 create 0
grep -q 'not json' "$VOSK_ROOT/vss-catalogue.json" || {
  echo "FAIL: the damaged catalogue was rewritten"
  failures=$((failures + 1))
}

echo 'not json either' >"$VOSK_ROOT/array.json"
expect 1 disks
grep -q 'not json either' "$VOSK_ROOT/array.json" || {
  echo "FAIL: the damaged array state was rewritten"
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ] && echo "vss-sim CLI: all cases passed"
exit "$failures"
