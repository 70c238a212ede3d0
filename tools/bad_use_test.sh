#!/usr/bin/env bash
# Bad use of a command-line tool: `TOOL --help` prints its usage and exits 0;
# each CASE (one argument, split into words; "" for no argument at all) is
# refused with exit 2, a message on stderr and nothing on stdout.
# usage: bad_use_test.sh TOOL CASE...
set -u
tool=$1
shift
export VOSK_ROOT=$(mktemp -d)
trap 'rm -rf "$VOSK_ROOT"' EXIT
failures=0

output=$("$tool" --help 2>/dev/null)
got=$?
if [ "$got" -ne 0 ] || [[ "$output" != *"usage:"* ]]; then
  echo "FAILED: $tool --help -> exit $got, wanted 0 and its usage on stdout"
  failures=$((failures + 1))
fi

for case in "$@"; do
  read -r -a words <<< "$case"
  out=$("$tool" "${words[@]}" 2>"$VOSK_ROOT/stderr")
  got=$?
  if [ "$got" -ne 2 ] || [ -n "$out" ] || [ ! -s "$VOSK_ROOT/stderr" ]; then
    echo "FAILED: $(basename "$tool") $case -> exit $got, wanted 2, a message and no output;"
    echo "  stdout: $out"
    echo "  stderr: $(cat "$VOSK_ROOT/stderr")"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] && echo "$(basename "$tool"): every bad use exits 2"
exit "$failures"
