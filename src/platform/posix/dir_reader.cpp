/*
 * Lists a folder one entry at a time. openDirReader checks the path, opens it with opendir and
 * hands the stream to PosixDirReader, which owns the stream and closes it in its destructor. Each
 * call to next reads entries until it finds one other than "." and "..". It then describes that
 * entry with fstatat relative to the open folder, without following links. The end of the listing
 * is an empty optional, and errno is used to tell it apart from a readdir failure.
 */
#include "platform/posix/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_info.h"
#include "platform/posix/os_error.h"

namespace corvane {
namespace {

class PosixDirReader final : public DirReader {
 public:
  // Takes ownership of dir; path_ is used only to build error messages.
  PosixDirReader(DIR* dir, std::string path) : dir_(dir), path_(std::move(path)) {}
  ~PosixDirReader() override { ::closedir(dir_); }
  // Copying is deleted because two copies would closedir the same stream.
  PosixDirReader(const PosixDirReader&) = delete;
  PosixDirReader& operator=(const PosixDirReader&) = delete;

  Result<std::optional<DirEntry>> next() override {
    for (;;) {
      // readdir returns null both at the end and on failure; errno is cleared first because a
      // nonzero value afterwards is the only sign of failure.
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) {
        if (errno != 0) return fail(osError("readdir", path_, errno));
        return std::optional<DirEntry>();
      }
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      return describe(entry->d_name);
    }
  }

 private:
  // An entry that vanished between readdir and fstatat is reported, not skipped: the
  // listing gives what the file system says.
  Result<std::optional<DirEntry>> describe(const char* name) {
    struct stat st;
    // The name is looked up through the descriptor of the folder that is already open, not by
    // re-resolving path_, and AT_SYMLINK_NOFOLLOW makes a link report its own kind.
    if (::fstatat(::dirfd(dir_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // The error names the entry's full path, built by joining the folder path and the entry name
      // with POSIX rules.
      return fail(osError("lstat", joinPath(PathFlavour::posix, path_, name), errno));
    }
    return std::optional<DirEntry>(DirEntry{name, fileInfoFromStat(st)});
  }

  DIR* dir_;
  std::string path_;
};

}  // namespace

Result<std::unique_ptr<DirReader>> openDirReader(const std::string& path) {
  // A path rejected by checkPath fails before any system call, with checkPath's own error.
  if (Status s = checkPath("open", path); !s) return fail(s.error());
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return fail(osError("open", path, errno));
  // The concrete reader is converted to the DirReader interface that the Result holds.
  return std::unique_ptr<DirReader>(std::make_unique<PosixDirReader>(dir, path));
}

}  // namespace corvane
