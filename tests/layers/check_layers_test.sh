#!/usr/bin/env bash
# check_layers_test.sh ROOT: the tree passes scripts/check-layers; copies with an upward include,
# an include of another engine module's headers without linking it, and a library that does not
# link what it includes each fail with a line naming the file.
set -uo pipefail
root="$1"
check="$root/scripts/check-layers"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 "$check" "$root" >/dev/null || fail "the tree itself breaks its layers"

# expect_breach NAME EXPECTED-TEXT EDIT...: applies the edit to a fresh copy and expects a failure
# whose output names EXPECTED-TEXT.
expect_breach() {
  local name="$1" expected="$2"; shift 2
  local copy="$scratch/$name"
  mkdir -p "$copy" && cp -r "$root/src" "$copy/"
  (cd "$copy" && eval "$@") || fail "$name: the edit did not apply"
  local out rc
  out="$(python3 "$check" "$copy" 2>&1)"; rc=$?
  [ "$rc" -eq 1 ] || fail "$name: exit $rc, expected 1 ($out)"
  grep -qF -- "$expected" <<<"$out" || fail "$name: no line naming '$expected' in: $out"
}

expect_breach upward "src/util/ZalLog.cpp" \
  "echo '#include \"scheduling/CoroutineController.h\"' >> src/util/ZalLog.cpp"
expect_breach platform-upward "src/platform/core/Object.cpp" \
  "echo '#include \"util/ZalLog.h\"' >> src/platform/core/Object.cpp"
expect_breach unlinked-module "navigation uses platform/resources/" \
  "sed -i 's/ gr_platform_resources//' src/navigation/CMakeLists.txt"
expect_breach unlinked-library "src/analytics uses gm/ but does not link gr_gm" \
  "sed -i 's/DEPS gr_gm /DEPS /' src/analytics/CMakeLists.txt"
expect_breach unlinked-engine-module "platform/ui uses platform/render/" \
  "sed -i 's/ gr_platform_render)/)/' src/platform/ui/sources.cmake"
expect_breach undeclared-folder "src/extra/" "mkdir -p src/extra"
echo "check-layers: the tree passes and every breach is named"
