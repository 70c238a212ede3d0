#!/usr/bin/env bash
# The package check against packages built from stand-in files: each case
# plants one omission or misplacement in a copy of a good package and
# expects the check to fail with its line; the good packages pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
. "$root/scripts/package-settings"
version=$(product_version "$root")

# The cross builds' files, as stand-ins: the check reads tables only.
for width in win64 win32; do
  mkdir -p "$work/builds/$width"/{provider/module,client/ui,client/cli,package}
  for file in provider/module/VoskVss.dll provider/module/KBernVss.dll client/ui/VVSSClient.exe \
              client/cli/vvss.exe package/msi_actions.dll; do
    echo "stand-in for $file" > "$work/builds/$width/$file"
  done
done
"$root/scripts/package" --builds "$work/builds" --out "$work/good" VoskVss KBernVss >/dev/null

if output=$("$root/scripts/check-packages" --packages "$work/good" VoskVss KBernVss 2>&1); then
  echo "ok: the good packages pass"
else
  echo "FAILED: the good packages do not pass:"; echo "$output"; failures=$((failures + 1))
fi

# plant NAME QUERY EXPECTED: QUERY run on a copy of VoskVss.msi makes the
# check fail with a line holding EXPECTED.
plant() {
  local name=$1 query=$2 expected=$3
  rm -rf "$work/planted" && mkdir "$work/planted"
  cp "$work/good/VoskVss.msi" "$work/planted/"
  msibuild "$work/planted/VoskVss.msi" -q "$query"
  local output status=0
  output=$("$root/scripts/check-packages" --packages "$work/planted" VoskVss 2>&1) || status=$?
  if [ "$status" -eq 1 ] && grep -qF "$expected" <<< "$output"; then
    echo "ok: $name"
  else
    echo "FAILED: $name: status $status, expected a line with '$expected' in:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

plant "a missing file" "DELETE FROM \`File\` WHERE \`File\` = 'CliExe'" \
  "File lacks 'CliExe | CommandLine | vvss.exe'"
plant "a missing registration" "DELETE FROM \`CustomAction\` WHERE \`Action\` = 'RegisterProvider'" \
  "CustomAction lacks the row 'RegisterProvider | 3073 | MsiActions | RegisterProvider | '"
plant "an unscheduled unregistration" \
  "DELETE FROM \`InstallExecuteSequence\` WHERE \`Action\` = 'UnregisterProvider'" \
  "InstallExecuteSequence lacks UnregisterProvider"
plant "a registration after the install's end" \
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 6700 WHERE \`Action\` = 'RegisterProvider'" \
  "CreateShortcuts (4500) runs before RegisterProvider (6700)"
plant "no upgrade of older versions" \
  "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'OLDERVERSIONFOUND'" \
  "Upgrade lacks the row"
plant "no system path entry" "DELETE FROM \`Environment\`" "Environment lacks the row"
plant "another version" \
  "UPDATE \`Property\` SET \`Value\` = '0.9.0' WHERE \`Property\` = 'ProductVersion'" \
  "Property lacks the row 'ProductVersion | $version'"
plant "the older version removed in a transaction of its own" \
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1401 WHERE \`Action\` = 'RemoveExistingProducts'" \
  "RemoveExistingProducts (1401) runs before InstallInitialize (1500)"
plant "a script action before the older version's removal" \
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 3500 WHERE \`Action\` = 'RemoveExistingProducts'" \
  "an action runs between InstallInitialize and RemoveExistingProducts"
plant "no event source" "DELETE FROM \`Registry\` WHERE \`Registry\` = 'EventMessageFile'" \
  "Registry lacks the row 'EventMessageFile | 2 |"
plant "a shortcut gone" "DELETE FROM \`Shortcut\`" "no Start-menu shortcut 'Vosk VSS Client'"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "every case passed"
