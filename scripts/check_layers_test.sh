#!/usr/bin/env bash
# The layer check against small trees of its own: each case plants one
# include (or one map) and expects the check's exit code and line.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check-layers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of three layers, low to high: platform/base, lib, app; app's tests
# may also use platform/testing, lib/testing holds lib's test doubles, and
# only app's start-up file may reach the backend it chooses.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"/{docs,platform/base,platform/testing,lib/testing,backend,app}
  cd "$work/tree"
  cat > docs/architecture.md <<'EOF'
```layers
platform/base:
platform/testing test-support: platform/base
lib: platform/base
lib/testing test-support: lib
backend: platform/base
app: lib
app/main.cpp: backend
tools: *
```
EOF
  echo '#pragma once' > platform/base/bytes.h
  echo '#pragma once' > platform/testing/root.h
  echo '#include "base/bytes.h"' > lib/lib.h
  echo '#include "lib/lib.h"' > lib/testing/fake.h
  printf '#include "lib/lib.h"\n#include "base/bytes.h"\n' > app/app.cpp
  printf '#include "lib/testing/fake.h"\n#include "testing/root.h"\n' > app/app_test.cpp
  echo '#pragma once' > backend/host.h
  echo '#include "backend/host.h"' > app/main.cpp
  git init -q .
}

# expect <case> <exit code> <text the output holds>
expect() {
  local output status=0
  output=$("$check" "$work/tree" 2>&1) || status=$?
  if [ "$status" -ne "$2" ] || ! grep -qF -- "$3" <<<"$output"; then
    echo "FAIL $1: exit $status, expected $2 and \"$3\"; output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

make_tree
expect "a tree that keeps to its layers" 0 "every include keeps to the layers"

make_tree
echo '#include "app/app.h"' >> lib/lib.h
touch app/app.h
expect "an include of a higher folder" 1 'lib/lib.h:2: lib may not include app ("app/app.h")'

make_tree
echo '#include "testing/root.h"' >> app/app.cpp
expect "test support in product code" 1 "app may not include platform/testing"

make_tree
echo '#include "backend/host.h"' >> app/app.cpp
expect "the backend outside the start-up file" 1 "app may not include backend"

make_tree
echo '#include "lib/testing/fake.h"' > platform/base/base_test.cpp
expect "a test double of a higher folder" 1 "platform/base may not include lib/testing"

make_tree
echo '#include "lib/missing.h"' >> app/app.cpp
expect "an include the tree does not hold" 1 'cannot tell where "lib/missing.h" lives'

make_tree
sed -i 's|^platform/base:$|platform/base: app|' docs/architecture.md
expect "layers that run in a circle" 2 "the layers have a cycle"

make_tree
sed -i 's|^tools: \*$|lib tests: app\ntools: *|' docs/architecture.md
expect "a cycle through tests" 2 "the layers have a cycle: "

make_tree
mkdir -p other && echo '#include "base/bytes.h"' > other/x.cpp
expect "a folder the map does not name" 2 "other/x.cpp lies in no folder of the map"

make_tree
mkdir tools && touch app/app.h && echo '#include "app/app.h"' > tools/t.cpp
expect "the top may include anything" 0 "every include keeps to the layers"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
