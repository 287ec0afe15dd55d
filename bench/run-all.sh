#!/bin/bash
# Runs every benchmark of a build (default build/release/bench), under a private X server when
# no display is set: most of them draw into X11 windows. Exits 1 when a benchmark exits non-zero
# or reports an error of one of its cases (Google Benchmark's "ERROR OCCURRED").
set -u
dir=${1:-build/release/bench}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
failed=()
log=$(mktemp "${TMPDIR:-/tmp}/kp-bench-log.XXXXXX")
trap 'rm -f "$log"' EXIT
for b in "$dir"/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "=== $name"
  "$b" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    failed+=("$name (exit $rc)")
  elif grep -q 'ERROR OCCURRED' "$log"; then
    failed+=("$name (a case reported an error)")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks that failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "all benchmarks ran"
