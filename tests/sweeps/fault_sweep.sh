#!/usr/bin/env bash
# The fault sweep: `vvss create D: E:` over a set of two LUNs, with each
# command the set sends to the array failing once in turn, for each kind of
# fault the emulator injects. After each run the exit code must match the
# outcome (0 exactly when the catalogue holds the whole set; 1 otherwise,
# with a line naming the step that failed, never a crash), and after the
# orphan reclamation no snapshot may be left that no shadow copy owns.
# Usage: fault_sweep.sh BUILD_DIR [PARALLEL_RUNS]
set -u
bin=$1
parallel=${2:-8}
source "$(dirname "$0")/sweep_world.sh"

# The commands of a set as the array receives them, learnt from a run.
probe=$work/probe
fresh_root "$probe"
VOSK_ROOT=$probe "$array" log --clear >/dev/null
VOSK_ROOT=$probe "$vvss" create D: E: >/dev/null || { echo "FAIL: the set without faults"; exit 1; }
mapfile -t commands < <(awk '{ print substr($3, 1, 2) ":" substr($3, 3, 2) }' "$probe/array-commands.log")
[ "${#commands[@]}" -gt 20 ] || { echo "FAIL: only ${#commands[@]} commands learnt"; exit 1; }

# KIND: the vosk-array fault options that make a command fail that way.
declare -A kinds=(
  [check-condition]="--kind status --status 0x02 --sense 700005000000000A00000000240000000000"
  [not-ready]="--kind not-ready"
  [unit-attention]="--kind unit-attention"
  [busy]="--kind status --status 0x08"
  [host-error]="--kind host-error --error 1117"
  [short-reply]="--kind reply-length --length 2"
  [long-reply]="--kind reply-length --length 8192"
)

# One run: the INDEX-th command fails with KIND. Prints a FAIL line or,
# when the run needed the reclamation, a RECLAIMED line.
run_one() {
  local index=$1 kind=$2 command=${commands[$1]}
  local root=$work/run-$index-$kind
  local skip=0 i
  for ((i = 0; i < index; i++)); do [ "${commands[$i]}" = "$command" ] && skip=$((skip + 1)); done
  fresh_root "$root"
  # shellcheck disable=SC2086
  VOSK_ROOT=$root "$array" fault add ${kinds[$kind]} --command "$command" --skip $skip --count 1 >/dev/null
  # A run that hangs is a fault too, found in two minutes.
  VOSK_ROOT=$root timeout 120 "$vvss" create D: E: >"$root.out" 2>&1
  local status=$? whole
  whole=$(whole_sets "$root")
  local where="command $index ($command) $kind"
  case "$status" in
    0) [ "$whole" -eq 1 ] || echo "FAIL: $where: exit 0 but the catalogue holds no whole set" ;;
    1)
      [ "$whole" -eq 0 ] || echo "FAIL: $where: exit 1 but the whole set is in the catalogue"
      grep -q '^vvss: [A-Za-z]* failed: .*0x[0-9A-F]\{8\}' "$root.out" ||
        echo "FAIL: $where: exit 1 without a line naming the failed step: $(tail -n 3 "$root.out")"
      ;;
    124) echo "FAIL: $where: still running after 120 s" ;;
    *) echo "FAIL: $where: exit $status: $(tail -n 3 "$root.out")" ;;
  esac
  reclaim_orphans "$where" "$root"
}
for ((index = 0; index < ${#commands[@]}; index++)); do
  for kind in "${!kinds[@]}"; do
    run_one "$index" "$kind" >"$work/result-$index-$kind" &
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  done
done
wait
results=$(cat "$work"/result-*)
runs=$((${#commands[@]} * ${#kinds[@]}))
echo "$runs runs: ${#commands[@]} commands x ${#kinds[@]} fault kinds;" \
  "$(grep -c '^RECLAIMED' <<<"$results") needed the orphan reclamation"
grep '^FAIL' <<<"$results" && exit 1
echo "fault sweep: every run ended as it said, with its state sound"
