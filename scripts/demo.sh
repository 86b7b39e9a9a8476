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
echo "== corvane check: can the source be read and the destination written?"
"$corvane" check -config "$scratch/config.json"
echo
echo "Done. Everything is in $scratch."
