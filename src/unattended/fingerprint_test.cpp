/*
 * Pins the fingerprint format in two ways. A ListingDouble serves in-memory Windows and POSIX
 * trees, so exact digests can be checked for both flavours on any host. A Tree built in a
 * temporary folder checks the host's own file system against lines spelled out by hand. The double
 * answers linkStatus and listings from one map, so the walk sees links, missing paths and odd
 * names exactly as they were added. The real-tree tests then change one thing at a time and check
 * whether the digest moves, and which links are refused.
 */
#include "unattended/fingerprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "base/quote.h"
#include "platform/sha256.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// Nanoseconds per second, the unit of modifiedNanos and of the times given to setTimes here.
constexpr int64_t kSecond = 1'000'000'000;

// A file system that serves the listings of a tree held in memory, in either path flavour, so
// that both flavours' fingerprints can be pinned on every build. It lists each folder in
// reverse name order; the fingerprint must sort.
class ListingDouble : public FileSystem {
 public:
  explicit ListingDouble(PathFlavour flavour) : flavour_(flavour) {}

  // Records one entry under its comparison key, so adding the same path again in any spelling the
  // key folds together replaces the earlier entry. The stored DirEntry keeps the base name as
  // written, which is what listings hand back.
  ListingDouble& add(std::string_view path, FileKind kind, int64_t size = 0, int64_t modified = 0) {
    FileInfo info;
    info.kind = kind;
    info.size = size;
    info.modifiedNanos = modified;
    entries_[key(path)] = {baseName(flavour_, path), info};
    return *this;
  }

  // Answers from the map without following anything, so a symlink or reparse point added here is
  // reported as such. An unknown path gives a notFound error whose message the missing-source case
  // expects word for word.
  Result<FileInfo> linkStatus(const std::string& path) override {
    auto found = entries_.find(key(path));
    if (found == entries_.end()) return fail(Error("lstat " + path + ": no such file or directory", ErrorKind::notFound));
    return found->second.info;
  }

  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override {
    std::vector<DirEntry> listing;
    for (const auto& [entry, item] : entries_) {
      // A child is an entry whose parent key equals the folder's key. Inserting each at the front
      // turns the map's ascending key order into descending order, so a walk that did not sort
      // would produce other lines. The first test keeps the folder out of its own listing should
      // its parent path come back as itself.
      if (entry != key(path) && key(parentPath(flavour_, entry)) == key(path)) listing.insert(listing.begin(), item);
    }
    return std::unique_ptr<DirReader>(std::make_unique<Reader>(std::move(listing)));
  }

  // Every other operation fails with an error naming the double, so a fingerprint that tried to
  // stat, open or write anything would fail its test.
  Result<FileInfo> status(const std::string& path) override { return fail(unsupported(path)); }
  Result<std::unique_ptr<File>> openRead(const std::string& path) override { return fail(unsupported(path)); }
  Result<std::unique_ptr<File>> createExclusive(const std::string& path, int) override { return fail(unsupported(path)); }
  Result<std::unique_ptr<File>> openAppend(const std::string& path, int) override { return fail(unsupported(path)); }
  Status makeDir(const std::string& path, int) override { return fail(unsupported(path)); }
  Status rename(const std::string& from, const std::string&) override { return fail(unsupported(from)); }
  Status remove(const std::string& path) override { return fail(unsupported(path)); }
  Status setTimes(const std::string& path, int64_t, int64_t) override { return fail(unsupported(path)); }
  Status syncDir(const std::string& path) override { return fail(unsupported(path)); }
  Result<bool> syncFileSystem(const std::string& path) override { return fail(unsupported(path)); }
  Result<std::string> absolute(const std::string& path) override { return fail(unsupported(path)); }
  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override { return fail(unsupported(path)); }

 private:
  class Reader : public DirReader {
   public:
    explicit Reader(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
    Result<std::optional<DirEntry>> next() override {
      // An empty optional marks the end of the listing; each call returns a copy of the next
      // entry.
      if (next_ == entries_.size()) return std::optional<DirEntry>();
      return std::optional<DirEntry>(entries_[next_++]);
    }

   private:
    std::vector<DirEntry> entries_;
    size_t next_ = 0;
  };

