#!/usr/bin/env bash
# Builds corvane, makes a sample folder and a job for it in a scratch folder, and runs the job
# from the console, saying what each step did.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target corvane
corvane="$PWD/build/linux/bin/corvane"

scratch="$(mktemp -d /tmp/corvane-demo.XXXXXX)"
mkdir -p "$scratch/Documents/Reports/2026" "$scratch/Documents/Empty"
printf 'Quarterly figures\n' > "$scratch/Documents/Reports/2026/q1.txt"
printf 'Meeting notes <draft> & ideas\n' > "$scratch/Documents/Reports/notes.txt"
printf 'scratch\n' > "$scratch/Documents/cache.tmp"
cat > "$scratch/config.json" <<JSON
{
  "jobs": [
    {"name": "Documents", "source": "$scratch/Documents", "destination": "$scratch/Backups",
     "exclude": ["*.tmp"], "keep": 3}
  ]
}
JSON

echo "Sample job in $scratch/config.json: $scratch/Documents -> $scratch/Backups"
echo
step() { echo; echo "== $1"; shift; echo "\$ corvane $*"; "$corvane" "$@"; }

step "check: can the source be read and the destination written?" check -config "$scratch/config.json"
step "backup: a first snapshot (*.tmp is excluded)" backup -config "$scratch/config.json"
printf 'Second quarter\n' > "$scratch/Documents/Reports/2026/q2.txt"
step "backup again after adding q2.txt: only the new chunk is stored" backup -config "$scratch/config.json"
step "list: the snapshots of the job, oldest first" list -config "$scratch/config.json"
latest="$("$corvane" list -config "$scratch/config.json" 2>/dev/null | tail -n 1)"
step "verify: every chunk of the newest snapshot is read and checked" verify -snapshot "$latest"
echo "(no output: the snapshot is complete and exact)"
step "restore: the newest snapshot into a new folder" restore -snapshot "$latest" -target "$scratch/Restored"
echo
echo "Restored files:"
(cd "$scratch/Restored" && find . -type f | sort)
diff -r --exclude='*.tmp' "$scratch/Documents" "$scratch/Restored" && echo "The restored tree equals the source (without the excluded *.tmp file)."
echo "Done. Everything is in $scratch."
