#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzz target, one after another, for SECONDS seconds
# (first argument, else $CORVANE_FUZZ_SECONDS, else 10), starting from its folder in
# tests/fuzz/corpus. Further arguments choose targets (default: every folder of the corpus).
# New inputs go to build/fuzz/new-corpus/<target> (kept between runs, never the repository's
# corpus); crashes and failed properties go to build/fuzz/findings/<target>, and then the
# script fails. Prints how many inputs each target ran.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${CORVANE_FUZZ_SECONDS:-10}}"
shift || true
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: seconds per target must be a positive number, not '$seconds'" >&2; exit 2; }

./scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for folder in tests/fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi

# The longest input worth trying: patterns and paths are short, documents are bigger.
max_len() {
  case "$1" in
    pattern | safe_path) echo 512 ;;
    *) echo 8192 ;;
  esac
}

out=build/fuzz
rm -rf "$out/findings"
failed=()
for target in "${targets[@]}"; do
  program="$out/bin/fuzz_$target"
  [ -x "$program" ] || { echo "fuzz.sh: no fuzz target named '$target'" >&2; exit 2; }
  mkdir -p "$out/new-corpus/$target" "$out/findings/$target"
  log="$out/findings/$target.log"
  status=0
  "$program" "$out/new-corpus/$target" "tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$target/" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  corpus=$(find "$out/new-corpus/$target" -type f | wc -l)
  echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, $corpus in its new corpus"
  if ((status != 0)) || [ -n "$(ls -A "$out/findings/$target")" ]; then
    echo "fuzz $target: FOUND A FAULT (exit $status); inputs in $out/findings/$target, output in $log" >&2
    grep -E '^(==[0-9]+==ERROR|property failed|SUMMARY)' "$log" >&2 || tail -n 20 "$log" >&2
    failed+=("$target")
  else
    rmdir "$out/findings/$target"
  fi
done
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
