/*
 * Shadows a real file system with a tree of nodes, so the tree left after a simulated power cut
 * can be rebuilt. For each folder the tree records live and durable entries, and for each file
 * live and durable bytes. Every call, including those on opened files and listings, goes through
 * pass, which counts it and refuses it once the cut is reached. Calls that change the tree update
 * only the live picture, and only after the inner call succeeded. sync, syncDir and syncFileSystem
 * copy live to durable. The node bookkeeping shares one mutex with pass, so every method calls
 * pass before taking that lock.
 */
#include "support/power_loss_fs.h"

namespace corvane::testing {
namespace {

class PowerLossFile : public File {
 public:
  PowerLossFile(PowerLossFileSystem& fs, std::unique_ptr<File> inner, std::string path, std::optional<int> node)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)), node_(node) {}

  Result<size_t> read(std::span<std::byte> buffer) override {
    if (Status s = fs_.pass("read", path_); !s) return fail(s.error());
    return inner_->read(buffer);
  }
  Status write(std::span<const std::byte> data) override {
    // A write refused by the cut never reaches the disk and is not recorded. A write that succeeds
    // is recorded only for a tracked file; node_ is empty for read-only opens and paths outside
    // the known tree.
    if (Status s = fs_.pass("write", path_); !s) return s;
    Status written = inner_->write(data);
    if (written && node_) fs_.appended(*node_, data);
    return written;
  }
  Status sync() override {
    if (Status s = fs_.pass("sync", path_); !s) return s;
    Status synced = inner_->sync();
    // A successful sync makes this file's bytes durable, but not its name in its folder, which
    // needs syncDir.
    if (synced && node_) fs_.synced(*node_);
    return synced;
  }
  Result<FileInfo> info() override {
    if (Status s = fs_.pass("info", path_); !s) return fail(s.error());
    return inner_->info();
  }
  Status close() override {
    // After the cut the inner close is not reached either.
    if (Status s = fs_.pass("close", path_); !s) return s;
    return inner_->close();
  }

 private:
  PowerLossFileSystem& fs_;
  std::unique_ptr<File> inner_;
  std::string path_;
  std::optional<int> node_;
};

class PowerLossDirReader : public DirReader {
 public:
  PowerLossDirReader(PowerLossFileSystem& fs, std::unique_ptr<DirReader> inner, std::string path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
  Result<std::optional<DirEntry>> next() override {
    if (Status s = fs_.pass("next", path_); !s) return fail(s.error());
    return inner_->next();
  }

 private:
  PowerLossFileSystem& fs_;
  std::unique_ptr<DirReader> inner_;
  std::string path_;
};

}  // namespace

PowerLossFileSystem::PowerLossFileSystem(FileSystem& inner, std::string root)
    : inner_(inner), root_(cleanPath(hostFlavour(), root)) {
  // The root becomes node 0, which place and liveNode rely on. Scanning then records everything
  // already present as durable.
  scan(addNode(true), root_);
}

void PowerLossFileSystem::cutPowerAt(int n) {
  std::lock_guard lock(mutex_);
  cutAt_ = n;
}

bool PowerLossFileSystem::powerCut() const {
  std::lock_guard lock(mutex_);
  // Once the count reaches the cut it stays reached, since calls_ only grows.
  return cutAt_ > 0 && calls_ >= cutAt_;
}

int PowerLossFileSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

Status PowerLossFileSystem::pass(const std::string& operation, const std::string& path) {
  std::lock_guard lock(mutex_);
  // Refused calls are counted too, so calls() keeps rising after the cut.
  ++calls_;
  if (cutAt_ > 0 && calls_ >= cutAt_) return fail(operation + " " + path + ": power lost");
  return ok();
}

void PowerLossFileSystem::appended(int node, std::span<const std::byte> data) {
  std::lock_guard lock(mutex_);
  // The model has no file positions, so each write is taken as landing at the end of the live
  // bytes.
  nodes_[node].liveData.append(reinterpret_cast<const char*>(data.data()), data.size());
}

void PowerLossFileSystem::synced(int node) {
  std::lock_guard lock(mutex_);
  nodes_[node].durableData = nodes_[node].liveData;
}

int PowerLossFileSystem::addNode(bool directory) {
  // Nodes are never removed, so an index stays valid while the double lives; removing or renaming
  // only drops a name from a folder's map.
  nodes_.push_back(Node{directory, {}, {}, {}, {}});
  return static_cast<int>(nodes_.size()) - 1;
}

