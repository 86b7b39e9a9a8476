#!/usr/bin/env bash
# Side-by-side benchmark of Corvane against restic and BorgBackup (both from Debian) on a seeded
# corpus of about 1.6 GiB, plus the machine's own limits (one core's SHA-256, a warm read of the
# corpus, a plain copy with sync). Writes bench/results.md and prints it.
#
#   bench/run.sh            3 rounds (ROUNDS=5 bench/run.sh for more)
#
# Each round runs every phase for every tool, tools in a rotated order, phase by phase:
# first backup, unchanged backup (restic with and without --force), backup after the mutation,
# verification of all data, restore into a new folder. Everything lives in bench/work/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
work="$root/bench/work"
rounds="${ROUNDS:-3}"
mkdir -p "$work"

need_gib=14
free_gib=$(df -BG --output=avail "$work" | tail -1 | tr -dc 0-9)
df -h "$work"
if (( free_gib < need_gib )); then
  echo "bench: need ${need_gib} GiB free in $work, have ${free_gib} GiB" >&2
  exit 1
fi

missing=()
command -v restic >/dev/null || missing+=(restic)
command -v borg >/dev/null || missing+=(borgbackup)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v openssl >/dev/null || missing+=(openssl)
if (( ${#missing[@]} )); then
  apt-get update -qq
  apt-get install -y "${missing[@]}"
fi

cmake --preset linux >/dev/null
cmake --build --preset linux --target corvane
corvane="$root/build/linux/bin/corvane"
g++ -std=c++20 -O2 -o "$work/corpus-tool" bench/corpus.cpp

corpus="$work/corpus"
if [[ ! -f "$work/corpus.done" ]]; then
  rm -rf "$corpus"
  "$work/corpus-tool" generate "$corpus"
  touch "$work/corpus.done"
fi
# A run stopped after the mutation leaves it applied; reset is harmless otherwise.
"$work/corpus-tool" reset "$corpus"

results="$work/results.tsv"
: > "$results"
printf 'restic %s\nborg %s\n' "$(restic version | cut -d' ' -f2)" "$(borg --version | cut -d' ' -f2)" > "$work/versions.txt"

# measure TOOL PHASE ROUND COMMAND...: one timed run; seconds and peak resident KiB go to results.
measure() {
  local tool="$1" phase="$2" round="$3"
  shift 3
  local timing="$work/time.out"
  if ! /usr/bin/time -f '%e %M' -o "$timing" "$@" >"$work/last.log" 2>&1; then
    echo "bench: $tool $phase failed:" >&2
    tail -20 "$work/last.log" >&2
    exit 1
  fi
  read -r seconds rss < <(tail -1 "$timing")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$tool" "$phase" "$seconds" "$rss" \
    "$(cut -d' ' -f1 /proc/loadavg)" >> "$results"
  printf '  %-8s %-18s %7ss %8s KiB\n' "$tool" "$phase" "$seconds" "$rss"
}

warm_corpus() { find "$corpus" -type f -print0 | xargs -0 cat > /dev/null; }

limits() {
  local round="$1"
  local rate
  rate=$(openssl speed -seconds 3 -evp sha256 -bytes 4194304 2>/dev/null | awk '/^sha256/ {print $2}')
  printf '%s\tlimit\tsha256-kB/s\t%s\t0\t%s\n' "$round" "${rate%k}" "$(cut -d' ' -f1 /proc/loadavg)" >> "$results"
  echo "  sha256 one core: ${rate}B/s"
  warm_corpus
  measure limit warm-read "$round" bash -c "find '$corpus' -type f -print0 | xargs -0 cat > /dev/null"
  rm -rf "$work/copy"
  measure limit copy-sync "$round" bash -c "cp -a '$corpus' '$work/copy' && sync -f '$work/copy'"
  rm -rf "$work/copy"
}

export RESTIC_PASSWORD=bench RESTIC_CACHE_DIR="$work/restic-cache" RESTIC_PROGRESS_FPS=0
export BORG_BASE_DIR="$work/borg-home" BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK=yes
export BORG_RELOCATED_REPO_ACCESS_IS_OK=yes

# Per tool: set up an empty repository, and the commands of each phase.
setup() {
  case "$1" in
    corvane)
      mkdir -p "$work/corvane-dest"
      printf '{"jobs":[{"name":"bench","source":"%s","destination":"%s","keep":10}]}\n' \
        "$corpus" "$work/corvane-dest" > "$work/corvane.json" ;;
    restic) restic init --quiet --repo "$work/restic-repo" --repository-version 2 ;;
    borg) borg init --encryption none "$work/borg-repo" ;;
  esac
}