  // The fingerprint reads listings only; anything else is a fault of its own.
  static Error unsupported(const std::string& path) { return Error("the listing double serves no more than listings: " + path); }

  // Paths compare as the flavour compares them: Windows ignores letter case.
  std::string key(std::string_view path) const { return pathCompareKey(flavour_, cleanPath(flavour_, path)); }

  PathFlavour flavour_;
  std::map<std::string, DirEntry> entries_;  // by key
};

// A Windows tree: non-ASCII and unprintable names, a file dated before 1970, exclusions by name,
// by whole relative path and by folder, and a link inside the excluded folder.
ListingDouble windowsTree() {
  ListingDouble fs(PathFlavour::windows);
  // In byte order "B.txt" comes before "a.txt", since upper-case letters sort first. "Cache" is
  // excluded, so the walk never lists it and its reparse point raises no error. The share root is
  // only reached in the two-source case.
  fs.add("C:\\Data", FileKind::directory)
      .add("C:\\Data\\B.txt", FileKind::regular, 3, 1700000000123456789)
      .add("C:\\Data\\a.txt", FileKind::regular, 0, -86400 * kSecond)
      .add("C:\\Data\\Cache", FileKind::directory)
      .add("C:\\Data\\Cache\\inner", FileKind::reparsePoint)
      .add("C:\\Data\\Reports", FileKind::directory)
      .add("C:\\Data\\Reports\\2024", FileKind::directory)
      .add("C:\\Data\\Reports\\2024\\Báo cáo Q1.xlsx", FileKind::regular, 4096, 1710000000 * kSecond)
      .add("C:\\Data\\Reports\\2024\\old.bak", FileKind::regular, 1, 1)
      .add("C:\\Data\\Reports\\old.bak", FileKind::regular, 2, 2)
      .add("C:\\Data\\Reports\\scratch.tmp", FileKind::regular, 4, 4)
      .add("C:\\Data\\Reports\\KEEP.TMP", FileKind::regular, 5, 5)
      .add("C:\\Data\\Reports\\zero\u200bwidth.txt", FileKind::regular, 7, 7)
      .add("C:\\Data\\Reports\\tag\U000E0001.txt", FileKind::regular, 11, 11)
      .add("C:\\Data\\Reports\\📁 folder", FileKind::directory)
      .add("\\\\NAS\\Share\\", FileKind::directory)
      .add("\\\\NAS\\Share\\x.txt", FileKind::regular, 1, 1);
  return fs;
}

Job windowsJob() {
  Job job;
  job.Source = "C:\\Data";
  job.Exclude = std::vector<std::string>{"*.tmp", "Cache", "Reports\\2024\\*.bak"};
  return job;
}

// A POSIX tree whose names need every kind of quoting: quotes, backslashes, control characters,
// an invalid byte, non-ASCII text and a line separator; and a FIFO, which is an "other" entry.
ListingDouble posixTree() {
  ListingDouble fs(PathFlavour::posix);
  // The link sits in the excluded Cache. The FIFO gets an ordinary file line, because the walk
  // writes one for anything that is neither a folder nor a link. "old" is dated one nanosecond
  // before 1970.
  fs.add("/srv/data", FileKind::directory)
      .add("/srv/data/Docs", FileKind::directory)
      .add("/srv/data/Docs/a.tmp", FileKind::regular, 1, 1)
      .add("/srv/data/Docs/sub", FileKind::directory)
      .add("/srv/data/Docs/sub/c.tmp", FileKind::regular, 3, 3)
      .add("/srv/data/Cache", FileKind::directory)
      .add("/srv/data/Cache/link", FileKind::symlink)
      .add("/srv/data/say \"hi\".txt", FileKind::regular, 1, 10)
      .add("/srv/data/back\\slash", FileKind::regular, 2, 20)
      .add("/srv/data/tab\there", FileKind::regular, 3, 30)
      .add("/srv/data/nl\nline", FileKind::regular, 4, 40)
      .add("/srv/data/ctl\x01", FileKind::regular, 5, 50)
      .add("/srv/data/del\x7f", FileKind::regular, 6, 60)
      .add("/srv/data/bad\xff" "byte", FileKind::regular, 7, 70)
      .add("/srv/data/tiếng Việt.txt", FileKind::regular, 8, 80)
      .add("/srv/data/para\u2028sep", FileKind::regular, 9, 90)
      .add("/srv/data/old", FileKind::regular, 9, -1)
      .add("/srv/data/fifo", FileKind::other, 0, 100);
  return fs;
}

TEST(SourceFingerprint, DigestsTheListingLinesOfBothFlavours) {
  ListingDouble windows = windowsTree();
  ListingDouble posix = posixTree();
  Job windowsBoth = windowsJob();
  windowsBoth.Source = "D:\\Elsewhere";  // ignored: the list wins
  // Both sources feed one digest, each announced by its own source line before its entries.
  windowsBoth.Sources = {"C:\\Data", "\\\\NAS\\Share\\"};
  Job posixJob;
  posixJob.Source = "/srv/data";
  posixJob.Exclude = std::vector<std::string>{"Docs/*.tmp", "Cache"};

  struct Case {
    const char* name;
    // This is a reference member, so the double is still reached as a mutable FileSystem even
    // though the Case array is const.
    ListingDouble& fs;
    PathFlavour flavour;
    Job job;
    const char* digest;
  };
  // The digests are pinned constants. Any change to the line format, quoting, separator, order or
  // exclusion handling alters them, and a stored Saved fingerprint would then no longer match.
  const Case cases[] = {
      {"windows tree", windows, PathFlavour::windows, windowsJob(),
       "237ddd42eee03b872027127ec106d84e494ae31fb2922f9321b143d36d35633e"},
      {"two sources", windows, PathFlavour::windows, windowsBoth,
       "68d52b3c5c4c8aaed95a0f8ebbdbeab10e1e179904aaa1343bb2e924b6e52773"},
      {"posix tree", posix, PathFlavour::posix, posixJob,
       "d0e8146d783ea4f9aa868b0d5c75887fbc891703b27a55947dbf73c2aef8c52b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto digest = sourceFingerprint(c.fs, c.flavour, c.job);
    ASSERT_TRUE(digest) << digest.error().message();
    EXPECT_EQ(*digest, c.digest);
  }
}

TEST(SourceFingerprint, AnEmptySourceGivesItsSourceLineAlone) {
  ListingDouble fs(PathFlavour::windows);
  fs.add("C:\\Data", FileKind::directory);
  Job job;
  job.Source = "C:\\Data";
  auto digest = sourceFingerprint(fs, PathFlavour::windows, job);
  ASSERT_TRUE(digest) << digest.error().message();
  EXPECT_EQ(*digest, "3ec06525ebe54421779c6a17cbcf022ba64c579a69973b298068ed49e7c01d4b");
  // With nothing under the source, only its line is hashed. As spelled out here, quote wraps the
  // path in double quotes and doubles the backslash.
  EXPECT_EQ(*digest, sha256Hex("source:\"C:\\\\Data\"\n"));
}

TEST(SourceFingerprint, RefusesWhatIsNotAPlainFolderAndPassesListingErrorsOn) {
  struct Case {
    const char* name;
    const char* source;
    const char* extra;  // one more entry under C:\Data
    FileKind extraKind;
    const char* message;
  };
  const Case cases[] = {
      {"source is a file", "C:\\Data\\B.txt", nullptr, FileKind::regular, "unsupported source: C:\\Data\\B.txt"},
      {"source is a junction", "C:\\Junction", nullptr, FileKind::regular, "unsupported source: C:\\Junction"},
      {"link outside the exclusions", "C:\\Data", "C:\\Data\\Reports\\2024\\link", FileKind::symlink,
       "unsupported link/reparse point: C:\\Data\\Reports\\2024\\link"},
      {"junction outside the exclusions", "C:\\Data", "C:\\Data\\Reports\\mount", FileKind::reparsePoint,
       "unsupported link/reparse point: C:\\Data\\Reports\\mount"},
      {"missing source", "C:\\Gone", nullptr, FileKind::regular, "lstat C:\\Gone: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh windowsTree, so windowsJob's exclusions still hide Cache\inner
    // and only the case's own entry or source can fail. The link errors name the source joined
    // with the relative path. The missing source fails at linkStatus, and the double's message is
    // passed on unchanged.
    ListingDouble fs = windowsTree();
    fs.add("C:\\Junction", FileKind::reparsePoint);
    if (c.extra) fs.add(c.extra, c.extraKind);
    Job job = windowsJob();
    job.Source = c.source;
    auto digest = sourceFingerprint(fs, PathFlavour::windows, job);
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().message(), c.message);
  }
}

TEST(SourceFingerprint, TheSourceLineKeepsTheSpellingOfTheConfiguration) {
  ListingDouble fs = windowsTree();
  std::set<std::string> digests;
  // The double resolves all three spellings to the same folder, so listings and entry lines agree.
  // The source line quotes the configured text, which is why three distinct digests are expected.
  for (const char* spelling : {"C:\\Data", "C:\\Data\\", "c:\\data"}) {
    Job job = windowsJob();
    job.Source = spelling;
    auto digest = sourceFingerprint(fs, PathFlavour::windows, job);
    ASSERT_TRUE(digest) << spelling << ": " << digest.error().message();
    digests.insert(*digest);
  }
  EXPECT_EQ(digests.size(), 3u);
}

// A real tree in the host flavour. Names the flavour allows, and times set explicitly (in whole
// 100-nanosecond steps, which both platforms keep).
class Tree {
 public:
  // Builds src with a nested folder, a file dated before 1970, an empty folder that must still
  // give a dir line, and two excluded items. On POSIX it also adds a name with quotes, a backslash
  // and a tab, which Windows names cannot hold.
  Tree() {
    source = dir.mkdir("src");
    file("Reports/2024/Báo cáo Q1.txt", "quarter", 1710000000 * kSecond + 123456700);
    // The extra -500 ns stays a whole number of 100 ns steps while making the time negative and
    // not a whole second, which pins how such times are written.
    file("old.txt", "before 1970", -86400 * kSecond - 500);
    file("B.txt", "abc", 1700000000 * kSecond);
    dir.mkdir("src/Empty");
    file("Cache/skipped.bin", "excluded", kSecond);
    file("notes.tmp", "excluded", kSecond);
    if (posix()) file("say \"hi\"\\\t.txt", "q", 2 * kSecond);
    job.Source = source;
    job.Exclude = std::vector<std::string>{"*.tmp", "Cache"};
  }

  static bool posix() { return hostFlavour() == PathFlavour::posix; }

  // Writes the content and then passes `modified` as both times to setTimes, so the listed
  // modification time is exactly the value the expected lines spell out. A failing ASSERT here
  // leaves only this helper.
  void file(const std::string& relative, std::string_view content, int64_t modified) {
    std::string path = dir.write("src/" + relative, content);
    Status set = hostFileSystem().setTimes(path, modified, modified);
    ASSERT_TRUE(set) << set.error().message();
  }

  std::string fingerprint() {
    auto digest = sourceFingerprint(hostFileSystem(), hostFlavour(), job);
    EXPECT_TRUE(digest) << digest.error().message();
    // On failure this returns an empty string so the caller's comparison still runs; the EXPECT
    // has already marked the test as failed.
    return digest ? *digest : "";
  }

  TempDir dir;
  std::string source;
  Job job;
};

TEST(RealTreeFingerprint, SumsTheListingOfTheHostFlavour) {
  Tree t;
  // The lines are written by hand in byte order: "B.txt", "Empty", "Reports", then "old.txt" and
  // "say…", with upper case first. Sizes are content lengths, such as 11 for "before 1970" and 7
  // for "quarter". Cache and notes.tmp are excluded, and Empty still has its dir line. On Windows
  // the separator is a backslash, which quoting doubles.
  std::string lines = Tree::posix() ? "file:\"B.txt\":3:1700000000000000000\n"
                                "dir:\"Empty\"\n"
                                "dir:\"Reports\"\n"
                                "dir:\"Reports/2024\"\n"
                                "file:\"Reports/2024/Báo cáo Q1.txt\":7:1710000000123456700\n"
                                "file:\"old.txt\":11:-86400000000500\n"
                                "file:\"say \\\"hi\\\"\\\\\\t.txt\":1:2000000000\n"
                              : "file:\"B.txt\":3:1700000000000000000\n"
                                "dir:\"Empty\"\n"
                                "dir:\"Reports\"\n"
                                "dir:\"Reports\\\\2024\"\n"
                                "file:\"Reports\\\\2024\\\\Báo cáo Q1.txt\":7:1710000000123456700\n"
                                "file:\"old.txt\":11:-86400000000500\n";
  // The source line quotes the temporary folder's path, so the expected digest is built at run
  // time instead of pinned.
  EXPECT_EQ(t.fingerprint(), sha256Hex("source:" + quote(t.source) + "\n" + lines));
}

TEST(RealTreeFingerprint, ChangesWithNamesSizesAndTimesButNotWithContentAlone) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> change;
    bool changes;
  };
  // Each case builds a fresh Tree, so only its own change separates the two digests. Other bytes
  // of the same length with the same time leave the digest alone because the walk never reads
  // contents. A new file under Cache or a new .tmp file is removed by the exclusions before
  // hashing.
  const Case cases[] = {
      {"new empty folder", [](Tree& t) { t.dir.mkdir("src/Reports/New"); }, true},
      {"renamed file",
       [](Tree& t) {
         // A failing ASSERT inside the lambda ends only the lambda, so the comparison below still
         // runs.
         ASSERT_TRUE(hostFileSystem().rename(t.dir.at("src/B.txt"), t.dir.at("src/C.txt")));
       },
       true},
      {"new modification time", [](Tree& t) { t.file("B.txt", "abc", 1700000001 * kSecond); }, true},
      {"new size", [](Tree& t) { t.file("B.txt", "abcd", 1700000000 * kSecond); }, true},
      {"same size and time, other bytes", [](Tree& t) { t.file("B.txt", "xyz", 1700000000 * kSecond); }, false},
      {"inside an excluded folder", [](Tree& t) { t.file("Cache/more.bin", "x", kSecond); }, false},
      {"an excluded file", [](Tree& t) { t.file("other.tmp", "x", kSecond); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    std::string before = tree.fingerprint();
    c.change(tree);
    EXPECT_EQ(tree.fingerprint() != before, c.changes);
  }
}

// Makes a link that the file system then reports as a link (under Wine, made links are not).
Status makeReportedLink(const std::string& target, const std::string& link, bool toDirectory) {
  // Returns an error when the link cannot be made or when linkStatus does not report it as a link;
  // the callers turn either into a skip.
  if (Status made = testing::makeSymlink(target, link, toDirectory); !made) return made;
  auto info = hostFileSystem().linkStatus(link);
  if (!info || !info->isLink()) return fail("the link " + link + " is not reported as a link here");
  return ok();
}

TEST(RealTreeFingerprint, ALinkCountsOnlyOutsideTheExclusions) {
  Tree t;
  // The file link lies inside the excluded Cache, so the digest must still succeed.
  Status linked = makeReportedLink(t.dir.at("src/B.txt"), t.dir.at("src/Cache/link"), false);
  if (!linked) GTEST_SKIP() << "cannot make a link here: " << linked.error().message();
  auto digest = sourceFingerprint(hostFileSystem(), hostFlavour(), t.job);
  EXPECT_TRUE(digest) << digest.error().message();

  // This folder link points back to Reports from inside it. The link test comes before the folder
  // test, so the walk stops with an error at the link itself and never descends into the cycle.
  linked = makeReportedLink(t.dir.at("src/Reports"), t.dir.at("src/Reports/2024/up"), true);
  if (!linked) GTEST_SKIP() << "cannot make a folder link here: " << linked.error().message();
  digest = sourceFingerprint(hostFileSystem(), hostFlavour(), t.job);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().message(), "unsupported link/reparse point: " + t.dir.at("src/Reports/2024/up"));
}

TEST(RealTreeFingerprint, ASourceThatIsAFileIsUnsupported) {
  Tree t;
  // A regular file as the source is refused in sumSource before any listing, and the message
  // carries the configured path.
  t.job.Source = t.dir.at("src/B.txt");
  auto digest = sourceFingerprint(hostFileSystem(), hostFlavour(), t.job);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().message(), "unsupported source: " + t.job.Source);
}

}  // namespace
}  // namespace corvane
