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

# Whether vvss, the catalogue and the array of root $1 tell one story: vvss
# lists the shadow copies the catalogue holds, each on a disk that presents
# a snapshot of the array, and each snapshot of the array is presented on a
# disk one of them names. Prints where they part. Read by the shell itself,
# as whole_sets is.
records_disagree() {
  local root=$1 line id disk system="" problems=""
  local -A listed=() catalogued=() named=() lun_of_disk=() presenting=() exported=()
  while IFS=$'\t' read -r id line; do listed[${id^^}]=1; done < <(VOSK_ROOT=$root "$vvss" list)
  while read -r line; do
    case $line in
      '{'*) catalogued[${line%% *}]=1 ;;
      'of '*' on '*', made '*) disk=${line#* on }; named[${disk%%, made *}]=1 ;;
    esac
  done < <(VOSK_ROOT=$root "$vss_sim" list)
  while read -r line; do
    case $line in
      'array 0x'*) system=${line:8:16} ;;
      'LUN '*', presents snapshot '*) line=${line#LUN }; presenting[$system-${line%%:*}]=1 ;;
      'snapshot '*', exported as LUN '*) line=${line#*, exported as LUN }; exported[$system-${line%%,*}]=1 ;;
      'snapshot '*) problems+=" a snapshot not exported (${line%%:*});" ;;
      'bus '*', array 0x'*' LUN '*)
        disk=${line#*: }
        line=${line#*, array 0x}
        lun_of_disk[${disk%%,*}]=${line%% *}-${line##* }
        ;;
    esac
  done < <(VOSK_ROOT=$root "$array" list)
  for id in "${!listed[@]}"; do
    [ -n "${catalogued[$id]:-}" ] || problems+=" vvss lists $id, which the catalogue does not hold;"
  done
  for id in "${!catalogued[@]}"; do
    [ -n "${listed[$id]:-}" ] || problems+=" vvss does not list $id;"
  done
  for disk in "${!named[@]}"; do
    [ -n "${presenting[${lun_of_disk[$disk]:-none}]:-}" ] ||
      problems+=" a shadow copy on $disk, which presents no snapshot;"
  done
  local -A shown=()
  for disk in "${!named[@]}"; do shown[${lun_of_disk[$disk]:-none}]=1; done
  for line in "${!exported[@]}"; do
    [ -n "${shown[$line]:-}" ] || problems+=" the snapshot exported as $line is no shadow copy's;"
  done
  [ -z "$problems" ] || echo "$problems"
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