// Everything that exists already is durable.
void PowerLossFileSystem::scan(int node, const std::string& path) {
  auto entries = inner_.readDir(path);
  // A folder that cannot be listed is left with no entries.
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    std::string child = joinPath(hostFlavour(), path, entry.name);
    // Only folders and regular files are recorded, so links and other kinds are skipped.
    if (entry.info.isDirectory()) {
      int added = addNode(true);
      nodes_[node].liveEntries[entry.name] = added;
      scan(added, child);
    } else if (entry.info.isRegular()) {
      int added = addNode(false);
      nodes_[node].liveEntries[entry.name] = added;
      // A file that cannot be read counts as empty.
      nodes_[added].liveData = nodes_[added].durableData = inner_.readFile(child).value_or("");
    }
  }
  // Runs after the children are scanned, so the durable entries are copied from the completed live
  // entries.
  nodes_[node].durableEntries = nodes_[node].liveEntries;
}

std::optional<PowerLossFileSystem::Place> PowerLossFileSystem::place(const std::string& path) const {
  PathFlavour flavour = hostFlavour();
  std::string clean = cleanPath(flavour, path);
  // Paths outside the root have no place, and neither does the root itself, since it leaves no
  // name.
  if (!inside(flavour, root_, clean) || clean.size() <= root_.size()) return std::nullopt;
  std::string_view rest = std::string_view(clean).substr(root_.size());
  // Whether the rest starts with a separator depends on how the root ends, so at most one is
  // dropped.
  if (isSeparator(flavour, rest.front())) rest.remove_prefix(1);
  int folder = 0;
  // Example with root /r: /r/a/b.txt leaves a/b.txt. The loop finds a in node 0, requires it to be
  // a known folder, and returns Place{node of a, "b.txt"}. The last name need not exist yet, which
  // lets creating calls record it.
  for (;;) {
    size_t separator = rest.find(pathSeparator(flavour));
    if (separator == rest.npos) return Place{folder, std::string(rest)};
    auto found = nodes_[folder].liveEntries.find(std::string(rest.substr(0, separator)));
    if (found == nodes_[folder].liveEntries.end() || !nodes_[found->second].directory) return std::nullopt;
    folder = found->second;
    rest.remove_prefix(separator + 1);
  }
}

std::optional<int> PowerLossFileSystem::liveNode(const std::string& path) const {
  // The root has no entry in any parent, so it is matched directly.
  if (cleanPath(hostFlavour(), path) == root_) return 0;
  auto where = place(path);
  if (!where) return std::nullopt;
  const auto& entries = nodes_[where->parent].liveEntries;
  auto found = entries.find(where->name);
  if (found == entries.end()) return std::nullopt;
  return found->second;
}

Result<std::unique_ptr<File>> PowerLossFileSystem::track(Result<std::unique_ptr<File>> file,
                                                        const std::string& path, std::optional<int> node) {
  // A failed open is returned unwrapped; an opened file is wrapped so its calls are counted and
  // refused after the cut.
  if (!file) return file;
  return std::unique_ptr<File>(std::make_unique<PowerLossFile>(*this, std::move(*file), path, node));
}

Result<FileInfo> PowerLossFileSystem::linkStatus(const std::string& path) {
  if (Status s = pass("linkStatus", path); !s) return fail(s.error());
  return inner_.linkStatus(path);
}

Result<FileInfo> PowerLossFileSystem::status(const std::string& path) {
  if (Status s = pass("status", path); !s) return fail(s.error());
  return inner_.status(path);
}

Result<std::unique_ptr<File>> PowerLossFileSystem::openRead(const std::string& path) {
  if (Status s = pass("openRead", path); !s) return fail(s.error());
  return track(inner_.openRead(path), path, std::nullopt);
}

Result<std::unique_ptr<File>> PowerLossFileSystem::createExclusive(const std::string& path, int mode) {
  if (Status s = pass("createExclusive", path); !s) return fail(s.error());
  auto file = inner_.createExclusive(path, mode);
  if (!file) return file;
  std::lock_guard lock(mutex_);
  std::optional<int> node;
  // An existing entry of the same name is replaced by a fresh, empty node. Outside the known tree
  // no node is made, and the file is passed through untracked.
  if (auto where = place(path)) {
    node = addNode(false);
    nodes_[where->parent].liveEntries[where->name] = *node;
  }
  return track(std::move(file), path, node);
}

Result<std::unique_ptr<File>> PowerLossFileSystem::openAppend(const std::string& path, int mode) {
  if (Status s = pass("openAppend", path); !s) return fail(s.error());
  auto file = inner_.openAppend(path, mode);
  if (!file) return file;
  std::lock_guard lock(mutex_);
  // A file already known keeps its node, so appended bytes extend what it held.
  std::optional<int> node = liveNode(path);
  if (!node) {
    if (auto where = place(path)) {
      node = addNode(false);
      nodes_[where->parent].liveEntries[where->name] = *node;
    }
  }
  return track(std::move(file), path, node);
}

Result<std::unique_ptr<DirReader>> PowerLossFileSystem::openDir(const std::string& path) {
  if (Status s = pass("openDir", path); !s) return fail(s.error());
  auto reader = inner_.openDir(path);
  if (!reader) return reader;
  return std::unique_ptr<DirReader>(std::make_unique<PowerLossDirReader>(*this, std::move(*reader), path));
}

