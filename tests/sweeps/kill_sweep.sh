#!/usr/bin/env bash
# The kill sweep: `vvss create D: E:`, `vvss delete` of that set's two
# shadow copies in a process of its own, and the deletion in a `vss-sim
# session` that makes a set of D: and E: and deletes it, each killed with SIGKILL after each command it sends to the array (every
# command is slowed, so the kill lands inside the phase that follows it).
# Afterwards every state file must read, the orphan reclamation must leave
# no snapshot that no shadow copy owns and no shadow copy whose snapshot is
# gone, so that vvss, the catalogue and the array agree, and the next
# process must make a whole set.
# Usage: kill_sweep.sh BUILD_DIR [PARALLEL_RUNS]
set -u
bin=$1
parallel=${2:-8}
source "$(dirname "$0")/sweep_world.sh"
latency_ms=30

# A world whose catalogue holds one whole set, its array's log empty.
with_set=$work/with-set
fresh_root "$with_set"
VOSK_ROOT=$with_set "$vvss" create D: E: >/dev/null || { echo "FAIL: the first set"; exit 1; }
mapfile -t ids < <(VOSK_ROOT=$with_set "$vvss" list | cut -f1)
VOSK_ROOT=$with_set "$array" log --clear >/dev/null

# How many commands each operation sends, learnt from a run.
count_commands() {  # ROOT COMMAND...
  local root=$work/probe
  rm -rf "$root" && cp -a "$1" "$root"
  VOSK_ROOT=$root "$array" log --clear >/dev/null
  VOSK_ROOT=$root "${@:2}" >/dev/null 2>&1 || return 1
  wc -l <"$root/array-commands.log"
}
set_commands=$(count_commands "$template" "$vvss" create D: E:) || { echo "FAIL: probe set"; exit 1; }
delete_commands=$(count_commands "$with_set" "$vvss" delete "${ids[@]}") ||
  { echo "FAIL: probe deletion"; exit 1; }
# A deletion in a process of its own frees the array by the provider's
# records: nothing is left to reclaim.
[ "$(VOSK_ROOT=$work/probe "$vss_sim" orphans 2>&1)" = "no orphaned snapshots" ] ||
  { echo "FAIL: the deletion in a new process left its snapshots on the array"; exit 1; }
session_set='create D:\ E:\'
session=$session_set$'\n''delete all'
session_set_commands=$(count_commands "$template" "$vss_sim" session <<<"$session_set") ||
  { echo "FAIL: probe session"; exit 1; }
session_commands=$(count_commands "$template" "$vss_sim" session <<<"$session") ||
  { echo "FAIL: probe session"; exit 1; }
session_delete_commands=$((session_commands - session_set_commands))

# One run: OPERATION (create, delete or session) killed once the array has
# received AFTER commands. Prints FAIL lines.
run_one() {
  local operation=$1 after=$2 root=$work/run-$1-$2 source=$template
  local where="$operation killed after command $after"
  [ "$operation" = delete ] && source=$with_set
  rm -rf "$root" && cp -a "$source" "$root"
  VOSK_ROOT=$root "$array" log --clear >/dev/null
  VOSK_ROOT=$root "$array" fault add --kind latency --ms $latency_ms >/dev/null
  case $operation in
    create) VOSK_ROOT=$root "$vvss" create D: E: >/dev/null 2>&1 & ;;
    delete) VOSK_ROOT=$root "$vvss" delete "${ids[@]}" >/dev/null 2>&1 & ;;
    session) VOSK_ROOT=$root "$vss_sim" session <<<"$session" >/dev/null 2>&1 & ;;
  esac
  local victim=$! polls=0 log=() pause
  # Looked at without a process per look, which would cost more than the
  # run: the log is counted by the shell, and the pause is a read that
  # times out on a pipe nobody writes.
  exec {pause}<> <(:)
  while mapfile -t log <"$root/array-commands.log" 2>/dev/null; [ ${#log[@]} -lt "$after" ]; do
    polls=$((polls + 1))
    if [ $polls -gt 3000 ] || ! kill -0 $victim 2>/dev/null; then break; fi
    read -r -t 0.005 -u "$pause"
  done
  exec {pause}>&-
  kill -KILL $victim 2>/dev/null
  wait $victim 2>/dev/null
  # 128 + SIGKILL: the kill, not the end of the run, ended it.
  [ $? -eq 137 ] && echo "KILLED: $where"
  VOSK_ROOT=$root "$array" fault clear >/dev/null
  local problems
  problems=$(files_read "$root")
  [ -z "$problems" ] || echo "FAIL: $where:$problems"
  reclaim_orphans "$where" "$root"
  problems=$(records_disagree "$root")
  [ -z "$problems" ] || echo "FAIL: $where: after the reclamation:$problems"
  VOSK_ROOT=$root timeout 120 "$vvss" create D: E: >"$root.out" 2>&1 ||
    echo "FAIL: $where: the next set failed: $(tail -n 2 "$root.out")"
  [ "$(whole_sets "$root")" -ge 1 ] || echo "FAIL: $where: no whole set after the next one"
  reclaim_orphans "$where, after the next set" "$root" | grep -v '^RECLAIMED'
  rm -rf "$root" "$root.out"
}

runs=()
for ((point = 1; point <= set_commands; point++)); do runs+=("create $point"); done
for ((point = 1; point <= delete_commands; point++)); do runs+=("delete $point"); done
for ((point = 1; point <= session_delete_commands; point++)); do
  runs+=("session $((session_set_commands + point))")
done
for run in "${runs[@]}"; do
  # shellcheck disable=SC2086
  run_one $run >"$work/result-${run/ /-}" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
done
wait
results=$(cat "$work"/result-*)
echo "$set_commands kill points in a set, $delete_commands in a deletion," \
  "$session_delete_commands in a session's deletion;" \
  "$(grep -c '^KILLED' <<<"$results") runs killed midway," \
  "$(grep -c '^RECLAIMED' <<<"$results") needed the orphan reclamation"
grep '^FAIL' <<<"$results" && exit 1
echo "kill sweep: every state read, the next set was made, no orphan was left," \
  "vvss, the catalogue and the array agreed"