backup() {
  local tool="$1" phase="$2" round="$3"
  case "$tool" in
    corvane) measure corvane "$phase" "$round" "$corvane" backup -config "$work/corvane.json" ;;
    restic) measure restic "$phase" "$round" restic --quiet --repo "$work/restic-repo" --compression off backup "$corpus" ;;
    borg) measure borg "$phase" "$round" borg create -C none "$work/borg-repo::$phase" "$corpus" ;;
  esac
}

latest_corvane_snapshot() { "$corvane" list -config "$work/corvane.json" 2>/dev/null | tail -1; }

check_all() {
  local tool="$1" round="$2"
  case "$tool" in
    corvane) measure corvane verify "$round" "$corvane" verify -snapshot "$(latest_corvane_snapshot)" ;;
    restic) measure restic verify "$round" restic --quiet --repo "$work/restic-repo" check --read-data ;;
    borg) measure borg verify "$round" borg check --verify-data "$work/borg-repo" ;;
  esac
}

restore_all() {
  local tool="$1" round="$2" target="$work/restore-$1"
  rm -rf "$target"
  case "$tool" in
    corvane) measure corvane restore "$round" "$corvane" restore -snapshot "$(latest_corvane_snapshot)" -target "$target" ;;
    restic) measure restic restore "$round" restic --quiet --repo "$work/restic-repo" restore latest --target "$target" ;;
    borg) mkdir -p "$target"
          measure borg restore "$round" bash -c "cd '$target' && borg extract '$work/borg-repo::mutated'" ;;
  esac
}

clean_tools() {
  rm -rf "$work/corvane-dest" "$work/restic-repo" "$work/borg-repo" "$work/restic-cache" "$work/borg-home" \
    "$work"/restore-*
}

tools=(corvane restic borg)
for (( round = 1; round <= rounds; round++ )); do
  echo "== round $round of $rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  shift_by=$(( (round - 1) % 3 ))
  order=("${tools[@]:shift_by}" "${tools[@]:0:shift_by}")
  clean_tools
  limits "$round"
  warm_corpus
  for t in "${order[@]}"; do setup "$t" >/dev/null; done
  for t in "${order[@]}"; do backup "$t" first "$round"; done
  for t in "${order[@]}"; do backup "$t" unchanged "$round"; done
  measure restic unchanged-force "$round" restic --quiet --repo "$work/restic-repo" --compression off backup --force "$corpus"
  measure borg unchanged-nocache "$round" borg create -C none --files-cache=disabled "$work/borg-repo::nocache" "$corpus"
  "$work/corpus-tool" mutate "$corpus"
  for t in "${order[@]}"; do backup "$t" mutated "$round"; done
  for t in "${order[@]}"; do check_all "$t" "$round"; done
  for t in "${order[@]}"; do restore_all "$t" "$round"; done
  # The restored tree must equal the mutated corpus.
  diff -r "$corpus" "$work/restore-corvane" > /dev/null || { echo "bench: corvane restore differs" >&2; exit 1; }
  "$work/corpus-tool" reset "$corpus"
done
clean_tools

python3 bench/report.py "$results" "$work/versions.txt" "$(nproc)" > bench/results.md
cat bench/results.md
