// The host file system on Win32. Every path goes through win32Path at the call, and every
// failure through osError, so messages name the caller's UTF-8 path.
#include <windows.h>

#include <algorithm>

#include "platform/file_system.h"
#include "platform/windows/file_attributes.h"
#include "platform/windows/find_dir_reader.h"
#include "platform/windows/handle_file.h"
#include "platform/windows/os_error.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_path.h"

namespace corvane {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writers let others read and write but keep the name in place while they work.
constexpr DWORD kShareForWriting = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct OpenRequest {
  DWORD access;
  DWORD share;
  DWORD disposition;
  DWORD flags;
};

Result<UniqueHandle> openHandle(std::string_view op, const std::string& path, const OpenRequest& r) {
  auto wide = win32Path(op, path);
  if (!wide) return fail(wide.error());
  UniqueHandle handle(CreateFileW(wide->c_str(), r.access, r.share, nullptr, r.disposition, r.flags, nullptr));
  if (!handle) return fail(lastOsError(op, path));
  return handle;
}

Result<std::unique_ptr<File>> openFile(const std::string& path, const OpenRequest& request) {
  auto handle = openHandle("open", path, request);
  if (!handle) return fail(handle.error());
  return makeHandleFile(std::move(*handle), path);
}

// A file opened by someone with share mode 0 cannot be opened even for its attributes; the
// listing of its folder still reports them (without the file identity).
Result<FileInfo> infoFromListing(std::string_view op, const std::string& path) {
  auto wide = win32Path(op, path);
  if (!wide) return fail(wide.error());
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(wide->c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return fail(lastOsError(op, path));
  FindClose(find);
  return infoFromFindData(data);
}

Result<FileInfo> statPath(std::string_view op, const std::string& path, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  auto handle = openHandle(op, path, {FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags});
  if (!handle) {
    if (handle.error().kind() == ErrorKind::busy) return infoFromListing(op, path);
    return fail(handle.error());
  }
  return infoFromHandle(handle->get(), op, path);
}

// A read-only file refuses deletion; Windows users expect remove to take it anyway.
BOOL deleteFile(const std::wstring& wide, DWORD attributes) {
  if (DeleteFileW(wide.c_str())) return TRUE;
  DWORD code = GetLastError();
  if (code != ERROR_ACCESS_DENIED || !(attributes & FILE_ATTRIBUTE_READONLY)) return FALSE;
  if (SetFileAttributesW(wide.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) &&
      DeleteFileW(wide.c_str())) {
    return TRUE;
  }
  SetFileAttributesW(wide.c_str(), attributes);
  SetLastError(code);
  return FALSE;
}

Result<std::string> fullPathName(const std::string& path) {
  std::string native = path.empty() ? std::string(".") : path;
  std::replace(native.begin(), native.end(), '/', '\\');
  auto wide = toWide(native);
  if (!wide) return fail(invalidArgumentError("abs", path));
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(wide->c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0) return fail(lastOsError("abs", path));
    if (n < full.size()) {
      full.resize(n);
      return toUtf8(full);
    }
    full.resize(n);
  }
}

class HandleLock final : public LockHandle {
 public:
  explicit HandleLock(UniqueHandle handle) : handle_(std::move(handle)) {}

 private:
  UniqueHandle handle_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  Result<FileInfo> linkStatus(const std::string& path) override { return statPath("lstat", path, false); }
  Result<FileInfo> status(const std::string& path) override { return statPath("stat", path, true); }

  // Backup semantics let a folder open too, so that the caller sees its type instead of a
  // refusal.
  Result<std::unique_ptr<File>> openRead(const std::string& path) override {
    return openFile(path, {GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS});
  }

  Result<std::unique_ptr<File>> createExclusive(const std::string& path, int) override {
    return openFile(path, {GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareForWriting, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL});
  }

  // Append access without write access makes every write land at the end of the file.
  Result<std::unique_ptr<File>> openAppend(const std::string& path, int) override {
    DWORD access = (FILE_GENERIC_WRITE & ~DWORD(FILE_WRITE_DATA)) | FILE_READ_ATTRIBUTES;
    return openFile(path, {access, kShareForWriting, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL});
  }

  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override {
    return openFindDirReader(path);
  }

  Status makeDir(const std::string& path, int) override {
    auto wide = win32Path("mkdir", path);
    if (!wide) return fail(wide.error());
    if (!CreateDirectoryW(wide->c_str(), nullptr)) return fail(lastOsError("mkdir", path));
    return ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    std::string both = from + " " + to;
    auto wideFrom = win32Path("rename", from);
    auto wideTo = win32Path("rename", to);
    if (!wideFrom || !wideTo) return fail(invalidArgumentError("rename", both));
    if (!MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return fail(lastOsError("rename", both));
    }
    return ok();
  }

  // GetFileAttributesW does not follow links, so a link to a folder is removed as the
  // folder-like entry it is and its target is never touched.
  Status remove(const std::string& path) override {
    auto wide = win32Path("remove", path);
    if (!wide) return fail(wide.error());
    DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(lastOsError("remove", path));
    BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide->c_str())
                                                           : deleteFile(*wide, attributes);
    if (!removed) return fail(lastOsError("remove", path));
    return ok();
  }

  Status setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) override {
    FILETIME accessed = fileTimeFromUnixNanos(accessNanos);
    FILETIME modified = fileTimeFromUnixNanos(modifiedNanos);
    auto handle = openHandle("utimes", path,
                             {FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS});
    if (!handle) return fail(handle.error());
    if (!SetFileTime(handle->get(), nullptr, &accessed, &modified)) {
      return fail(lastOsError("utimes", path));
    }
    return ok();
  }

  // NTFS makes folder entries durable by itself.
  Status syncDir(const std::string&) override { return ok(); }
  Result<bool> syncFileSystem(const std::string&) override { return false; }

  Result<std::string> absolute(const std::string& path) override {
    if (path.find('\0') != std::string::npos) return fail(invalidArgumentError("abs", path));
    if (isAbsolutePath(PathFlavour::windows, path)) return cleanPath(PathFlavour::windows, path);
    auto full = fullPathName(path);
    if (!full) return fail(full.error());
    return cleanPath(PathFlavour::windows, *full);
  }

  // Share mode 0 excludes every other opener, this process included; delete-on-close removes
  // the file when the handle goes, also when the process dies.
  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override {
    auto handle = openHandle("open", path,
                             {GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE});
    if (!handle) return fail(handle.error());
    return std::make_unique<HandleLock>(std::move(*handle));
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

PathFlavour hostFlavour() { return PathFlavour::windows; }

}  // namespace corvane
