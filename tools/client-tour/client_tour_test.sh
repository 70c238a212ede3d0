#!/usr/bin/env bash
# The whole visit as a test: a fresh world in a temporary state root, then
# client-tour over it, its pictures and transcript kept in DIRECTORY.
# Usage: client_tour_test.sh CLIENT-TOUR BIN-DIR DIRECTORY
set -euo pipefail
tour=$1
export VOSK_BIN=$2
out=$3
export VOSK_ROOT
VOSK_ROOT=$(mktemp -d)
trap 'rm -rf "$VOSK_ROOT"' EXIT
export SystemDrive=$VOSK_ROOT/system-drive
mkdir -p "$SystemDrive"
cd "$(dirname "$0")/../.."
scripts/client-world/make >/dev/null
rm -rf "$out"
QT_QPA_PLATFORM=offscreen "$tour" "$out"