Status PowerLossFileSystem::makeDir(const std::string& path, int mode) {
  if (Status s = pass("makeDir", path); !s) return s;
  Status made = inner_.makeDir(path, mode);
  if (!made) return made;
  std::lock_guard lock(mutex_);
  // The new folder exists only in its parent's live entries until the parent is synced with
  // syncDir.
  if (auto where = place(path)) {
    int node = addNode(true);
    nodes_[where->parent].liveEntries[where->name] = node;
  }
  return made;
}

Status PowerLossFileSystem::rename(const std::string& from, const std::string& to) {
  if (Status s = pass("rename", from); !s) return s;
  Status renamed = inner_.rename(from, to);
  if (!renamed) return renamed;
  std::lock_guard lock(mutex_);
  auto source = place(from);
  auto target = place(to);
  // The node is looked up before the source entry is erased. The target name takes the node,
  // replacing whatever it named there. Durable entries keep the old names until the folders are
  // synced. Example: renaming /r/tmp to /r/done, then syncDir on /r, makes done durable and drops
  // tmp.
  std::optional<int> node = liveNode(from);
  if (source) nodes_[source->parent].liveEntries.erase(source->name);
  if (target && node) nodes_[target->parent].liveEntries[target->name] = *node;
  return renamed;
}

Status PowerLossFileSystem::remove(const std::string& path) {
  if (Status s = pass("remove", path); !s) return s;
  Status removed = inner_.remove(path);
  if (!removed) return removed;
  std::lock_guard lock(mutex_);
  // Only the live entry goes, so a removed file still survives a cut until its folder is synced.
  if (auto where = place(path)) nodes_[where->parent].liveEntries.erase(where->name);
  return removed;
}

Status PowerLossFileSystem::setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) {
  if (Status s = pass("setTimes", path); !s) return s;
  return inner_.setTimes(path, accessNanos, modifiedNanos);
}

Status PowerLossFileSystem::syncDir(const std::string& path) {
  if (Status s = pass("syncDir", path); !s) return s;
  Status synced = inner_.syncDir(path);
  if (!synced) return synced;
  std::lock_guard lock(mutex_);
  // Only the folder's entries become durable; the bytes of the files in it need their own sync.
  if (auto node = liveNode(path)) nodes_[*node].durableEntries = nodes_[*node].liveEntries;
  return synced;
}

Result<bool> PowerLossFileSystem::syncFileSystem(const std::string& path) {
  if (Status s = pass("syncFileSystem", path); !s) return fail(s.error());
  // The call is counted and can fail, but never reaches the inner file system.
  if (refuseWholeFlushes_) return false;
  auto synced = inner_.syncFileSystem(path);
  // When the inner file system reports that it could not flush, nothing is marked durable.
  if (!synced || !*synced) return synced;
  std::lock_guard lock(mutex_);
  for (Node& node : nodes_) {
    node.durableEntries = node.liveEntries;
    node.durableData = node.liveData;
  }
  return synced;
}

Result<std::string> PowerLossFileSystem::absolute(const std::string& path) {
  if (Status s = pass("absolute", path); !s) return fail(s.error());
  return inner_.absolute(path);
}

Result<std::unique_ptr<LockHandle>> PowerLossFileSystem::lockFile(const std::string& path) {
  if (Status s = pass("lockFile", path); !s) return fail(s.error());
  return inner_.lockFile(path);
}

Status PowerLossFileSystem::writeSurvivors(const std::string& copy) const {
  std::lock_guard lock(mutex_);
  // Uses the inner file system directly, so the rebuild is neither counted nor refused after the
  // cut.
  if (Status made = inner_.makeDir(copy, 0700); !made) return made;
  return writeTree(0, copy);
}

Status PowerLossFileSystem::writeTree(int folder, const std::string& path) const {
  // Walks durable entries only. A folder never synced into its parent is left out along with
  // everything below it, and a file never synced is written empty.
  for (const auto& [name, node] : nodes_[folder].durableEntries) {
    std::string child = joinPath(hostFlavour(), path, name);
    if (nodes_[node].directory) {
      if (Status made = inner_.makeDir(child, 0700); !made) return made;
      if (Status written = writeTree(node, child); !written) return written;
      continue;
    }
    auto file = inner_.createExclusive(child, 0600);
    if (!file) return fail(file.error());
    const std::string& bytes = nodes_[node].durableData;
    // The first failure stops the rebuild and is returned, leaving a partial copy.
    if (Status w = (*file)->write(std::as_bytes(std::span(bytes.data(), bytes.size()))); !w) return w;
    if (Status c = (*file)->close(); !c) return c;
  }
  return ok();
}

}  // namespace corvane::testing
