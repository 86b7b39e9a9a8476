#!/usr/bin/env python3
"""Turns bench/work/results.tsv into the markdown table of bench/results.md.

usage: report.py RESULTS VERSIONS CORES

Each line of RESULTS: round, tool, phase, seconds, peak resident KiB, load average (1 min).
The limit of an operation is what this machine needs at least for the work that operation must
do, from its own figures: H, one core's SHA-256 rate; R, a warm read of the corpus; C, a plain
copy of the corpus with one sync. With B the corpus bytes, P the SHA-256 passes over the data
and N the reads of it (both on the two cores), and W the share of the data written durably:
    limit = max((P * B / H + N * R) / cores, W * C)
"""
import os
import statistics
import sys
from collections import defaultdict

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "work", "corpus")

# phase: (label, Corvane phase, restic phase, borg phase, passes, reads, written share, target)
ROWS = [
    ("first backup (verifies the new snapshot)", "first", "first", "first", 4, 2, 1.0,
     "≤ 0.5 × best peer"),
    ("unchanged backup, every file re-read (restic `--force`, borg without files cache)",
     "unchanged", "unchanged-force", "unchanged-nocache", 4, 3, 0.0, "≤ restic `--force`"),
    ("unchanged backup (peers skip files by metadata)", "unchanged", "unchanged", "unchanged",
     4, 3, 0.0, "—"),
    ("backup after changing 2% of files", "mutated", "mutated", "mutated", 4, 3, 0.01, "—"),
    ("verify all data", "verify", "verify", "verify", 2, 1, 0.0, "≤ 0.3 × best peer"),
    ("restore into a new folder (verifies first)", "restore", "restore", "restore", 4, 2, 1.0,
     "≤ 0.6 × best peer"),
]


def corpus_bytes():
    total = 0
    for folder, _, files in os.walk(CORPUS):
        for name in files:
            total += os.lstat(os.path.join(folder, name)).st_size
    return total


def main():
    results, versions, cores = sys.argv[1], sys.argv[2], int(sys.argv[3])
    seconds = defaultdict(list)
    rss = defaultdict(list)
    loads = []
    rounds = set()
    for line in open(results):
        rnd, tool, phase, secs, kib, load = line.rstrip("\n").split("\t")
        rounds.add(rnd)
        seconds[(tool, phase)].append(float(secs))
        rss[(tool, phase)].append(int(kib))
        loads.append(float(load))
    med = {key: statistics.median(v) for key, v in seconds.items()}
    hash_rate = med[("limit", "sha256-kB/s")] * 1000
    read, copy = med[("limit", "warm-read")], med[("limit", "copy-sync")]
    size = corpus_bytes()
    peers = dict(line.split() for line in open(versions))

    out = []
    out.append(f"Medians of {len(rounds)} rounds on a corpus of {size / 2**30:.2f} GiB "
               f"(20,313 files), {cores} cores, warm page cache (the corpus is read before each "
               f"round and fits in memory many times over). Times in seconds; peak resident "
               f"memory in MiB. restic {peers['restic']} always encrypts; its repository is "
               f"format 2 with `--compression off`. borg {peers['borg']}: `--encryption none`, "
               f"`-C none`. Load average during the runs: median {statistics.median(loads):.2f}, "
               f"max {max(loads):.2f}.")
    out.append("")
    out.append("| Operation | Corvane | restic | borg | Corvane ÷ best peer | target | limit | "
               "Corvane ÷ limit | peak RSS Corvane / restic / borg |")
    out.append("|---|---:|---:|---:|---:|---|---:|---:|---|")
    for label, ours, restic, borg, passes, reads, written, target in ROWS:
        c, r, b = med[("corvane", ours)], med[("restic", restic)], med[("borg", borg)]
        best = min(r, b)
        limit = max((passes * size / hash_rate + reads * read) / cores, written * copy)
        mem = " / ".join(f"{max(rss[(t, p)]) / 1024:.0f}"
                         for t, p in (("corvane", ours), ("restic", restic), ("borg", borg)))
        out.append(f"| {label} | {c:.2f} | {r:.2f} | {b:.2f} | {c / best:.2f} | {target} | "
                   f"{limit:.2f} | {c / limit:.2f} | {mem} |")
    out.append("")
    out.append(f"Machine figures (medians): SHA-256 on one core {hash_rate / 1e9:.2f} GB/s "
               f"(`openssl speed -evp sha256 -bytes 4194304`); warm read of the corpus "
               f"{read:.2f} s ({size / read / 1e9:.2f} GB/s); plain copy with one sync "
               f"{copy:.2f} s (`cp -a` then `sync -f`).")
    out.append("")
    out.append("limit = max((P × B ÷ H + N × R) ÷ cores, W × C): B corpus bytes, H one core's "
               "SHA-256 rate, R the warm read, C the copy with sync; P SHA-256 passes and N reads "
               "of the data that the operation must make (first backup: chunk and whole-file "
               "digests while storing and again while verifying, P=4, N=2; unchanged: the same "
               "passes, plus one read of every existing object, which is compared with the chunk "
               "it should hold, P=4, N=3; verify P=2, N=1; restore "
               "verifies then copies, P=4, N=2), W the share written durably.")
    print("\n".join(out))


if __name__ == "__main__":
    main()
