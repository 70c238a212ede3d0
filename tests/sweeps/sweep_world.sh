# Shared by the sweeps: the programs of build directory $bin, a template
# world (scripts/client-world/make: D: and E: on two LUNs of one array) and
# the checks that any root must pass after a run, however it ended.
# Sourced; sets $work (removed at exit) and $template.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
vvss=$bin/client/cli/vvss
array=$bin/emulator/vosk-array
vss_sim=$bin/tools/vss-sim/vss-sim
host=$bin/tools/vosk-host/vosk-host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
template=$work/template
VOSK_ROOT=$template VOSK_BIN=$bin "$repo/scripts/client-world/make" >/dev/null || {
  echo "FAIL: the template world could not be made"
  exit 1
}

# A copy of the template as $1, a path not used before.
fresh_root() { cp -a "$template" "$1"; }

# The number of sets in root $1's catalogue that hold both D: and E:, as
# vvss lists them. Read by the shell itself: each run's processes are most
# of a sweep's time.
whole_sets() {
  local id set volume rest whole=0
  local -A on_d=() on_e=()
  while IFS=$'\t' read -r id set volume rest; do
    [ "$volume" = 'D:\' ] && on_d[$set]=1
    [ "$volume" = 'E:\' ] && on_e[$set]=1
  done < <(VOSK_ROOT=$1 "$vvss" list)
  for set in "${!on_d[@]}"; do [ -n "${on_e[$set]:-}" ] && whole=$((whole + 1)); done
  echo "$whole"
}

# Every state file of root $1 reads. Prints what does not.
files_read() {
  local root=$1 problems=""
  VOSK_ROOT=$root "$array" list >/dev/null 2>&1 || problems+=" array state unreadable;"
  VOSK_ROOT=$root "$vss_sim" list >/dev/null 2>&1 || problems+=" catalogue unreadable;"
  VOSK_ROOT=$root "$vvss" volumes >/dev/null 2>&1 || problems+=" host or registry unreadable;"
  [ -z "$problems" ] || echo "$problems"
}

# The orphan reclamation of root $2, after which no snapshot may be left on
# the array that no shadow copy owns. Prints "RECLAIMED: $1" when it had
# work, "FAIL: $1: ..." when it failed or left some.
reclaim_orphans() {
  local where=$1 root=$2 found
  found=$(VOSK_ROOT=$root "$vss_sim" orphans --delete 2>&1) ||
    echo "FAIL: $where: the reclamation failed: $found"
  [ "$found" != "no orphaned snapshots" ] || return 0
  echo "RECLAIMED: $where"
  [ "$(VOSK_ROOT=$root "$vss_sim" orphans 2>&1)" = "no orphaned snapshots" ] ||
    echo "FAIL: $where: orphans left after the reclamation"
}
