// A FileSystem double that knows what a power cut would leave behind. It passes every call to
// another file system and keeps, for everything below its root, two pictures: the live one and
// the durable one. A file's bytes become durable only when the file is synced, and a folder's
// entries (files and folders made, renamed or removed in it) only when that folder is synced
// (syncDir); syncFileSystem makes everything durable at once. What exists below the root when
// the double is made counts as durable. Lock files are left out of both pictures.
//
// cutPowerAt(n) makes call number n and every later one fail without reaching the disk;
// writeSurvivors then rebuilds, in a new folder, the tree the computer would find on restart:
// only durable entries, each file with its durable bytes (empty when it was never synced).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace corvane::testing {

class PowerLossFileSystem : public FileSystem {
 public:
  PowerLossFileSystem(FileSystem& inner, std::string root);

  // Call number `n` (1-based, counting every operation of files, folders and listings) and all
  // after it fail with "power lost".
  void cutPowerAt(int n);
  bool powerCut() const;
  // Answers syncFileSystem as a platform that cannot flush a whole file system does (false),
  // so that the callers' folder-by-folder path is what gets tested.
  void refuseWholeFlushes() { refuseWholeFlushes_ = true; }
  int calls() const;
  // Writes the surviving tree below `copy`, which must not exist yet.
  Status writeSurvivors(const std::string& copy) const;

  Result<FileInfo> linkStatus(const std::string& path) override;
  Result<FileInfo> status(const std::string& path) override;
  Result<std::unique_ptr<File>> openRead(const std::string& path) override;
  Result<std::unique_ptr<File>> createExclusive(const std::string& path, int mode) override;
  Result<std::unique_ptr<File>> openAppend(const std::string& path, int mode) override;
  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override;
  Status makeDir(const std::string& path, int mode) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  Status setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) override;
  Status syncDir(const std::string& path) override;
  Result<bool> syncFileSystem(const std::string& path) override;
  Result<std::string> absolute(const std::string& path) override;
  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override;

  // Used by the double's files and listings: counts one call and fails it once the power is
  // cut.
  Status pass(const std::string& operation, const std::string& path);
  // A file's bytes as written, and as synced.
  void appended(int node, std::span<const std::byte> data);
  void synced(int node);

 private:
  struct Node {
    bool directory = false;
    std::map<std::string, int> liveEntries, durableEntries;
    std::string liveData, durableData;
  };
  struct Place {
    int parent;        // the folder's node
    std::string name;  // the entry's name in it
  };

  // Where `path` lies in the live tree: its folder's node and its name; nothing for a path
  // outside the root, the root itself, or below a folder the double does not know.
  std::optional<Place> place(const std::string& path) const;
  std::optional<int> liveNode(const std::string& path) const;
  int addNode(bool directory);
  void scan(int node, const std::string& path);
  Status writeTree(int node, const std::string& path) const;
  Result<std::unique_ptr<File>> track(Result<std::unique_ptr<File>> file, const std::string& path,
                                      std::optional<int> node);

  FileSystem& inner_;
  std::string root_;
  mutable std::mutex mutex_;
  std::vector<Node> nodes_;
  int calls_ = 0;
  int cutAt_ = 0;
  bool refuseWholeFlushes_ = false;
};

}  // namespace corvane::testing
