/*
 * Computes the source fingerprint by walking each source of a job through one FingerprintWalk that
 * feeds a single shared Sha256 digest, so the lines of every source land in one hash in the order
 * effectiveSources gives them. sumSource checks and announces a source, then sumFolder recurses
 * through its listings, testing the exclusions before it looks at an entry's kind. The first error
 * from either stops the whole walk, and then no digest is returned.
 */
#include "unattended/fingerprint.h"

#include "base/quote.h"
#include "platform/sha256.h"

namespace corvane {
namespace {

class FingerprintWalk {
 public:
  FingerprintWalk(FileSystem& fs, PathFlavour flavour, const Job& job, Sha256& digest)
      : fs_(fs), flavour_(flavour), job_(job), digest_(digest) {}

  Status sumSource(const std::string& source) {
    auto info = fs_.linkStatus(source);
    if (!info) return fail(info.error());
    // A link to a folder is refused as well, because isLink is tested next to isDirectory.
    if (!info->isDirectory() || info->isLink()) return fail("unsupported source: " + source);
    digest_.update("source:" + quote(source) + "\n");
    return sumFolder(source, "");
  }

 private:
  // Sums the entries of the folder at `relative` under `source` (empty for the source itself).
  Status sumFolder(const std::string& source, const std::string& relative) {
    auto entries = fs_.readDir(relative.empty() ? source : joinPath(flavour_, source, relative));
    if (!entries) return fail(entries.error());
    for (const DirEntry& entry : *entries) {
      // Lines carry paths relative to the source, such as "Reports" and then "Reports\2024" on
      // Windows.
      std::string path = relative.empty() ? entry.name : relative + pathSeparator(flavour_) + entry.name;
      // An excluded entry is not looked at at all, so an excluded link is no error.
      if (excluded(flavour_, path, job_)) continue;
      if (entry.info.isLink()) return fail("unsupported link/reparse point: " + joinPath(flavour_, source, path));
      if (entry.info.isDirectory()) {
        digest_.update("dir:" + quote(path) + "\n");
        // Recursing here, before the next sibling, makes the order depth first: a folder's line is
        // followed by every line beneath it.
        if (Status below = sumFolder(source, path); !below) return below;
        continue;
      }
      digest_.update("file:" + quote(path) + ":" + std::to_string(entry.info.size) + ":" +
                     std::to_string(entry.info.modifiedNanos) + "\n");
    }
    return ok();
  }

  FileSystem& fs_;
  PathFlavour flavour_;
  const Job& job_;
  Sha256& digest_;
};

}  // namespace

Result<std::string> sourceFingerprint(FileSystem& fs, PathFlavour flavour, const Job& job) {
  Sha256 digest;
  FingerprintWalk walk(fs, flavour, job, digest);
  for (const std::string& source : job.effectiveSources()) {
    if (Status summed = walk.sumSource(source); !summed) return fail(summed.error());
  }
  return digest.finishHex();
}

}  // namespace corvane
